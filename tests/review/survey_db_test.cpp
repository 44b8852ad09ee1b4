// Tests of the survey database layer on real databases of both engines: SQLite
// files in a temporary folder and databases on a throw-away PostgreSQL server.
#include "review/core/survey_db.h"

#include "review/core/day_listing.h"
#include "tests/review/scratch_db.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using lumbrith::review::CodeFill;
using lumbrith::review::database_display_name;
using lumbrith::review::Dialect;
using lumbrith::review::EffortEvent;
using lumbrith::review::Fix;
using lumbrith::review::missing_codes;
using lumbrith::review::MissingCodes;
using lumbrith::review::put_codes;
using lumbrith::review::Sighting;
using lumbrith::review::SurveyDb;
using lumbrith::review::testing::dialect_name;
using lumbrith::review::testing::optional_text;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::review::testing::ScratchDb;

// A UTC time on a day of the 2005 season.
QDateTime at(int day, int month, int h, int m, int sec, int year = 2005) {
    return QDateTime(QDate(year, month, day), QTime(h, m, sec), Qt::UTC);
}

const QVariant NULL_REAL = QVariant(QMetaType(QMetaType::Double));

// Every case runs on a fresh survey database made by create_schema, once in
// an SQLite file and once on the throw-away PostgreSQL server.
class SurveyDbTest : public lumbrith::review::testing::SchemaTest {
protected:
    // One effort record, B at 10:00 on 5 June 2005 by computer A: a database
    // whose date list for A is 5/6/2005.
    void seed_one_day() {
        RawDb raw(path_);
        raw.effort(at(5, 6, 10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("A"));
    }
};

// Cases of one engine only.
class SqliteSurveyDbTest : public SurveyDbTest {};
class PostgresSurveyDbTest : public SurveyDbTest {};

std::string param_name(const ::testing::TestParamInfo<Dialect>& info) { return dialect_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Sqlite, SurveyDbTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, SurveyDbTest, ::testing::Values(Dialect::Postgres), param_name);
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteSurveyDbTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, PostgresSurveyDbTest, ::testing::Values(Dialect::Postgres), param_name);

std::vector<QDateTime> times_of(const std::vector<Fix>& v) {
    std::vector<QDateTime> out;
    for (const auto& x : v) out.push_back(x.tm);
    return out;
}
std::vector<QDateTime> times_of(const std::vector<EffortEvent>& v) {
    std::vector<QDateTime> out;
    for (const auto& x : v) out.push_back(x.tm);
    return out;
}
std::vector<QDateTime> times_of(const std::vector<Sighting>& v) {
    std::vector<QDateTime> out;
    for (const auto& x : v) out.push_back(x.tm);
    return out;
}

// ---------------------------------------------------------------------------
// Stored time format
// ---------------------------------------------------------------------------

TEST(SurveyDbTimes, WritesAndReadsTheStoredForm) {
    const QDateTime tm = at(5, 6, 7, 8, 9);
    EXPECT_EQ(SurveyDb::time_text(tm), QStringLiteral("2005-06-05T07:08:09"));
    const QDateTime back = SurveyDb::time_from_text(QStringLiteral("2005-06-05T07:08:09"));
    EXPECT_EQ(back, tm);
    EXPECT_EQ(back.timeSpec(), Qt::UTC);
    // Milliseconds are dropped: the logging computers record to the second.
    EXPECT_EQ(SurveyDb::time_text(tm.addMSecs(600)), QStringLiteral("2005-06-05T07:08:09"));
    EXPECT_TRUE(SurveyDb::time_text(QDateTime()).isEmpty());
}

TEST(SurveyDbTimes, RefusesTextOfAnyOtherForm) {
    const char* bad[] = {
        "",
        "2005-06-05 07:08:09",   // blank instead of T
        "2005-6-5T07:08:09",     // no leading zeros
        "05/06/2005 07:08:09",   // day text of the date list
        "2005-02-30T07:08:09",   // no such day
        "2005-06-05T24:00:00",   // no such time
        "2005-06-05T07:08:09Z",  // zone suffix
    };
    for (const char* text : bad) EXPECT_FALSE(SurveyDb::time_from_text(QString::fromLatin1(text)).isValid()) << text;
}

// ---------------------------------------------------------------------------
// Schema
// ---------------------------------------------------------------------------

// The tables create_schema makes: their fields in order, with the types and
// constraints of each, exactly as the file stores the statements.
TEST_P(SqliteSurveyDbTest, SchemaMakesTheThreeTablesFieldByField) {
    RawDb raw(path_);
    const QString tm_check = QStringLiteral(
        "CONSTRAINT tm_form_yyyy_MM_ddTHH_mm_ss CHECK (tm GLOB "
        "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]')");
    const QStringList expected{
        QStringLiteral("CREATE TABLE GPS ( id INTEGER PRIMARY KEY, tm TEXT NOT NULL %1, lat REAL NOT NULL,"
                       " lon REAL NOT NULL, computer TEXT NOT NULL)")
            .arg(tm_check),
        QStringLiteral("CREATE TABLE effort ( id INTEGER PRIMARY KEY, tm TEXT NOT NULL %1, status TEXT,"
                       " subjective TEXT, computer TEXT NOT NULL)")
            .arg(tm_check),
        QStringLiteral("CREATE TABLE sighting ( id INTEGER PRIMARY KEY, tm TEXT NOT NULL %1, lat REAL, lon REAL,"
                       " LT TEXT, dec_angle REAL, side TEXT, species TEXT, transect_no TEXT,"
                       " computer TEXT NOT NULL)")
            .arg(tm_check),
    };
    EXPECT_EQ(raw.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid")),
              expected);
}

TEST_P(PostgresSurveyDbTest, SchemaMakesTheThreeTablesFieldByField) {
    RawDb raw(path_);
    const QStringList expected{
        QStringLiteral("effort id bigint NO YES"),
        QStringLiteral("effort tm timestamp without time zone NO NO"),
        QStringLiteral("effort status text YES NO"),
        QStringLiteral("effort subjective text YES NO"),
        QStringLiteral("effort computer text NO NO"),
        QStringLiteral("gps id bigint NO YES"),
        QStringLiteral("gps tm timestamp without time zone NO NO"),
        QStringLiteral("gps lat double precision NO NO"),
        QStringLiteral("gps lon double precision NO NO"),
        QStringLiteral("gps computer text NO NO"),
        QStringLiteral("sighting id bigint NO YES"),
        QStringLiteral("sighting tm timestamp without time zone NO NO"),
        QStringLiteral("sighting lat double precision YES NO"),
        QStringLiteral("sighting lon double precision YES NO"),
        QStringLiteral("sighting lt text YES NO"),
        QStringLiteral("sighting dec_angle double precision YES NO"),
        QStringLiteral("sighting side text YES NO"),
        QStringLiteral("sighting species text YES NO"),
        QStringLiteral("sighting transect_no text YES NO"),
        QStringLiteral("sighting computer text NO NO"),
    };
    EXPECT_EQ(raw.column(QStringLiteral("SELECT table_name || ' ' || column_name || ' ' || data_type || ' ' ||"
                                        " is_nullable || ' ' || is_identity FROM information_schema.columns"
                                        " WHERE table_schema = current_schema()"
                                        " ORDER BY table_name, ordinal_position")),
              expected);
    // The id is each table's primary key, and the only constraint besides
    // the NOT NULLs.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT tc.table_name || ' ' || tc.constraint_type || ' ' || kcu.column_name"
                                        " FROM information_schema.table_constraints tc"
                                        " JOIN information_schema.key_column_usage kcu"
                                        " ON kcu.constraint_name = tc.constraint_name"
                                        " AND kcu.table_schema = tc.table_schema"
                                        " WHERE tc.table_schema = current_schema() ORDER BY 1")),
              (QStringList{QStringLiteral("effort PRIMARY KEY id"), QStringLiteral("gps PRIMARY KEY id"),
                           QStringLiteral("sighting PRIMARY KEY id")}));
}

TEST_P(SqliteSurveyDbTest, SchemaRefusesTimesNotInTheStoredForm) {
    RawDb raw(path_);
    struct Case {
        const char* tm;
        bool accepted;
    } cases[] = {
        {"2005-06-05T10:00:00", true},
        {"2005-06-05 10:00:00", false},
        {"5/6/2005 10:00:00", false},
        {"2005-06-05T10:00", false},
    };
    for (const auto& c : cases) {
        for (const char* sql : {"INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, 1, 2, 'A')",
                                "INSERT INTO effort (tm, status, computer) VALUES (?, 'B', 'A')",
                                "INSERT INTO sighting (tm, species, computer) VALUES (?, 'P', 'A')"}) {
            EXPECT_EQ(raw.try_exec(QString::fromLatin1(sql), {QString::fromLatin1(c.tm)}), c.accepted)
                << c.tm << " / " << sql;
        }
    }
}

// On PostgreSQL tm is a timestamp to the second: the server refuses what is
// not a time, and whatever form an importer wrote, SurveyDb reads the time.
TEST_P(PostgresSurveyDbTest, SchemaStoresTimesAsTimestampsToTheSecond) {
    RawDb raw(path_);
    for (const char* table : {"gps", "effort", "sighting"}) {
        EXPECT_EQ(raw.column(QStringLiteral("SELECT data_type || '/' || datetime_precision"
                                            " FROM information_schema.columns"
                                            " WHERE table_schema = current_schema()"
                                            " AND table_name = ? AND column_name = 'tm'"),
                             {QString::fromLatin1(table)}),
                  QStringList{QStringLiteral("timestamp without time zone/0")})
            << table;
    }
    struct Case {
        const char* tm;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"2005-06-05T10:00:00", "2005-06-05T10:00:00"},
        {"2005-06-05 10:00:07", "2005-06-05T10:00:07"},
        {"2005-02-30T10:00:00", nullptr},
        {"2005-06-05T25:00:00", nullptr},
        {"not a time", nullptr},
        {"", nullptr},
    };
    SurveyDb db;
    open(db);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tm);
        const bool accepted =
            raw.try_exec(QStringLiteral("INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, 54, 10, 'A')"),
                         {QString::fromLatin1(c.tm)});
        ASSERT_EQ(accepted, c.stored != nullptr);
        if (!c.stored) continue;
        const QDateTime tm = SurveyDb::time_from_text(QString::fromLatin1(c.stored));
        QString error;
        const auto fix = db.gps_at(tm, QStringLiteral("A"), &error);
        ASSERT_TRUE(fix.has_value()) << s(error);
        EXPECT_EQ(fix->tm, tm);
    }
}

// Neither the server's date style nor its time zone moves a time on its way
// in or out: times travel as ISO text and tm has no zone.
TEST_P(PostgresSurveyDbTest, TimesDoNotDependOnTheSessionsDateStyleOrTimeZone) {
    qint64 sighting = 0;
    {
        RawDb raw(path_);
        const QString dbname = QUrl(path_).path().mid(1);
        raw.exec(QStringLiteral("ALTER DATABASE %1 SET DateStyle = 'SQL, DMY'").arg(dbname));
        raw.exec(QStringLiteral("ALTER DATABASE %1 SET TimeZone = 'Pacific/Chatham'").arg(dbname));
        raw.fix(at(5, 6, 23, 59, 59), 54.0, 10.0, QStringLiteral("A"));
        raw.effort(at(5, 6, 23, 59, 59), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("A"));
        sighting = raw.sighting(at(6, 6, 0, 0, 0), QStringLiteral("P"), QStringLiteral("A"));
    }
    SurveyDb db;  // a new session, with the database's settings
    open(db);
    RawDb raw(path_);
    // (QPSQL sets the output style to ISO in its sessions; the day-first
    // reading of ambiguous input stays.)
    EXPECT_EQ(raw.column(QStringLiteral("SHOW DateStyle")).join(QString()), QStringLiteral("ISO, DMY"));
    EXPECT_EQ(raw.column(QStringLiteral("SHOW TimeZone")).join(QString()), QStringLiteral("Pacific/Chatham"));
    EXPECT_EQ(db.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
    EXPECT_EQ(times_of(db.gps(at(5, 6, 23, 59, 59), at(5, 6, 23, 59, 59), QStringLiteral("A"))),
              std::vector<QDateTime>{at(5, 6, 23, 59, 59)});
    QString error;
    ASSERT_TRUE(db.set_sighting_time(sighting, at(6, 6, 0, 0, 0), at(4, 7, 1, 2, 3), &error)) << s(error);
    EXPECT_EQ(raw.stored_time("sighting", sighting), QStringLiteral("2005-07-04T01:02:03"));
    EXPECT_EQ(times_of(db.sightings(at(4, 7, 1, 2, 3), at(4, 7, 1, 2, 3), QStringLiteral("A"), true)),
              std::vector<QDateTime>{at(4, 7, 1, 2, 3)});
}

TEST_P(SurveyDbTest, CreateSchemaLeavesAnExistingDatabaseAlone) {
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 0), 54.0, 10.0, QStringLiteral("A"));
    }
    QString error;
    EXPECT_FALSE(SurveyDb::create_schema(path_, &error));
    EXPECT_TRUE(error.contains(database_display_name(path_))) << s(error);
    SurveyDb db;
    open(db);
    EXPECT_EQ(db.gps(at(5, 6, 0, 0, 0), at(5, 6, 23, 59, 59), QStringLiteral("A")).size(), 1u);
}

// A server database that holds one of the tables already is left as it is:
// no table is added beside it.
TEST_P(PostgresSurveyDbTest, CreateSchemaRefusesADatabaseHoldingOneOfTheTables) {
    ScratchDb other(GetParam());
    ASSERT_NO_FATAL_FAILURE(other.make());
    RawDb raw(other.name());
    raw.exec(QStringLiteral("CREATE TABLE sighting (id integer, note text)"));
    QString error;
    EXPECT_FALSE(SurveyDb::create_schema(other.name(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("table 'sighting'"))) << s(error);
    EXPECT_TRUE(error.contains(database_display_name(other.name()))) << s(error);
    EXPECT_EQ(raw.column(QStringLiteral("SELECT table_name FROM information_schema.tables"
                                        " WHERE table_schema = current_schema() ORDER BY 1")),
              QStringList{QStringLiteral("sighting")});
}

TEST_P(SqliteSurveyDbTest, IndexesServeTheComputerAndTimeSelection) {
    RawDb raw(path_);
    for (const char* table : {"GPS", "effort", "sighting"}) {
        const QString sql = raw.value(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"
                                                     " WHERE type = 'index' AND tbl_name = ?"),
                                      {QString::fromLatin1(table)})
                                .toString();
        EXPECT_TRUE(sql.contains(QStringLiteral("(trim(computer), tm)"))) << table << ": " << s(sql);
    }
    // The planner serves each window selection of a computer from the index.
    for (const char* select :
         {"SELECT tm, lat, lon FROM GPS WHERE tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm",
          "SELECT id, tm FROM effort WHERE status IN ('B','E','C','R','A') AND tm >= ? AND tm <= ?"
          " AND trim(computer) = ? ORDER BY tm, id",
          "SELECT id, tm FROM sighting WHERE tm >= ? AND tm <= ? AND trim(computer) = ?"
          " ORDER BY tm, id"}) {
        const QString plan = raw.column(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(select),
                                        {QStringLiteral("2005-06-05T05:00:00"), QStringLiteral("2005-06-05T22:00:00"),
                                         QStringLiteral("A")},
                                        3)
                                 .join(QLatin1Char(';'));
        EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX")) && plan.contains(QStringLiteral("_computer_tm")))
            << select << ": " << s(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << select << ": " << s(plan);
    }
}

TEST_P(PostgresSurveyDbTest, IndexesServeTheComputerAndTimeSelection) {
    RawDb raw(path_);
    for (const char* table : {"gps", "effort", "sighting"}) {
        const QString defs = raw.column(QStringLiteral("SELECT indexdef FROM pg_indexes"
                                                       " WHERE schemaname = current_schema()"
                                                       " AND tablename = ?"),
                                        {QString::fromLatin1(table)})
                                 .join(QLatin1Char(';'));
        EXPECT_TRUE(defs.contains(QStringLiteral("(TRIM(BOTH FROM computer), tm, id)"))) << table << ": " << s(defs);
    }
    // With table scans, bitmap scans and sorts priced out, a plan free of
    // them exists only when an index serves both the selection and the
    // order, ties by id included.
    for (const char* off : {"enable_seqscan", "enable_bitmapscan", "enable_sort", "enable_incremental_sort"})
        raw.exec(QStringLiteral("SET %1 = off").arg(QLatin1String(off)));
    int n = 0;
    for (const char* select :
         {"SELECT tm, lat, lon FROM GPS WHERE tm >= $1 AND tm <= $2 AND trim(computer) = $3 ORDER BY tm",
          "SELECT id, tm FROM effort WHERE status IN ('B','E','C','R','A') AND tm >= $1 AND tm <= $2"
          " AND trim(computer) = $3 ORDER BY tm, id",
          "SELECT id, tm FROM sighting WHERE tm >= $1 AND tm <= $2 AND trim(computer) = $3"
          " ORDER BY tm, id"}) {
        const QString name = QStringLiteral("window_%1").arg(++n);
        raw.exec(
            QStringLiteral("PREPARE %1 (timestamp, timestamp, text) AS %2").arg(name, QString::fromLatin1(select)));
        const QString plan =
            raw.column(
                   QStringLiteral("EXPLAIN EXECUTE %1 ('2005-06-05T05:00:00', '2005-06-05T22:00:00', 'A')").arg(name))
                .join(QLatin1Char('\n'));
        EXPECT_TRUE(plan.contains(QStringLiteral("Index Scan using")) && plan.contains(QStringLiteral("_computer_tm")))
            << select << ":\n"
            << s(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("Sort"))) << select << ":\n" << s(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("Seq Scan"))) << select << ":\n" << s(plan);
    }
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, OpenRefusesADatabaseLackingATableOrField) {
    seed_one_day();
    const char* gps =
        "CREATE TABLE GPS (id INTEGER PRIMARY KEY, tm TEXT, lat REAL, lon REAL,"
        " computer TEXT)";
    const char* effort =
        "CREATE TABLE effort (id INTEGER PRIMARY KEY, tm TEXT, status TEXT,"
        " subjective TEXT, computer TEXT)";
    struct Case {
        const char* name;
        std::optional<Dialect> only;      // the case of one engine only
        std::vector<const char*> tables;  // SQL creating the database's tables
        std::vector<const char*> error_parts;
    };
    const std::vector<Case> cases{
        {"no table at all", std::nullopt, {}, {"table 'GPS'"}},
        {"no sighting table", std::nullopt, {gps, effort}, {"table 'sighting'"}},
        {"sighting without tm",
         std::nullopt,
         {gps, effort,
          "CREATE TABLE sighting (id INTEGER PRIMARY KEY, lat REAL, lon REAL, LT TEXT,"
          " dec_angle REAL, side TEXT, species TEXT, transect_no TEXT, computer TEXT)"},
         {"table 'sighting'", "field 'tm'"}},
        {"effort without subjective",
         std::nullopt,
         {gps, "CREATE TABLE effort (id INTEGER PRIMARY KEY, tm TEXT, status TEXT, computer TEXT)"},
         {"table 'effort'", "field 'subjective'"}},
        {"GPS without computer",
         std::nullopt,
         {"CREATE TABLE GPS (id INTEGER PRIMARY KEY, tm TEXT, lat REAL, lon REAL)"},
         {"table 'GPS'", "field 'computer'"}},
        // The queries' unquoted names are folded to lower case: a table or a
        // field whose quoted name keeps capitals is not the one they read.
        {"GPS under a quoted name",
         Dialect::Postgres,
         {"CREATE TABLE \"GPS\" (id INTEGER, tm TEXT, lat REAL, lon REAL, computer TEXT)"},
         {"table 'GPS'"}},
        {"quoted capital field",
         Dialect::Postgres,
         {gps, effort,
          "CREATE TABLE sighting (id INTEGER, tm TEXT, lat REAL, lon REAL, \"LT\" TEXT,"
          " dec_angle REAL, side TEXT, species TEXT, transect_no TEXT, computer TEXT)"},
         {"table 'sighting'", "field 'LT'"}},
    };

    SurveyDb db;
    for (const auto& c : cases) {
        if (c.only && *c.only != GetParam()) continue;
        SCOPED_TRACE(c.name);
        ScratchDb other(GetParam());
        ASSERT_NO_FATAL_FAILURE(other.make());
        {
            RawDb raw(other.name());
            for (const char* sql : c.tables) raw.exec(QString::fromLatin1(sql));
        }
        QString error;
        EXPECT_FALSE(db.open(other.name(), &error));
        EXPECT_FALSE(db.is_open());
        EXPECT_TRUE(error.contains(database_display_name(other.name()))) << s(error);
        for (const char* part : c.error_parts) EXPECT_TRUE(error.contains(QString::fromLatin1(part))) << s(error);

        // A closed object reports its queries as failures.
        QString query_error;
        EXPECT_TRUE(db.dates(QStringLiteral("A"), &query_error).isEmpty());
        EXPECT_FALSE(query_error.isEmpty());

        // The same object opens a good database afterwards.
        ASSERT_NO_FATAL_FAILURE(open(db));
        EXPECT_EQ(db.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
    }
}

TEST_P(SqliteSurveyDbTest, OpenFailuresOfFilesNameTheFileAndChangeNothing) {
    seed_one_day();
    const QDir dir(scratch_.folder());
    struct Case {
        const char* file;  // in the temporary folder
        const char* text;  // plain text content, or nullptr: no file
        std::vector<const char*> error_parts;
    };
    const std::vector<Case> cases{
        {"absent.sqlite", nullptr, {"not found", "absent.sqlite"}},
        {"notes.sqlite", "this is a flight log, not a database\n", {"notes.sqlite", "not an SQLite"}},
    };
    SurveyDb db;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        QByteArray before;
        if (c.text) {
            for (int i = 0; i < 20; ++i) before += c.text;
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        QString error;
        EXPECT_FALSE(db.open(file, &error));
        EXPECT_FALSE(db.is_open());
        for (const char* part : c.error_parts) EXPECT_TRUE(error.contains(QString::fromLatin1(part))) << s(error);

        // Nothing was created or changed by the failed open.
        EXPECT_EQ(QFileInfo::exists(file), c.text != nullptr);
        if (c.text) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        }
        ASSERT_NO_FATAL_FAILURE(open(db));  // the same object opens a good database afterwards
        EXPECT_EQ(db.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
    }
}

// Connect options of the URL reach the PostgreSQL client; failures of the
// server name the database and leave the object usable.
TEST_P(PostgresSurveyDbTest, ServerFailuresNameTheDatabaseAndOptionsReachTheClient) {
    seed_one_day();
    const QUrl url(path_);
    struct Case {
        QString database;
        std::vector<const char*> error_parts;
    };
    const std::vector<Case> cases{
        {lumbrith::review::testing::with_database(path_, QStringLiteral("no_such_survey")),
         {"no_such_survey", "does not exist"}},
        // The test server speaks no SSL.
        {path_ + QStringLiteral("?sslmode=require"), {"SSL"}},
        // The password file holds no entry for this user.
        {QStringLiteral("postgresql://nobody@%1:%2%3").arg(url.host()).arg(url.port()).arg(url.path()), {"nobody"}},
    };
    SurveyDb db;
    for (const auto& c : cases) {
        SCOPED_TRACE(s(c.database));
        QString error;
        EXPECT_FALSE(db.open(c.database, &error));
        EXPECT_FALSE(db.is_open());
        EXPECT_TRUE(error.contains(c.database)) << s(error);
        for (const char* part : c.error_parts) EXPECT_TRUE(error.contains(QString::fromLatin1(part))) << s(error);
        ASSERT_NO_FATAL_FAILURE(open(db));  // the same object opens a good database afterwards
    }

    // Options the server accepts are passed through as well.
    QString error;
    // (A value with blanks, a quote and a backslash arrives unchanged.)
    ASSERT_TRUE(db.open(path_ + QStringLiteral("?sslmode=disable&application_name=ann%27s%20review%5Ctest"), &error))
        << s(error);
    EXPECT_EQ(db.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
    RawDb raw(path_);
    EXPECT_EQ(raw.column(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = ?"),
                         {QStringLiteral("ann's review\\test")}),
              QStringList{QStringLiteral("1")});
}

// An environment variable set for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : name_(name), before_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedEnv() { set(before_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> before_;
};

// The test server asks for a password; the tool has it from the password
// file, or from PGPASSWORD, and from nowhere else.
TEST_P(PostgresSurveyDbTest, PasswordComesFromThePasswordFileOrPgpassword) {
    const QString passfile = qEnvironmentVariable("PGPASSFILE");
    ASSERT_FALSE(passfile.isEmpty());
    QString password;
    {
        QFile f(passfile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s(passfile);
        password = QString::fromUtf8(f.readAll()).trimmed().section(QLatin1Char(':'), 4);
        ASSERT_FALSE(password.isEmpty());
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("pgpass"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    SurveyDb db;
    QString error;
    {
        ScopedEnv file("PGPASSFILE", QFile::encodeName(empty));
        ScopedEnv variable("PGPASSWORD", std::nullopt);
        EXPECT_FALSE(db.open(path_, &error));
        EXPECT_TRUE(error.contains(path_)) << s(error);
        EXPECT_TRUE(error.contains(QLatin1String("password"))) << s(error);
        EXPECT_FALSE(error.contains(password)) << s(error);
    }
    {
        ScopedEnv file("PGPASSFILE", QFile::encodeName(empty));
        ScopedEnv variable("PGPASSWORD", password.toUtf8());
        error.clear();
        EXPECT_TRUE(db.open(path_, &error)) << s(error);
    }
    {
        ScopedEnv variable("PGPASSWORD", std::nullopt);
        error.clear();
        EXPECT_TRUE(db.open(path_, &error)) << s(error);
    }
}

// URLs that are refused before any server is asked.
TEST(PostgresUrl, AUrlCarryingAPasswordIsRefusedWithoutShowingIt) {
    for (const char* url :
         {"postgresql://ann:s3cret@127.0.0.1:1/survey", "postgres://ann@127.0.0.1:1/survey?password=s3cret",
          "postgresql://ann:s3cret@127.0.0.1:1/survey?sslmode=require&Password=s3cret"}) {
        SCOPED_TRACE(url);
        const QString database = QString::fromLatin1(url);
        for (const bool create : {false, true}) {
            QString error;
            SurveyDb db;
            EXPECT_FALSE(create ? SurveyDb::create_schema(database, &error) : db.open(database, &error));
            EXPECT_TRUE(error.contains(QLatin1String("password file"))) << s(error);
            EXPECT_TRUE(error.contains(QLatin1String("~/.pgpass"))) << s(error);
            EXPECT_TRUE(error.contains(QLatin1String("ann@127.0.0.1:1/survey"))) << s(error);
            EXPECT_FALSE(error.contains(QLatin1String("s3cret"))) << s(error);
        }
    }
}

TEST(PostgresUrl, UnusableUrlsAreErrorsNamingTheDatabase) {
    struct Case {
        const char* url;
        std::vector<const char*> error_parts;
    };
    const std::vector<Case> cases{
        // Nothing listens on port 1.
        {"postgresql://ann@127.0.0.1:1/survey", {"postgresql://ann@127.0.0.1:1/survey", "cannot open"}},
        {"postgresql://ann@127.0.0.1:1/survey?ssl-mode=require", {"127.0.0.1:1/survey", "'ssl-mode'"}},
        {"postgresql://ann@127.0.0.1:1/survey?application_name=a%3Bb", {"127.0.0.1:1/survey", "'application_name'"}},
        {"postgresql://ann@127.0.0.1:port/survey", {"postgresql://", "cannot be read"}},
    };
    SurveyDb db;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        QString error;
        EXPECT_FALSE(db.open(QString::fromLatin1(c.url), &error));
        EXPECT_FALSE(db.is_open());
        for (const char* part : c.error_parts) EXPECT_TRUE(error.contains(QString::fromLatin1(part))) << s(error);
    }
}

TEST_P(SurveyDbTest, TwoObjectsOpenTheSameDatabaseSideBySide) {
    seed_one_day();
    SurveyDb a;
    SurveyDb b;
    open(a);
    open(b);
    a.close();
    EXPECT_FALSE(a.is_open());
    EXPECT_EQ(b.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
}

// ---------------------------------------------------------------------------
// Selection by logging computer and time window
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, StoredComputerIsTrimmedTypedComputerIsNot) {
    const QDateTime tm = at(5, 6, 10, 0, 0);
    {
        RawDb raw(path_);
        for (const QString& stored : {QStringLiteral("  AC1  "), QStringLiteral("BC2")}) {
            raw.fix(tm, 54.0, 10.0, stored);
            raw.effort(tm, QStringLiteral("C"), QStringLiteral("gg"), stored);
            raw.sighting(tm, QStringLiteral("P"), stored);
        }
    }
    SurveyDb db;
    open(db);
    struct Case {
        const char* typed;
        bool matches;
    } cases[] = {
        {"AC1", true}, {" AC1", false}, {"AC1 ", false}, {"  AC1  ", false},
        {"AC", false}, {"", false},     {"BC2", true},   {" BC2", false},
    };
    const QDateTime from = at(5, 6, 5, 0, 0);
    const QDateTime to = at(5, 6, 22, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromLatin1(c.typed);
        const size_t n = c.matches ? 1 : 0;
        QString error;
        EXPECT_EQ(static_cast<size_t>(db.dates(typed, &error).size()), n);
        EXPECT_EQ(db.gps(from, to, typed, &error).size(), n);
        EXPECT_EQ(db.gps_at(tm, typed, &error).has_value(), c.matches);
        EXPECT_EQ(db.effort(from, to, typed, &error).size(), n);
        EXPECT_EQ(db.quorvels(from, to, typed, &error).size(), n);
        EXPECT_EQ(db.sightings(from, to, typed, true, &error).size(), n);
        EXPECT_EQ(db.sightings(from, to, typed, false, &error).size(), n);
        EXPECT_TRUE(error.isEmpty()) << s(error);
    }
}

TEST_P(SurveyDbTest, BothWindowBoundsAreInside) {
    const QDateTime from = at(5, 6, 10, 0, 0);
    const QDateTime to = at(5, 6, 10, 30, 0);
    const std::vector<QDateTime> stored{from.addSecs(-1),   from, from.addSecs(600), to, to.addSecs(1),
                                        at(6, 6, 10, 10, 0)};
    const std::vector<QDateTime> inside{from, from.addSecs(600), to};
    {
        RawDb raw(path_);
        for (const QDateTime& tm : stored) {
            raw.fix(tm, 54.0, 10.0, QStringLiteral("A"));
            raw.effort(tm, QStringLiteral("C"), QStringLiteral("gm"), QStringLiteral("A"));
            raw.sighting(tm, QStringLiteral("hp"), QStringLiteral("A"));
        }
    }
    SurveyDb db;
    open(db);
    const QString a = QStringLiteral("A");
    EXPECT_EQ(times_of(db.gps(from, to, a)), inside);
    EXPECT_EQ(times_of(db.effort(from, to, a)), inside);
    EXPECT_EQ(db.quorvels(from, to, a), inside);
    EXPECT_EQ(times_of(db.sightings(from, to, a, true)), inside);
    EXPECT_EQ(times_of(db.sightings(from, to, a, false)), inside);
    // A window of one second holds exactly the record of that second.
    EXPECT_EQ(times_of(db.gps(to, to, a)), std::vector<QDateTime>{to});
}

// ---------------------------------------------------------------------------
// Date listing
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, DatesListEachEffortDayOnceInDateOrder) {
    {
        RawDb raw(path_);
        const QString a = QStringLiteral("A");
        // Inserted out of date order.
        raw.effort(at(12, 6, 9, 0, 0), QStringLiteral("E"), std::nullopt, a);  // only an E record
        raw.effort(at(5, 6, 6, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), a);
        raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("C"), std::nullopt, a);
        raw.effort(at(5, 6, 23, 59, 59), QStringLiteral("E"), std::nullopt, a);
        raw.effort(at(1, 11, 0, 0, 0), QStringLiteral("X"), std::nullopt, a);  // any other status
        raw.effort(at(31, 12, 12, 0, 0, 2004), QStringLiteral("B"), QStringLiteral("g"), a);
        raw.effort(at(10, 10, 8, 0, 0), QStringLiteral("B"), QStringLiteral("g"), a);
        // Other computers and other tables do not make a day.
        raw.effort(at(7, 6, 9, 0, 0), QStringLiteral("B"), QStringLiteral("g"), QStringLiteral("B"));
        raw.fix(at(8, 6, 9, 0, 0), 54.0, 10.0, a);
        raw.sighting(at(9, 6, 9, 0, 0), QStringLiteral("P"), a);
    }
    SurveyDb db;
    open(db);
    QString error;
    const QStringList expected{QStringLiteral("31/12/2004"), QStringLiteral("5/6/2005"), QStringLiteral("12/6/2005"),
                               QStringLiteral("10/10/2005"), QStringLiteral("1/11/2005")};
    EXPECT_EQ(db.dates(QStringLiteral("A"), &error), expected);
    EXPECT_TRUE(error.isEmpty()) << s(error);
    EXPECT_TRUE(db.dates(QStringLiteral("nobody"), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << s(error);
}

// ---------------------------------------------------------------------------
// GPS fixes
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, GpsFixesComeOldestFirstWithTheirPositions) {
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 2), 54.2, 10.2, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 0), 54.0, -10.0, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 1), -54.1, 10.1, QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    const auto fixes = db.gps(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"));
    ASSERT_EQ(fixes.size(), 3u);
    const double lats[] = {54.0, -54.1, 54.2};
    const double lons[] = {-10.0, 10.1, 10.2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fixes[i].tm, at(5, 6, 10, 0, static_cast<int>(i)));
        EXPECT_EQ(fixes[i].tm.timeSpec(), Qt::UTC);
        EXPECT_DOUBLE_EQ(fixes[i].lat, lats[i]);
        EXPECT_DOUBLE_EQ(fixes[i].lon, lons[i]);
    }
}

TEST_P(SurveyDbTest, GpsAtMatchesTheExactSecondOnly) {
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 0), 54.5, 10.5, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 5), 54.6, 10.6, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 1), 1.0, 1.0, QStringLiteral("other"));
    }
    SurveyDb db;
    open(db);
    struct Case {
        QDateTime tm;
        std::optional<double> lat;
    } cases[] = {
        {at(5, 6, 10, 0, 0), 54.5},         {at(5, 6, 10, 0, 5), 54.6},         {at(5, 6, 9, 59, 59), std::nullopt},
        {at(5, 6, 10, 0, 1), std::nullopt}, {at(5, 6, 10, 0, 4), std::nullopt}, {at(6, 6, 10, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(s(SurveyDb::time_text(c.tm)));
        QString error;
        const auto fix = db.gps_at(c.tm, QStringLiteral("A"), &error);
        EXPECT_TRUE(error.isEmpty()) << s(error);
        ASSERT_EQ(fix.has_value(), c.lat.has_value());
        if (fix) {
            EXPECT_EQ(fix->tm, c.tm);
            EXPECT_DOUBLE_EQ(fix->lat, *c.lat);
            EXPECT_DOUBLE_EQ(fix->lon, *c.lat - 44.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Effort events and circle-backs
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, EffortKeepsTheFiveStatusesInTimeOrder) {
    struct Row {
        QDateTime tm;
        const char* status;
        const char* subjective;  // nullptr = Null
        bool listed;
    };
    const std::vector<Row> rows{
        {at(5, 6, 10, 5, 0), "E", nullptr, true}, {at(5, 6, 10, 0, 0), "B", "gg", true},
        {at(5, 6, 10, 3, 0), "R", "gm", true},    {at(5, 6, 10, 1, 0), "C", nullptr, true},
        {at(5, 6, 10, 2, 0), "A", "", true},      {at(5, 6, 10, 4, 0), "X", "pp", false},
        {at(5, 6, 10, 4, 30), "b", "gg", false},  {at(5, 6, 10, 4, 40), "", "gg", false},
        {at(5, 6, 10, 4, 50), "BE", "gg", false},
    };
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        for (const Row& r : rows)
            ids.push_back(
                raw.effort(r.tm, QString::fromLatin1(r.status), optional_text(r.subjective), QStringLiteral("A")));
    }
    SurveyDb db;
    open(db);
    QString error;
    const auto events = db.effort(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), &error);
    EXPECT_TRUE(error.isEmpty()) << s(error);

    // Expected: the listed rows sorted by time.
    std::vector<size_t> order;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].listed) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return rows[x].tm < rows[y].tm; });
    ASSERT_EQ(events.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const Row& r = rows[order[k]];
        SCOPED_TRACE(r.status);
        EXPECT_EQ(events[k].id, ids[order[k]]);
        EXPECT_EQ(events[k].tm, r.tm);
        EXPECT_EQ(events[k].status, QString::fromLatin1(r.status));
        ASSERT_EQ(events[k].subjective.has_value(), r.subjective != nullptr);
        if (r.subjective) {
            EXPECT_EQ(*events[k].subjective, QString::fromLatin1(r.subjective));  // "" is a code, not Null
        }
    }
}

TEST_P(SurveyDbTest, EffortRecordsOfTheSameSecondKeepTheirInsertionOrder) {
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        for (const char* status : {"E", "B", "C"})
            ids.push_back(
                raw.effort(at(5, 6, 10, 0, 0), QString::fromLatin1(status), QStringLiteral("g"), QStringLiteral("A")));
    }
    SurveyDb db;
    open(db);
    const auto events = db.effort(at(5, 6, 10, 0, 0), at(5, 6, 10, 0, 0), QStringLiteral("A"));
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(events[i].id, ids[i]);
}

TEST_P(SurveyDbTest, QuorvelsAreTheCircleBackStartsInTimeOrder) {
    {
        RawDb raw(path_);
        const QString a = QStringLiteral("A");
        raw.effort(at(5, 6, 11, 0, 0), QStringLiteral("C"), std::nullopt, a);
        raw.effort(at(5, 6, 9, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), a);
        raw.effort(at(5, 6, 10, 21, 30), QStringLiteral("C"), QStringLiteral("gg"), a);
        raw.effort(at(5, 6, 10, 30, 0), QStringLiteral("R"), std::nullopt, a);
        raw.effort(at(5, 6, 12, 0, 0), QStringLiteral("c"), std::nullopt, a);
        raw.effort(at(5, 6, 4, 0, 0), QStringLiteral("C"), std::nullopt, a);  // before 05:00:00
        raw.effort(at(5, 6, 13, 0, 0), QStringLiteral("C"), std::nullopt, QStringLiteral("B"));
    }
    SurveyDb db;
    open(db);
    const std::vector<QDateTime> expected{at(5, 6, 10, 21, 30), at(5, 6, 11, 0, 0)};
    EXPECT_EQ(db.quorvels(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A")), expected);
    EXPECT_TRUE(db.quorvels(at(6, 6, 5, 0, 0), at(6, 6, 22, 0, 0), QStringLiteral("A")).empty());
}

// ---------------------------------------------------------------------------
// Sightings
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, PorpoiseSelectionTakesExactlyTheFourCodes) {
    struct Case {
        const char* species;
        bool porpoise;
    } cases[] = {
        {"P", true},   {"ppho", true}, {"PPHO", true},  {"hp", true}, {"p", false},     {"Ppho", false},
        {"HP", false}, {"P ", false},  {"seal", false}, {"", false},  {"ppho2", false},
    };
    std::set<QString> porpoise;
    std::set<QString> all;
    {
        RawDb raw(path_);
        int k = 0;
        for (const auto& c : cases) {
            const QString sp = QString::fromLatin1(c.species);
            raw.sighting(at(5, 6, 10, 0, k++), sp, QStringLiteral("A"));
            all.insert(sp);
            if (c.porpoise) porpoise.insert(sp);
        }
    }
    SurveyDb db;
    open(db);
    auto species_of = [](const std::vector<Sighting>& v) {
        std::set<QString> out;
        for (const auto& x : v) out.insert(x.species);
        return out;
    };
    const QDateTime from = at(5, 6, 5, 0, 0);
    const QDateTime to = at(5, 6, 22, 0, 0);
    const auto porp = db.sightings(from, to, QStringLiteral("A"), true);
    const auto every = db.sightings(from, to, QStringLiteral("A"), false);
    EXPECT_EQ(porp.size(), porpoise.size());
    EXPECT_EQ(species_of(porp), porpoise);
    EXPECT_EQ(every.size(), std::size(cases));
    EXPECT_EQ(species_of(every), all);
}

TEST_P(SurveyDbTest, SightingFieldsAreReadBack) {
    qint64 measured = 0;
    qint64 unmeasured = 0;
    {
        RawDb raw(path_);
        unmeasured = raw.sighting(at(5, 6, 10, 5, 0), QStringLiteral("ppho"), QStringLiteral("A"), NULL_REAL,
                                  QStringLiteral("T12b"), QStringLiteral("x"), QStringLiteral("L"), -1.5, -2.25);
        measured = raw.sighting(at(5, 6, 10, 1, 0), QStringLiteral("P"), QStringLiteral("A"), 37.5, 14,
                                QStringLiteral("T"), QStringLiteral("R"), 54.75, 10.5);
    }
    SurveyDb db;
    open(db);
    const auto v = db.sightings(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), false);
    ASSERT_EQ(v.size(), 2u);
    // Oldest first.
    EXPECT_EQ(v[0].id, measured);
    EXPECT_EQ(v[0].tm, at(5, 6, 10, 1, 0));
    EXPECT_DOUBLE_EQ(v[0].lat, 54.75);
    EXPECT_DOUBLE_EQ(v[0].lon, 10.5);
    EXPECT_EQ(v[0].LT, QStringLiteral("T"));
    ASSERT_TRUE(v[0].dec_angle.has_value());
    EXPECT_DOUBLE_EQ(*v[0].dec_angle, 37.5);
    EXPECT_EQ(v[0].side, QStringLiteral("R"));
    EXPECT_EQ(v[0].species, QStringLiteral("P"));
    EXPECT_EQ(v[0].transect_no, QStringLiteral("14"));

    EXPECT_EQ(v[1].id, unmeasured);
    EXPECT_DOUBLE_EQ(v[1].lat, -1.5);
    EXPECT_DOUBLE_EQ(v[1].lon, -2.25);
    EXPECT_EQ(v[1].LT, QStringLiteral("x"));
    EXPECT_FALSE(v[1].dec_angle.has_value());
    EXPECT_EQ(v[1].side, QStringLiteral("L"));
    EXPECT_EQ(v[1].transect_no, QStringLiteral("T12b"));
}

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, FillMissingCodesCarriesTheCodeInForceFromTheFirstB) {
    const QString a = QStringLiteral("A");
    struct Row {
        QDateTime tm;
        const char* status;
        const char* subjective;  // nullptr = Null
        const char* after;       // expected code afterwards, nullptr = Null
        const char* computer;
    };
    const std::vector<Row> rows{
        {at(5, 6, 6, 0, 0), "E", nullptr, nullptr, "A"},   // before the first B: untouched
        {at(5, 6, 6, 30, 0), "C", nullptr, nullptr, "A"},  // before the first B: untouched
        {at(5, 6, 7, 0, 0), "B", "gg", "gg", "A"},
        {at(5, 6, 7, 10, 0), "C", nullptr, "gg", "A"},
        {at(5, 6, 7, 20, 0), "R", nullptr, "gg", "A"},
        {at(5, 6, 7, 30, 0), "A", "mp", "mp", "A"},  // a code replaces the remembered one
        {at(5, 6, 7, 40, 0), "E", nullptr, "mp", "A"},
        {at(5, 6, 7, 45, 0), "X", nullptr, nullptr, "A"},  // not an effort status the tool reads
        {at(5, 6, 7, 50, 0), "B", nullptr, "mp", "A"},     // a later B without a code is filled too
        {at(5, 6, 8, 0, 0), "C", "gp", "gp", "A"},
        {at(5, 6, 8, 10, 0), "E", nullptr, "gp", "A"},
        {at(5, 6, 22, 0, 1), "R", nullptr, nullptr, "A"},  // after the window
        {at(5, 6, 7, 15, 0), "R", nullptr, nullptr, "B"},  // another logging computer
    };
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        for (const Row& r : rows)
            ids.push_back(raw.effort(r.tm, QString::fromLatin1(r.status), optional_text(r.subjective),
                                     QString::fromLatin1(r.computer)));
    }
    {
        SurveyDb db;
        open(db);
        QString error;
        // The plot's rule in memory: the codes each record is drawn with,
        // nothing written.
        std::vector<EffortEvent> drawn = db.effort(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), a);
        const MissingCodes missing = missing_codes(drawn);
        EXPECT_FALSE(missing.first_b_without_code.has_value());
        put_codes(drawn, missing.fills);
        for (const EffortEvent& e : drawn) {
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.tm == e.tm; });
            ASSERT_NE(row, rows.end());
            EXPECT_EQ(e.subjective, optional_text(row->after)) << s(SurveyDb::time_text(e.tm));
        }
        EXPECT_EQ(RawDb(path_).subjective(ids[3]), std::nullopt);

        // Stored: the same codes, each said with its edit-log entry.
        std::vector<CodeFill> stored;
        ASSERT_TRUE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), a, &error, nullptr, &stored))
            << s(error);
        ASSERT_EQ(stored.size(), missing.fills.size());
        for (std::size_t k = 0; k < stored.size(); ++k) {
            EXPECT_EQ(stored[k].id, missing.fills[k].id);
            EXPECT_EQ(stored[k].code, missing.fills[k].code);
            EXPECT_GT(stored[k].entry, k > 0 ? stored[k - 1].entry : 0);
        }
        // A second run finds nothing left to fill and changes nothing.
        stored.clear();
        ASSERT_TRUE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), a, &error, nullptr, &stored))
            << s(error);
        EXPECT_TRUE(stored.empty());
    }
    // Read back through another connection: the codes are stored.
    RawDb raw(path_);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(s(SurveyDb::time_text(rows[i].tm)));
        const auto code = raw.subjective(ids[i]);
        ASSERT_EQ(code.has_value(), rows[i].after != nullptr);
        if (code) {
            EXPECT_EQ(*code, QString::fromLatin1(rows[i].after));
        }
    }
}

TEST_P(SurveyDbTest, FillMissingCodesStopsAtAFirstBWithoutCode) {
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        ids.push_back(raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("B"), std::nullopt, QStringLiteral("A")));
        ids.push_back(raw.effort(at(5, 6, 7, 10, 0), QStringLiteral("C"), QStringLiteral("gg"), QStringLiteral("A")));
        ids.push_back(raw.effort(at(5, 6, 7, 20, 0), QStringLiteral("E"), std::nullopt, QStringLiteral("A")));
    }
    SurveyDb db;
    open(db);
    QString error;
    EXPECT_FALSE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), &error));
    EXPECT_EQ(error, QStringLiteral("subjective record missing at 07:00:00"));
    RawDb raw(path_);
    EXPECT_FALSE(raw.subjective(ids[0]).has_value());
    EXPECT_FALSE(raw.subjective(ids[2]).has_value());
}

TEST_P(SurveyDbTest, FillMissingCodesWithoutBChangesNothing) {
    qint64 id = 0;
    {
        RawDb raw(path_);
        raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("C"), QStringLiteral("gg"), QStringLiteral("A"));
        id = raw.effort(at(5, 6, 7, 10, 0), QStringLiteral("E"), std::nullopt, QStringLiteral("A"));
        // A B record of this computer outside the window does not count.
        raw.effort(at(5, 6, 4, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    QString error;
    EXPECT_TRUE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), &error)) << s(error);
    RawDb raw(path_);
    EXPECT_FALSE(raw.subjective(id).has_value());
}

TEST_P(SurveyDbTest, SetSubjectiveStoresTheCodeAtOnce) {
    qint64 id = 0;
    qint64 other = 0;
    {
        RawDb raw(path_);
        id = raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("R"), std::nullopt, QStringLiteral("A"));
        other = raw.effort(at(5, 6, 7, 1, 0), QStringLiteral("R"), QStringLiteral("pp"), QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    QString error;
    ASSERT_TRUE(db.set_subjective(id, std::nullopt, QStringLiteral("mg"), &error)) << s(error);
    {
        RawDb raw(path_);  // while db is still open
        EXPECT_EQ(raw.subjective(id), std::optional<QString>(QStringLiteral("mg")));
        EXPECT_EQ(raw.subjective(other), std::optional<QString>(QStringLiteral("pp")));
    }
    // A code is stored as given, never interpreted as SQL.
    const QString odd = QStringLiteral("g'); DROP TABLE effort; --");
    ASSERT_TRUE(db.set_subjective(other, QStringLiteral("pp"), odd, &error)) << s(error);
    const auto events = db.effort(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].subjective, std::optional<QString>(odd));

    error.clear();
    EXPECT_FALSE(db.set_subjective(other + 1000, std::nullopt, QStringLiteral("gg"), &error));
    EXPECT_TRUE(error.contains(QString::number(other + 1000))) << s(error);
    EXPECT_TRUE(db.is_open());

    // The failed edit left no transaction open: the next edit is stored at
    // once, for every other connection to see.
    ASSERT_TRUE(db.set_subjective(id, QStringLiteral("mg"), QStringLiteral("pp"), &error)) << s(error);
    RawDb raw(path_);
    EXPECT_EQ(raw.subjective(id), std::optional<QString>(QStringLiteral("pp")));
}

TEST_P(SurveyDbTest, SetSightingTimePersistsAcrossReopening) {
    qint64 id = 0;
    qint64 other = 0;
    {
        RawDb raw(path_);
        id = raw.sighting(at(5, 6, 10, 21, 30), QStringLiteral("P"), QStringLiteral("A"));
        other = raw.sighting(at(5, 6, 10, 25, 0), QStringLiteral("P"), QStringLiteral("A"));
    }
    const QDateTime corrected = at(5, 6, 10, 22, 5);
    {
        SurveyDb db;
        open(db);
        QString error;
        ASSERT_TRUE(db.set_sighting_time(id, at(5, 6, 10, 21, 30), corrected, &error)) << s(error);

        error.clear();
        EXPECT_FALSE(db.set_sighting_time(other + 1000, at(5, 6, 10, 25, 0), corrected, &error));
        EXPECT_TRUE(error.contains(QString::number(other + 1000))) << s(error);
        error.clear();
        EXPECT_FALSE(db.set_sighting_time(other, at(5, 6, 10, 25, 0), QDateTime(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    SurveyDb reopened;
    open(reopened);
    const auto v = reopened.sightings(at(5, 6, 10, 22, 5), at(5, 6, 10, 22, 5), QStringLiteral("A"), true);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].id, id);
    EXPECT_EQ(v[0].tm, corrected);
    RawDb raw(path_);
    EXPECT_EQ(raw.stored_time("sighting", id), QStringLiteral("2005-06-05T10:22:05"));
    EXPECT_EQ(raw.stored_time("sighting", other), QStringLiteral("2005-06-05T10:25:00"));
}

// ---------------------------------------------------------------------------
// Outside input
// ---------------------------------------------------------------------------

TEST_P(SurveyDbTest, ComputerTextNeverChangesTheSelection) {
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 0), 54.0, 10.0, QStringLiteral("A"));
        raw.effort(at(5, 6, 10, 0, 0), QStringLiteral("B"), QStringLiteral("g"), QStringLiteral("A"));
        raw.sighting(at(5, 6, 10, 0, 0), QStringLiteral("P"), QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    const QDateTime from = at(5, 6, 5, 0, 0);
    const QDateTime to = at(5, 6, 22, 0, 0);
    for (const char* typed : {"' OR '1'='1", "A' OR 1=1 --", "A'; DELETE FROM GPS; --", "%", "A\"", "?"}) {
        SCOPED_TRACE(typed);
        const QString t = QString::fromLatin1(typed);
        QString error;
        EXPECT_TRUE(db.dates(t, &error).isEmpty());
        EXPECT_TRUE(db.gps(from, to, t, &error).empty());
        EXPECT_FALSE(db.gps_at(at(5, 6, 10, 0, 0), t, &error).has_value());
        EXPECT_TRUE(db.effort(from, to, t, &error).empty());
        EXPECT_TRUE(db.sightings(from, to, t, false, &error).empty());
        EXPECT_TRUE(db.fill_missing_codes(from, to, t, &error));
        EXPECT_TRUE(error.isEmpty()) << s(error);
    }
    EXPECT_EQ(db.gps(from, to, QStringLiteral("A")).size(), 1u);
}

}  // namespace
