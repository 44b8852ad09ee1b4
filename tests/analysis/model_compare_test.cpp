// The AIC table of --compare: AIC = 2F + 2k (F the minimum of the negative
// log-likelihood, so -2 logL + 2k), dAIC from the least AIC, the order, and
// the table and JSON that show them, on rows worked out by hand.
#include "analysis/core/model_compare.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace lumbrith::analysis {
namespace {

TEST(ModelCompare, RowsSortedByAicWithDifferenceToTheLeast) {
    std::vector<ModelRow> rows(4);
    const struct {
        const char* list;
        double f;
        int k;
    } given[] = {{"a", 100, 8}, {"b", 99.5, 10}, {"c", 103, 6}, {"d", 104, 5}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].free_list = given[i].list;
        rows[i].f = given[i].f;
        rows[i].k = given[i].k;
    }
    order_by_aic(rows);
    // AIC 216, 219, 218, 218: "c" before "d" as given.
    const struct {
        const char* list;
        double aic, delta;
    } expected[] = {{"a", 216, 0}, {"c", 218, 2}, {"d", 218, 2}, {"b", 219, 3}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].free_list, expected[i].list);
        EXPECT_DOUBLE_EQ(rows[i].aic, expected[i].aic);
        EXPECT_DOUBLE_EQ(rows[i].delta_aic, expected[i].delta);
    }
}

TEST(ModelCompare, TableShowsSixDigitsAndNaWhereNoSdIsFormed) {
    ModelRow row;
    row.free_list = "esw,eswmod";
    row.k = 4;
    row.f = 368.839796182874;
    row.esw = 0.214242942147638;
    row.have_sd_esw = true;
    row.sd_esw = 0.0523822705520228;
    row.eswmod = 0.102539254822268;
    std::vector<ModelRow> rows = {row};
    order_by_aic(rows);
    const std::string table = model_table(rows);
    const std::string line = table.substr(table.find('\n') + 1);
    std::istringstream in(line);
    std::vector<std::string> cells;
    for (std::string c; in >> c;) cells.push_back(c);
    EXPECT_EQ(cells, (std::vector<std::string>{"esw,eswmod", "4", "368.84", "745.68", "0", "0.214243", "0.0523823",
                                               "0.102539", "n/a", "0"}));
    EXPECT_EQ(table_number(std::nan("")), "n/a");
}

ModelRow row(const char* free_list, int k, double f) {
    ModelRow r;
    r.free_list = free_list;
    r.k = k;
    r.f = f;
    return r;
}

// A fit with no finite F goes last with an infinite dAIC; no rows: nothing
// to order and an empty JSON array.
TEST(ModelCompare, AnInfiniteFGoesLastAndNoRowsGiveAnEmptyArray) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<ModelRow> rows = {row("a", 2, inf), row("b", 4, 101), row("d", 6, 99.5)};
    order_by_aic(rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].free_list, "b");
    EXPECT_EQ(rows[1].free_list, "d");
    EXPECT_EQ(rows[2].free_list, "a");
    EXPECT_DOUBLE_EQ(rows[0].aic, 210);
    EXPECT_EQ(rows[0].delta_aic, 0);
    EXPECT_DOUBLE_EQ(rows[1].delta_aic, 1);
    EXPECT_EQ(rows[2].delta_aic, inf);

    std::vector<ModelRow> none;
    order_by_aic(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(model_json(none), "[]");
}

TEST(ModelCompare, TableNumbersHaveSixSignificantDigits) {
    EXPECT_EQ(table_number(208.5), "208.5");
    EXPECT_EQ(table_number(1.23456789), "1.23457");
    EXPECT_EQ(table_number(1234567.0), "1.23457e+06");
    EXPECT_EQ(table_number(0), "0");
    EXPECT_EQ(table_number(std::numeric_limits<double>::infinity()), "n/a");
    EXPECT_EQ(table_number(std::numeric_limits<double>::quiet_NaN()), "n/a");
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Where the column `name` starts in the header: the word itself, not a part
// of a longer one (ESW in sd_ESW).
std::size_t column(const std::string& header, const std::string& name) {
    for (std::size_t p = header.find(name); p != std::string::npos; p = header.find(name, p + 1)) {
        const std::size_t end = p + name.size();
        if (p > 0 && header[p - 1] == ' ' && (end == header.size() || header[end] == ' ')) return p;
    }
    return std::string::npos;
}

// The table: a header and a line per row in the order of the rows, the
// columns lined up under the header, "n/a" for a standard deviation not formed.
TEST(ModelCompare, TableLinesUpTheColumnsAndMarksMissingSd) {
    std::vector<ModelRow> rows = {row("esw,eswmod,dsd,swim", 7, 98.5), row("esw", 3, 101.25)};
    rows[0].esw = 0.21;
    rows[0].eswmod = 0.11;
    rows[0].have_sd_esw = true;
    rows[0].sd_esw = 0.0123;
    rows[0].ifail = 0;
    rows[1].esw = 0.2;
    rows[1].eswmod = 0.1;
    rows[1].have_sd_eswmod = true;
    rows[1].sd_eswmod = 0.02;
    rows[1].ifail = 6;
    order_by_aic(rows);

    std::istringstream text(model_table(rows));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    const std::string& header = lines[0];
    EXPECT_EQ(words(header), (std::vector<std::string>{"free", "list", "k", "F", "AIC", "dAIC", "ESW", "sd_ESW",
                                                       "ESWMOD", "sd_ESWMOD", "IFAIL"}));
    EXPECT_EQ(words(lines[1]),
              (std::vector<std::string>{"esw", "3", "101.25", "208.5", "0", "0.2", "n/a", "0.1", "0.02", "6"}));
    EXPECT_EQ(words(lines[2]), (std::vector<std::string>{"esw,eswmod,dsd,swim", "7", "98.5", "211", "2.5", "0.21",
                                                         "0.0123", "0.11", "n/a", "0"}));
    // Every value starts in its header's column ("free list" is one column).
    const std::vector<std::string> columns = {"k", "F", "AIC", "dAIC", "ESW", "sd_ESW", "ESWMOD", "sd_ESWMOD", "IFAIL"};
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::size_t at = lines[l].find(' ');
        for (const std::string& c : columns) {
            at = lines[l].find_first_not_of(' ', at);
            EXPECT_EQ(at, column(header, c)) << "line " << l << " column " << c;
            at = lines[l].find(' ', at);
        }
    }
}

// The JSON: every figure of a row, null for a standard deviation not formed.
TEST(ModelCompare, JsonHoldsEveryFigureAndNullForMissingSd) {
    std::vector<ModelRow> rows = {row("esw,eswmod", 5, 100), row("esw", 3, 101.25)};
    rows[1].esw = 0.2;
    rows[1].have_sd_esw = true;
    rows[1].sd_esw = 0.0123;
    rows[1].ifail = 6;
    order_by_aic(rows);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(model_json(rows)));
    ASSERT_TRUE(doc.isArray()) << model_json(rows);
    const QJsonArray a = doc.array();
    ASSERT_EQ(a.size(), 2);
    const QJsonObject first = a[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("free")).toString(), QStringLiteral("esw"));
    EXPECT_EQ(first.value(QStringLiteral("k")).toInt(), 3);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("F")).toDouble(), 101.25);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("AIC")).toDouble(), 208.5);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("dAIC")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("ESW")).toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("sd_ESW")).toDouble(), 0.0123);
    EXPECT_TRUE(first.value(QStringLiteral("sd_ESWMOD")).isNull());
    EXPECT_EQ(first.value(QStringLiteral("ifail")).toInt(), 6);
    const QJsonObject second = a[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("free")).toString(), QStringLiteral("esw,eswmod"));
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("AIC")).toDouble(), 210);
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("dAIC")).toDouble(), 1.5);
    EXPECT_TRUE(second.value(QStringLiteral("sd_ESW")).isNull());
}

}  // namespace
}  // namespace lumbrith::analysis
