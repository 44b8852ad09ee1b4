// Tests of the Access survey database import.
//
// The CSV reader and the row converter are checked on text in the form
// mdb-export writes. The import itself runs the real mdbtools programs on
// Access 2000 (Jet4) files that the tests write with a small Jet4 writer
// (jet4_writer.h), and checks the SQLite database through SurveyDb and the
// test's own connection.
#include "review/core/mdb_import.h"
#include "review/core/survey_db.h"
#include "tests/review/jet4_writer.h"
#include "tests/support/qt_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using lumbrith::review::CsvField;
using lumbrith::review::CsvRecord;
using lumbrith::review::import_mdb;
using lumbrith::review::MdbCsvReader;
using lumbrith::review::MdbImportCounts;
using lumbrith::review::MdbRowConverter;
using lumbrith::review::MdbTable;
using lumbrith::review::run_import_mdb;
using lumbrith::review::SurveyDb;

using ::lumbrith::testing::s;

// Builds a UTC date-time from day, month and time of day, in that order, with the year defaulting
// to 2005. For example, at(5, 6, 10, 0, 0) is 5 June 2005 10:00:00. Being UTC, the values compare
// the same whatever the host's time zone.
QDateTime at(int day, int month, int h, int m, int sec, int year = 2005) {
    return QDateTime(QDate(year, month, day), QTime(h, m, sec), Qt::UTC);
}

// ---------------------------------------------------------------------------
// CSV reader
// ---------------------------------------------------------------------------

// Field as (text, quoted) for comparisons.
using F = std::pair<std::string, bool>;

// Turns each record into (text, quoted) pairs so EXPECT_EQ can compare and print them. The quoted
// flag must survive because an unquoted empty field (Null) and a quoted empty one (empty text)
// differ.
std::vector<std::vector<F>> flatten(const std::vector<CsvRecord>& records) {
    std::vector<std::vector<F>> out;
    for (const CsvRecord& r : records) {
        std::vector<F> row;
        for (const CsvField& f : r) row.emplace_back(f.text.toStdString(), f.quoted);
        out.push_back(row);
    }
    return out;
}

// Reads `text` in pieces of `piece` bytes (0 = all at once).
std::vector<std::vector<F>> read_csv(const QByteArray& text, int piece, QString* error) {
    // A fresh reader per call, so no state carries over between cases or piece sizes.
    MdbCsvReader reader;
    std::vector<CsvRecord> records;
    error->clear();
    // Piece 0 feeds the whole text in one call; any other size feeds consecutive slices.
    if (piece == 0) {
        if (!reader.feed(text, &records, error)) return {};
    } else {
        // mid() gives a shorter last slice. For example, 5 bytes in pieces of 2 are fed as bytes
        // 0-1, 2-3 and 4. Small pieces split quote pairs and CR/LF across calls, so the reader
        // must keep its state between feeds.
        for (qsizetype i = 0; i < text.size(); i += piece)
            if (!reader.feed(text.mid(i, piece), &records, error)) return {};
    }
    // finish() is what yields a last record that has no closing line feed; without it that record
    // would be lost.
    if (!reader.finish(&records, error)) return {};
    return flatten(records);
}

// Every case must give the same records and no error at every piece size, so the result cannot
// depend on where the input is cut.
TEST(MdbCsvReader, ReadsQuotedFieldsNullsAndLineBreaksInAnyPieces) {
    struct Case {
        const char* what;
        QByteArray text;
        std::vector<std::vector<F>> want;
    };
    const std::vector<Case> cases{
        {"numbers and quoted text", "a,b\n1.5,\"x\"\n", {{{"a", false}, {"b", false}}, {{"1.5", false}, {"x", true}}}},
        {"Null is empty unquoted, empty text is quoted", ",\"\",\n", {{{"", false}, {"", true}, {"", false}}}},
        {"comma, doubled quote and line break inside quotes",
         "\"a, \"\"b\"\"\nc \",2\n",
         {{{"a, \"b\"\nc ", true}, {"2", false}}}},
        {"a quote pair alone is one quote", "\"\"\"\"\n", {{{"\"", true}}}},
        {"carriage return before the line feed is dropped",
         "1,\"x\"\r\n2,3\r\n",
         {{{"1", false}, {"x", true}}, {{"2", false}, {"3", false}}}},
        {"carriage return inside quotes is kept", "\"a\r\nb\"\n", {{{"a\r\nb", true}}}},
        {"last record without a line feed",
         "1,2\n3,\"4\"",
         {{{"1", false}, {"2", false}}, {{"3", false}, {"4", true}}}},
        {"blanks kept", " gg ,\" P \"\n", {{{" gg ", false}, {" P ", true}}}},
        {"UTF-8 bytes pass through", "\"\xc3\xa6\xc3\xb8\"\n", {{{"\xc3\xa6\xc3\xb8", true}}}},
        {"empty input has no record", "", {}},
    };
    // Each case runs at piece sizes 0 to 3, which covers whole input, single bytes and splits at
    // odd offsets.
    for (const Case& c : cases) {
        for (int piece : {0, 1, 2, 3}) {
            QString error;
            EXPECT_EQ(read_csv(c.text, piece, &error), c.want) << c.what << ", pieces of " << piece;
            EXPECT_TRUE(error.isEmpty()) << c.what << ": " << s(error);
        }
    }
}

TEST(MdbCsvReader, MalformedTextIsAnErrorNamingTheLine) {
    struct Case {
        QByteArray text;
        const char* message;
    };
    const std::vector<Case> cases{
        {"a,b\n1,x\"y\n", "malformed CSV at line 2: quote inside an unquoted field"},
        {"a\n\"x\"y\n", "malformed CSV at line 2: text after a closing quote"},
        {"a\n\"two\nlines\"\n\"open\n", "malformed CSV at line 5: quoted field not closed at the end"},
    };
    for (const Case& c : cases) {
        // Whole input and single bytes only: the message, line number included, must not depend on
        // where a feed ends.
        for (int piece : {0, 1}) {
            QString error;
            read_csv(c.text, piece, &error);
            EXPECT_EQ(s(error), c.message) << c.text.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// Row converter
// ---------------------------------------------------------------------------

// Parses mdb-export text and converts its rows; the first error stops.
std::vector<QVariantList> convert(MdbTable table, const QByteArray& text, QString* error) {
    // Parses the whole text with one feed and then finish; a CSV error stops before any
    // conversion.
    std::vector<CsvRecord> records;
    MdbCsvReader reader;
    error->clear();
    if (!reader.feed(text, &records, error) || !reader.finish(&records, error)) return {};
    MdbRowConverter converter(table);
    // The first record is the header, which tells the converter where each field sits. When there
    // is no record at all, the result is empty and the error stays cleared.
    if (records.empty() || !converter.set_header(records[0], error)) return {};
    std::vector<QVariantList> rows;
    for (std::size_t i = 1; i < records.size(); ++i) {
        QVariantList values;
        // Data rows are numbered from 1, with the header not counted. This is why the second data
        // row is reported as "row 2" in the error messages below.
        if (!converter.convert(records[i], static_cast<qint64>(i), &values, error)) return {};
        rows.push_back(values);
    }
    return rows;
}

// Columns come in another order and letter case, and ID and observer are read but not kept. The
// converter must map the fields by name, not by position.
TEST(MdbRowConverter, KeepsEveryValueAndNullsInTheSurveyDatabaseOrder) {
    // Columns in another order and letter case than the survey database's,
    // with fields that are not copied; numbers as mdb-export writes doubles.
    const QByteArray text =
        "ID,Computer,Species,LT,tm,Lat,lon,Dec_Angle,side,Transect_No,observer\n"
        "1,\" port \",\"P\",\"L\",\"2005-06-05T10:21:30\",5.5123456000000000e+01,7.25,"
        "12.5,\"L\",3.0000000000000000e+00,\"ab\"\n"
        "2,\"stbd\",\"ppho\",,\"2005-06-05T23:59:59\",,,,,,\n"
        "3,\"stbd\",\"hp\",\"T\",\"1999-12-31T00:00:00\",-0.5,-179.999999,-3,\"R\",\"007\",\n";
    QString error;
    const std::vector<QVariantList> rows = convert(MdbTable::Sighting, text, &error);
    ASSERT_TRUE(error.isEmpty()) << s(error);
    // fields() fixes the order of each converted row, so index 0 is tm, 1 lat, 2 lon, 3 LT, 4
    // dec_angle, 5 side, 6 species, 7 transect_no and 8 computer.
    ASSERT_EQ(MdbRowConverter(MdbTable::Sighting).fields(),
              QStringList({"tm", "lat", "lon", "LT", "dec_angle", "side", "species", "transect_no", "computer"}));
    ASSERT_EQ(rows.size(), 3u);

    const QVariantList& a = rows[0];
    EXPECT_EQ(a[0].toString(), "2005-06-05T10:21:30");
    // The exponent form 5.5123456000000000e+01 is read as the number 55.123456.
    EXPECT_DOUBLE_EQ(a[1].toDouble(), 55.123456);
    EXPECT_DOUBLE_EQ(a[2].toDouble(), 7.25);
    EXPECT_EQ(a[3].toString(), "L");
    EXPECT_DOUBLE_EQ(a[4].toDouble(), 12.5);
    EXPECT_EQ(a[5].toString(), "L");
    EXPECT_EQ(a[6].toString(), "P");
    EXPECT_EQ(a[7].toString(), "3");       // a number field, shown as Access shows it
    EXPECT_EQ(a[8].toString(), " port ");  // blanks kept: the queries trim

    const QVariantList& b = rows[1];
    EXPECT_EQ(b[0].toString(), "2005-06-05T23:59:59");
    // In the second row only species (6) and computer (8) have values; every empty unquoted field
    // must come out as Null, not as empty text or zero.
    for (int i : {1, 2, 3, 4, 5, 7}) EXPECT_TRUE(b[i].isNull()) << "field " << i;

    const QVariantList& c = rows[2];
    EXPECT_EQ(c[0].toString(), "1999-12-31T00:00:00");
    EXPECT_DOUBLE_EQ(c[1].toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(c[2].toDouble(), -179.999999);
    EXPECT_DOUBLE_EQ(c[4].toDouble(), -3.0);
    // "007" is quoted, so it passes as text unchanged, while the unquoted 3.0000000000000000e+00
    // of the first row became "3".
    EXPECT_EQ(c[7].toString(), "007");  // a text field keeps its leading zeros
}

// The condition code subjective may be Null and must not be filled in or replaced by empty text;
// status in the same row keeps its value.
TEST(MdbRowConverter, NullConditionCodeStaysNull) {
    QString error;
    const std::vector<QVariantList> rows =
        convert(MdbTable::Effort,
                "tm,status,subjective,computer\n\"2005-06-05T10:00:00\",\"B\",\"gm\",\"p\"\n"
                "\"2005-06-05T10:05:00\",\"C\",,\"p\"\n",
                &error);
    ASSERT_TRUE(error.isEmpty()) << s(error);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2].toString(), "gm");
    EXPECT_TRUE(rows[1][2].isNull());
    EXPECT_FALSE(rows[1][1].isNull());
}

// Each message names the table, the data row counted from 1 and the field, or the field the header
// lacks.
TEST(MdbRowConverter, UnreadableValuesAreErrorsNamingTableRowAndField) {
    const QByteArray gps_header = "tm,lat,lon,computer\n";
    const QByteArray good = "\"2005-06-05T10:00:00\",55,7,\"p\"\n";
    struct Case {
        MdbTable table;
        QByteArray text;
        const char* message;
    };
    const std::vector<Case> cases{
        {MdbTable::GPS, gps_header + good + "\"06/05/05 10:00:01\",55,7,\"p\"\n",
         "table 'GPS', row 2, field 'tm': cannot read time '06/05/05 10:00:01'"},
        {MdbTable::GPS, gps_header + good + good + "\"2005-02-30T10:00:00\",55,7,\"p\"\n",
         "table 'GPS', row 3, field 'tm': cannot read time '2005-02-30T10:00:00'"},
        {MdbTable::GPS, gps_header + ",55,7,\"p\"\n",
         "table 'GPS', row 1, field 'tm': no value (Null), but the survey database needs one"},
        {MdbTable::GPS, gps_header + "\"2005-06-05T10:00:00\",,7,\"p\"\n",
         "table 'GPS', row 1, field 'lat': no value (Null), but the survey database needs one"},
        {MdbTable::GPS, gps_header + "\"2005-06-05T10:00:00\",55,\"7,5\",\"p\"\n",
         "table 'GPS', row 1, field 'lon': not a number: '7,5'"},
        {MdbTable::Effort, "tm,status,subjective,computer\n\"2005-06-05T10:00:00\",\"B\",\"gg\",\n",
         "table 'effort', row 1, field 'computer': no value (Null), but the survey database needs one"},
        {MdbTable::Sighting,
         "tm,lat,lon,LT,dec_angle,side,species,transect_no,computer\n"
         "\"2005-06-05T10:00:00\",55,7,\"L\",\"steep\",\"L\",\"P\",1,\"p\"\n",
         "table 'sighting', row 1, field 'dec_angle': not a number: 'steep'"},
        {MdbTable::GPS, gps_header + good + "\"2005-06-05T10:00:00\",55,7\n",
         "table 'GPS', row 2: 3 fields where the header names 4"},
        {MdbTable::Sighting, "tm,lat,lon,LT,side,species,transect_no,computer\n",
         "table 'sighting' lacks field 'dec_angle'"},
    };
    for (const Case& c : cases) {
        QString error;
        convert(c.table, c.text, &error);
        EXPECT_EQ(s(error), c.message);
    }
}

// ---------------------------------------------------------------------------
// Import with mdbtools
// ---------------------------------------------------------------------------

using jet4::Type;
using jet4::Value;
// The Null value for any column of the fixture rows.
const Value null{std::monostate{}};

// A survey database as the field teams keep it, with a table and fields the
// review tool does not use and columns in their own order.
struct Survey {
    // ID and speed are not among the GPS fields the import keeps; they only make the copy pick
    // columns by name.
    jet4::Table gps{QStringLiteral("GPS"),
                    {{QStringLiteral("ID"), Type::Long},
                     {QStringLiteral("computer"), Type::Text},
                     {QStringLiteral("tm"), Type::DateTime},
                     {QStringLiteral("lat"), Type::Double},
                     {QStringLiteral("lon"), Type::Double},
                     {QStringLiteral("speed"), Type::Double}},
                    {}};
    // The remark column is not among the effort fields the import keeps; its text with a comma,
    // quotes and a line break must still pass through the CSV reader.
    jet4::Table effort{QStringLiteral("effort"),
                       {{QStringLiteral("tm"), Type::DateTime},
                        {QStringLiteral("status"), Type::Text},
                        {QStringLiteral("subjective"), Type::Text},
                        {QStringLiteral("computer"), Type::Text},
                        {QStringLiteral("remark"), Type::Text}},
                       {}};
    // dec_angle sits at index 4, which a test below renames. transect_no is a number here but
    // arrives in the survey database as text, so 12 reads back as "12".
    jet4::Table sighting{QStringLiteral("sighting"),
                         {{QStringLiteral("tm"), Type::DateTime},
                          {QStringLiteral("lat"), Type::Double},
                          {QStringLiteral("lon"), Type::Double},
                          {QStringLiteral("LT"), Type::Text},
                          {QStringLiteral("dec_angle"), Type::Double},
                          {QStringLiteral("side"), Type::Text},
                          {QStringLiteral("species"), Type::Text},
                          {QStringLiteral("transect_no"), Type::Long},
                          {QStringLiteral("computer"), Type::Text}},
                         {}};
    // A table the import does not copy, holding one row whose text has a comma and quotes.
    jet4::Table observers{
        QStringLiteral("observers"), {{QStringLiteral("name"), Type::Text}}, {{QStringLiteral("A, \"B\"")}}};

    // Returns copies with observers first, so the wanted tables are neither first in the file nor
    // in the order the import copies them.
    std::vector<jet4::Table> tables() const { return {observers, gps, effort, sighting}; }
};

// A day's worth of records: `fixes` GPS fixes one second apart (enough to
// fill many data pages), effort with a Null condition code and a remark with
// a comma, quotes and a line break, sightings with Null angle and transect.
Survey example_survey(int fixes) {
    // Fix i is numbered i + 1 and taken at 10:00:00 plus i seconds on 5 June. Its latitude rises
    // and longitude falls by 1e-5 per fix. The computer name "  port " carries blanks the queries
    // must trim.
    Survey sv;
    for (int i = 0; i < fixes; ++i)
        sv.gps.rows.push_back({std::int32_t(i + 1), QStringLiteral("  port "), at(5, 6, 10, 0, 0).addSecs(i),
                               55.0 + i * 1e-5, 7.5 - i * 1e-5, 180.0});
    // A last fix on another day and computer with a Null speed, so fixes + 1 rows are stored but a
    // query for port on 5 June sees only `fixes`.
    sv.gps.rows.push_back({std::int32_t(fixes + 1), QStringLiteral("stbd"), at(6, 6, 9, 0, 0), -12.25, -0.125, null});
    // The second row has Null subjective and remark. The third has computer " port" with a leading
    // blank and a time one second before 10:10.
    sv.effort.rows = {
        {at(5, 6, 10, 0, 0), QStringLiteral("B"), QStringLiteral("gm"), QStringLiteral("port"),
         QStringLiteral("start, \"calm\"\nsun")},
        {at(5, 6, 10, 5, 0), QStringLiteral("C"), null, QStringLiteral("port"), null},
        {at(5, 6, 10, 9, 59), QStringLiteral("E"), QStringLiteral("pp"), QStringLiteral(" port"), null},
    };
    // The second sighting has Null position, LT, angle and transect_no; only side, species and
    // computer are set.
    sv.sighting.rows = {
        {at(5, 6, 10, 2, 0), 55.001, 7.499, QStringLiteral("L"), 23.5, QStringLiteral("L"), QStringLiteral("P"),
         std::int32_t(12), QStringLiteral("port")},
        {at(5, 6, 10, 7, 30), null, null, null, null, QStringLiteral("R"), QStringLiteral("seal"), null,
         QStringLiteral("port")},
    };
    return sv;
}

class MdbImport : public ::testing::Test {
protected:
    // The temporary folder is checked first; the tests are skipped, not failed, where mdb-export
    // cannot be found on PATH.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            GTEST_SKIP() << "mdbtools not installed";
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // EXPECT rather than ASSERT, so the path is returned even when writing fails and the test goes
    // on to report the import's own error.
    QString write_mdb(const std::vector<jet4::Table>& tables, const QString& name = QStringLiteral("survey.mdb")) {
        QString error;
        const QString p = path(name);
        EXPECT_TRUE(jet4::write(p, tables, &error)) << s(error);
        return p;
    }

    // Every entry of the folder, hidden ones too.
    QStringList folder() const {
        // Sorted by name, hidden and system entries included, so any leftover working or journal
        // file would make the comparison fail.
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Runs a failing import; checks that nothing but the listed files is left.
    QString import_fails(const QString& in, const QString& out, const QStringList& left) {
        QString error;
        EXPECT_FALSE(import_mdb(in, out, &error));
        // The output may exist afterwards only when it is one of the listed files, as when it was
        // already there before the import.
        EXPECT_FALSE(QFileInfo::exists(out) && !left.contains(QFileInfo(out).fileName()));
        // The folder must hold exactly the listed files: a failed import leaves nothing of its own
        // behind.
        EXPECT_EQ(folder(), left);
        return error;
    }

    QTemporaryDir dir_;
};

// Values read back from the new file with the test's own connection.
QVariantList column_of(const QString& db_path, const QString& sql) {
    QVariantList out;
    {
        // A connection name of its own. The block ends before removeDatabase so the QSqlDatabase
        // and QSqlQuery are destroyed first, as Qt requires for removing a connection that is no
        // longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mdb-test-read"));
        db.setDatabaseName(db_path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << s(sql);
        while (q.next()) out << q.value(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mdb-test-read"));
    return out;
}

TEST_F(MdbImport, CopiesTheThreeTablesIntoAUsableSurveyDatabase) {
    // Enough rows that the reader must follow the table's page usage map across many data pages.
    constexpr int fixes = 12000;  // about 160 data pages
    const QString in = write_mdb(example_survey(fixes).tables());
    const QString out = path(QStringLiteral("survey.sqlite"));

    std::vector<std::pair<QString, qint64>> progress;
    MdbImportCounts counts;
    QString error;
    // The callback records every progress report in order for the check below.
    ASSERT_TRUE(import_mdb(
        in, out, &error, [&](const QString& table, qint64 rows) { progress.emplace_back(table, rows); }, &counts))
        << s(error);
    // The GPS count includes the stbd fix on 6 June.
    EXPECT_EQ(counts.gps, fixes + 1);
    EXPECT_EQ(counts.effort, 3);
    EXPECT_EQ(counts.sighting, 2);
    EXPECT_EQ(folder(), QStringList({"survey.mdb", "survey.sqlite"}));

    // Progress: every 5000 rows and each table's total.
    const std::vector<std::pair<QString, qint64>> want_progress{
        {"GPS", 5000}, {"GPS", 10000}, {"GPS", fixes + 1}, {"effort", 3}, {"sighting", 2}};
    EXPECT_EQ(progress, want_progress);

    // Through the review tool's own queries.
    SurveyDb db;
    ASSERT_TRUE(db.open(out, &error)) << s(error);
    // Asks for computer "port" although the stored name is "  port ". All `fixes` rows found shows
    // that the queries trim, and the stbd fix is left out.
    const auto fixes_read = db.gps(at(5, 6, 0, 0, 0), at(5, 6, 23, 59, 59), QStringLiteral("port"), &error);
    ASSERT_EQ(fixes_read.size(), static_cast<std::size_t>(fixes)) << s(error);
    EXPECT_EQ(fixes_read.front().tm, at(5, 6, 10, 0, 0));
    EXPECT_EQ(fixes_read.back().tm, at(5, 6, 10, 0, 0).addSecs(fixes - 1));
    EXPECT_DOUBLE_EQ(fixes_read.back().lat, 55.0 + (fixes - 1) * 1e-5);
    EXPECT_DOUBLE_EQ(fixes_read.back().lon, 7.5 - (fixes - 1) * 1e-5);
    const auto other = db.gps_at(at(6, 6, 9, 0, 0), QStringLiteral("stbd"), &error);
    ASSERT_TRUE(other.has_value()) << s(error);
    EXPECT_DOUBLE_EQ(other->lat, -12.25);
    EXPECT_DOUBLE_EQ(other->lon, -0.125);
    // The date is shown as day/month/year, so 5 June 2005 is "5/6/2005".
    EXPECT_EQ(db.dates(QStringLiteral("port"), &error), QStringList({"5/6/2005"}));

    const auto effort = db.effort(at(5, 6, 0, 0, 0), at(5, 6, 23, 0, 0), QStringLiteral("port"), &error);
    ASSERT_EQ(effort.size(), 3u) << s(error);
    EXPECT_EQ(effort[0].status, "B");
    EXPECT_EQ(effort[0].subjective, std::optional<QString>("gm"));
    EXPECT_EQ(effort[1].tm, at(5, 6, 10, 5, 0));
    EXPECT_FALSE(effort[1].subjective.has_value());  // Null stays Null for the fill-in
    EXPECT_EQ(effort[2].tm, at(5, 6, 10, 9, 59));

    const auto sightings = db.sightings(at(5, 6, 0, 0, 0), at(5, 6, 23, 0, 0), QStringLiteral("port"), false, &error);
    ASSERT_EQ(sightings.size(), 2u) << s(error);
    EXPECT_EQ(sightings[0].tm, at(5, 6, 10, 2, 0));
    EXPECT_DOUBLE_EQ(sightings[0].lat, 55.001);
    EXPECT_DOUBLE_EQ(sightings[0].lon, 7.499);
    EXPECT_EQ(sightings[0].LT, "L");
    EXPECT_EQ(sightings[0].dec_angle, std::optional<double>(23.5));
    EXPECT_EQ(sightings[0].side, "L");
    EXPECT_EQ(sightings[0].species, "P");
    EXPECT_EQ(sightings[0].transect_no, "12");
    // A Null latitude comes back from the query as NaN.
    EXPECT_TRUE(std::isnan(sightings[1].lat));
    EXPECT_FALSE(sightings[1].dec_angle.has_value());
    EXPECT_EQ(sightings[1].species, "seal");
    db.close();

    // Stored values the queries do not show: blanks and Nulls as in Access.
    EXPECT_EQ(column_of(out, "SELECT DISTINCT computer FROM GPS ORDER BY computer"), QVariantList({"  port ", "stbd"}));
    EXPECT_EQ(column_of(out, "SELECT computer FROM effort ORDER BY tm"), QVariantList({"port", "port", " port"}));
    const QVariantList nulls =
        column_of(out, "SELECT LT IS NULL AND transect_no IS NULL AND dec_angle IS NULL FROM sighting ORDER BY tm");
    // The first sighting has LT, angle and transect_no set, giving 0. The second has all three
    // Null, giving 1.
    EXPECT_EQ(nulls, QVariantList({0, 1}));
}

TEST_F(MdbImport, TableNamesDifferingInLetterCaseAreFound) {
    Survey sv = example_survey(3);
    // The names in the file differ from the wanted ones only in letter case.
    sv.gps.name = QStringLiteral("gps");
    sv.sighting.name = QStringLiteral("Sighting");
    const QString in = write_mdb(sv.tables());
    MdbImportCounts counts;
    QString error;
    ASSERT_TRUE(import_mdb(in, path(QStringLiteral("out.sqlite")), &error, {}, &counts)) << s(error);
    // Three fixes plus the stbd fix.
    EXPECT_EQ(counts.gps, 4);
    EXPECT_EQ(counts.sighting, 2);
}

TEST_F(MdbImport, TheOutputIsNeverOverwritten) {
    const QString in = write_mdb(example_survey(3).tables());
    const QString out = path(QStringLiteral("survey.sqlite"));
    {
        // An output file made before the import, with content that must survive it.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier work");
    }
    // The existing output is listed as left, because it was there before and must stay.
    const QString error = import_fails(in, out, {"survey.mdb", "survey.sqlite"});
    EXPECT_EQ(s(error), s("output file exists, not overwritten: " + out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier work");
}

TEST_F(MdbImport, InputThatIsNotAnAccessDatabaseIsRefused) {
    const QString out = path(QStringLiteral("out.sqlite"));
    struct Case {
        const char* name;
        QByteArray content;
    };
    // One text file and one empty file, both named .mdb.
    const std::vector<Case> cases{
        {"notes.mdb", "GPS,effort,sighting\n"}, {"empty.mdb", ""},  // mdb-ver alone takes an empty file for Jet3
    };
    for (const Case& c : cases) {
        const QString in = path(QLatin1String(c.name));
        {
            QFile f(in);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // Only the input may remain: the refusal happens before any output file is made.
        const QString error = import_fails(in, out, {QLatin1String(c.name)});
        EXPECT_TRUE(error.startsWith(in + " is not an Access database")) << s(error);
        // Removed so the next case's folder check sees only its own input.
        QFile::remove(in);
    }
}

TEST_F(MdbImport, MissingInputIsNamed) {
    const QString in = path(QStringLiteral("absent.mdb"));
    // Nothing is written for a missing input, so the folder stays empty.
    EXPECT_EQ(s(import_fails(in, path(QStringLiteral("out.sqlite")), {})), s("Access database not found: " + in));
    // A folder given as input gets a message of its own.
    EXPECT_EQ(s(import_fails(dir_.path(), path(QStringLiteral("out.sqlite")), {})),
              s("Access database is not a file: " + dir_.path()));
}

TEST_F(MdbImport, MissingTableOrFieldIsNamedAndNothingIsLeft) {
    struct Case {
        const char* what;
        std::function<void(Survey&)> change;
        const char* message;  // after "import of <path> failed: " where the copy had begun
    };
    const std::vector<Case> cases{
        {"no sighting table", [](Survey& sv) { sv.sighting.name = QStringLiteral("sightings"); },
         "lacks table 'sighting'"},
        {"no dec_angle field", [](Survey& sv) { sv.sighting.columns[4].name = QStringLiteral("angle"); },
         "table 'sighting' lacks field 'dec_angle'"},
        {"no subjective field", [](Survey& sv) { sv.effort.columns[2].name = QStringLiteral("subj"); },
         "table 'effort' lacks field 'subjective'"},
        {"a time the tool cannot read",
         [](Survey& sv) {
             // With tm stored as text, each time string reaches the converter exactly as written.
             // The second row's "5/6/2005 10:05" cannot be read, so the error names row 2.
             sv.effort.columns[0].type = Type::Text;
             sv.effort.rows[0][0] = QStringLiteral("2005-06-05T10:00:00");
             sv.effort.rows[1][0] = QStringLiteral("5/6/2005 10:05");
             sv.effort.rows[2][0] = QStringLiteral("2005-06-05T10:09:59");
         },
         "table 'effort', row 2, field 'tm': cannot read time '5/6/2005 10:05'"},
        {"a fix without position", [](Survey& sv) { sv.gps.rows[1][3] = null; },
         "table 'GPS', row 2, field 'lat': no value (Null), but the survey database needs one"},
    };
    for (const Case& c : cases) {
        Survey sv = example_survey(3);
        c.change(sv);
        const QString in = write_mdb(sv.tables());
        // Only the input is left, so whatever output the failed copy had begun is removed.
        const QString error = import_fails(in, path(QStringLiteral("out.sqlite")), {"survey.mdb"});
        EXPECT_TRUE(error.endsWith(QLatin1String(c.message))) << c.what << ": " << s(error);
        // For errors found once the copy has begun, the message also names the input file.
        EXPECT_TRUE(error.contains(in)) << c.what << ": " << s(error);
        QFile::remove(in);
    }
}

TEST_F(MdbImport, MissingMdbtoolsIsNamed) {
    const QString in = write_mdb(example_survey(3).tables());
    // PATH points at an empty temporary folder so no mdbtools program can be found; it is restored
    // straight after the call so later tests find the programs again.
    const QByteArray saved = qgetenv("PATH");
    QTemporaryDir empty_bin;
    ASSERT_TRUE(empty_bin.isValid());
    qputenv("PATH", QFile::encodeName(empty_bin.path()));
    QString error;
    const bool ok = import_mdb(in, path(QStringLiteral("out.sqlite")), &error);
    qputenv("PATH", saved);
    EXPECT_FALSE(ok);
    // mdb-ver is the program whose absence is reported, and no output file is made.
    EXPECT_EQ(s(error), "mdbtools not installed: program 'mdb-ver' not found (install the Debian package mdbtools)");
    EXPECT_EQ(folder(), QStringList({"survey.mdb"}));
}

TEST_F(MdbImport, CommandLinePrintsASummaryOrTheError) {
    const QString in = write_mdb(example_survey(3).tables());
    const QString out = path(QStringLiteral("out.sqlite"));

    // Summary on stdout, progress on stderr, exit code 0 on success.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int ok = run_import_mdb({in, out});
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string progress = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(printed, s("imported " + in + " into " + out + ": GPS 4 rows, effort 3 rows, sighting 2 rows\n"));
    EXPECT_NE(progress.find("effort: 3 rows copied\n"), std::string::npos) << progress;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The same command again finds the output present: exit code 1, nothing on stdout, and the
    // message on stderr prefixed with "review: ".
    const int again = run_import_mdb({in, out});
    const std::string nothing = testing::internal::GetCapturedStdout();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(nothing, "");
    EXPECT_EQ(message, s("review: output file exists, not overwritten: " + out + "\n"));

    testing::internal::CaptureStderr();
    // A missing output argument gives the usage line and exit code 2.
    EXPECT_EQ(run_import_mdb({in}), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "usage: review --import-mdb IN.mdb OUT.sqlite\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The application object exists before any test, so Qt classes that need one, such as the SQL
    // driver lookup, can work.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
