// The AIC table of --compare: AIC = 2F + 2k (F the minimum of the negative
// log-likelihood, so -2 logL + 2k), dAIC from the least AIC, the order, and
// the table that shows them.
#include "analysis/core/model_compare.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace lumbrith::analysis
