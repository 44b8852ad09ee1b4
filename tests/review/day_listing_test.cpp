// Tests of the day listing and the database path rule, on real survey
// databases: SQLite files and databases on a throw-away PostgreSQL server.
#include "review/core/day_listing.h"
#include "review/core/survey_db.h"
#include "tests/review/scratch_db.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using lumbrith::review::database_display_name;
using lumbrith::review::database_path;
using lumbrith::review::day_from_text;
using lumbrith::review::day_text;
using lumbrith::review::DayListing;
using lumbrith::review::Dialect;
using lumbrith::review::is_database_url;
using lumbrith::review::list_days;
using lumbrith::review::SurveyDb;
using lumbrith::review::testing::dialect_name;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::review::testing::ScratchDb;
using Outcome = DayListing::Outcome;

const char* name(Outcome o) {
    switch (o) {
        case Outcome::Days:
            return "Days";
        case Outcome::NoFlights:
            return "NoFlights";
        case Outcome::Error:
            return "Error";
    }
    return "?";
}

QDateTime at(int day, int month, int year, int h, int m, int sec) {
    return QDateTime(QDate(year, month, day), QTime(h, m, sec), Qt::UTC);
}

// Every listing case runs on a survey database of each engine: an SQLite
// file and a database on the throw-away PostgreSQL server.
class DayListingTest : public lumbrith::review::testing::SchemaTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SchemaTest::SetUp());
        if (IsSkipped()) return;
        // Computer " ABC " (stored with blanks) on three days, inserted out of
        // date order, several records on one day; computer "XYZ" on another day.
        struct EffortRow {
            QDateTime tm;
            const char* status;
            const char* computer;
        };
        const EffortRow rows[] = {
            {at(12, 6, 2005, 9, 0, 0), "B", " ABC "},  {at(5, 6, 2005, 8, 0, 0), "B", " ABC "},
            {at(5, 6, 2005, 8, 30, 0), "C", " ABC "},  {at(5, 6, 2005, 11, 0, 0), "E", " ABC "},
            {at(28, 5, 2005, 23, 59, 59), "E", "ABC"}, {at(1, 7, 2005, 10, 0, 0), "B", "XYZ"},
            {at(3, 1, 2006, 10, 0, 0), "X", "SOLO"},
        };
        RawDb raw(path_);
        for (const EffortRow& row : rows)
            raw.effort(row.tm, QString::fromUtf8(row.status), QStringLiteral("gg"), QString::fromUtf8(row.computer));
    }
};

std::string param_name(const ::testing::TestParamInfo<Dialect>& info) { return dialect_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Sqlite, DayListingTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, DayListingTest, ::testing::Values(Dialect::Postgres), param_name);

TEST_P(DayListingTest, ListsTheComputersDaysAscending) {
    struct Case {
        const char* computer;
        QStringList days;
    };
    const std::vector<Case> cases{
        {"ABC", {"28/05/2005", "05/06/2005", "12/06/2005"}},
        {"XYZ", {"01/07/2005"}},
        // a day with only a record of another status is listed too
        {"SOLO", {"03/01/2006"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        const DayListing got = list_days(path_, QString::fromUtf8(c.computer));
        EXPECT_EQ(got.outcome, Outcome::Days) << name(got.outcome) << ": " << s(got.message);
        EXPECT_EQ(got.days, c.days) << s(got.days.join(QLatin1Char(' ')));
        EXPECT_TRUE(got.message.isEmpty()) << s(got.message);
        EXPECT_FALSE(got.end_program);
    }
}

// The computer is used exactly as typed; the message names it so.
TEST_P(DayListingTest, NoFlightsNamesTheComputerAsTyped) {
    struct Case {
        const char* computer;
        const char* message;
    };
    const std::vector<Case> cases{
        {" ABC", "no flights from computer  ABC imported"},
        {"ABC ", "no flights from computer ABC  imported"},
        {" ABC ", "no flights from computer  ABC  imported"},
        {"QQQ", "no flights from computer QQQ imported"},
        {"", "no flights from computer  imported"},
        {"' OR '1'='1", "no flights from computer ' OR '1'='1 imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        const DayListing got = list_days(path_, QString::fromUtf8(c.computer));
        EXPECT_EQ(got.outcome, Outcome::NoFlights) << name(got.outcome) << ": " << s(got.message);
        EXPECT_EQ(got.message, QString::fromUtf8(c.message));
        EXPECT_TRUE(got.end_program);
        EXPECT_TRUE(got.days.isEmpty());
    }
}

// A database that cannot be used is reported, naming it, and the program goes on.
TEST(DayListing, UnusableDatabaseIsAnErrorNamingIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("no survey.sqlite"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("this is not a database, just some text that is long enough\n"), 0);
    }
    const QString folder = dir.path() + QLatin1Char('/');  // txtDatabase left empty
    // A server that does not answer (nothing listens on port 1).
    const QString server = QStringLiteral("postgresql://ann@127.0.0.1:1/survey");

    for (const QString& path : {missing, text, folder, server}) {
        SCOPED_TRACE(s(path));
        const DayListing got = list_days(path, QStringLiteral("ABC"));
        EXPECT_EQ(got.outcome, Outcome::Error) << name(got.outcome);
        EXPECT_TRUE(got.message.contains(path)) << s(got.message);
        EXPECT_FALSE(got.end_program);
        EXPECT_TRUE(got.days.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(missing)) << "listing must not create a database";
}

// A URL that carries a password is refused before any server is asked; the
// message points to the password file and never shows the password.
TEST(DayListing, DatabaseUrlWithPasswordIsRefusedWithoutShowingIt) {
    const QString url =
        QStringLiteral("postgresql://ann:s3cret@db.example.org:5432/survey?password=t0p&sslmode=require");
    const DayListing got = list_days(url, QStringLiteral("ABC"));
    EXPECT_EQ(got.outcome, Outcome::Error) << name(got.outcome);
    EXPECT_FALSE(got.end_program);
    EXPECT_TRUE(got.message.contains(QLatin1String("ann@db.example.org:5432/survey"))) << s(got.message);
    EXPECT_TRUE(got.message.contains(QLatin1String("~/.pgpass"))) << s(got.message);
    EXPECT_FALSE(got.message.contains(QLatin1String("s3cret"))) << s(got.message);
    EXPECT_FALSE(got.message.contains(QLatin1String("t0p"))) << s(got.message);
}

TEST(DatabasePath, FolderFollowedByFileNameWithNothingInserted) {
    struct Case {
        const char* path_field;
        const char* database_field;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"/srv/survey/", "survey.sqlite", "/srv/survey/survey.sqlite"},
        {"/srv/survey", "survey.sqlite", "/srv/surveysurvey.sqlite"},  // no separator added
        {"C:\\survey\\", "flights.mdb", "C:\\survey\\flights.mdb"},
        {"", "survey.sqlite", "survey.sqlite"},
        {"/srv/survey/", "", "/srv/survey/"},
        {"/my data/ ", " b.sqlite", "/my data/  b.sqlite"},  // blanks kept
        {"/srv/", "sub/survey.sqlite", "/srv/sub/survey.sqlite"},
        {"/srv/", "postgresql_copy.sqlite", "/srv/postgresql_copy.sqlite"},
        {"/srv/", "postgresql:/x", "/srv/postgresql:/x"},
        {"/srv/", " postgresql://h/db", "/srv/ postgresql://h/db"},  // not at the start
        // a database URL names the database by itself
        {"/srv/", "postgresql://ann@db.example.org:5432/survey", "postgresql://ann@db.example.org:5432/survey"},
        {"/srv/", "PostgreSQL://db/survey", "PostgreSQL://db/survey"},
        {"/srv/", "postgres://db/survey", "postgres://db/survey"},
        {"", "postgresql://", "postgresql://"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(database_path(QString::fromUtf8(c.path_field), QString::fromUtf8(c.database_field)),
                  QString::fromUtf8(c.expected))
            << "[" << c.path_field << "] + [" << c.database_field << "]";
    }
}

TEST(DatabasePath, RecognisesDatabaseUrls) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"postgresql://db/survey", true}, {"POSTGRESQL://db", true},
        {"postgres://db", true},          {"postgresql:/db", false},
        {"postgresq://db", false},        {"survey.sqlite", false},
        {" postgresql://db", false},      {"", false},
        {"/srv/postgresql://db", false},  {"sqlite://db", false},
    };
    for (const auto& [field, url] : cases) EXPECT_EQ(is_database_url(QString::fromUtf8(field)), url) << field;
}

TEST(DatabasePath, DisplayNameDropsPasswords) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/srv/survey/survey.sqlite", "/srv/survey/survey.sqlite"},
        {"postgresql://ann@db.example.org/survey", "postgresql://ann@db.example.org/survey"},
        {"postgresql://ann:s3cret@db.example.org:5432/survey", "postgresql://ann@db.example.org:5432/survey"},
        {"postgresql://db/survey?sslmode=require&password=s3cret", "postgresql://db/survey?sslmode=require"},
        {"postgres://ann:s3cret@db/survey?PASSWORD=x", "postgres://ann@db/survey"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(database_display_name(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(DayText, ConvertsBetweenDatesAndDayTexts) {
    struct Case {
        const char* text;
        QDate date;  // invalid: not a day text
    };
    const std::vector<Case> cases{
        {"5/6/2005", QDate(2005, 6, 5)},
        {"05/06/2005", QDate(2005, 6, 5)},
        {"12/6/2005", QDate(2005, 6, 12)},
        {"31/12/1999", QDate(1999, 12, 31)},
        {"29/2/2004", QDate(2004, 2, 29)},
        {"29/2/2005", QDate()},
        {"6/13/2005", QDate()},
        {"5/6/05", QDate()},
        {"5-6-2005", QDate()},
        {"5/6/2005/1", QDate()},
        {" 5/6/2005", QDate()},
        {"", QDate()},
        {"005/6/2005", QDate()},
        {"a/6/2005", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(day_from_text(QString::fromUtf8(c.text)), c.date) << c.text;

    EXPECT_EQ(day_text(QDate(2005, 6, 5)), QStringLiteral("05/06/2005"));
    EXPECT_EQ(day_text(QDate(2005, 12, 31)), QStringLiteral("31/12/2005"));
    EXPECT_EQ(day_from_text(day_text(QDate(2006, 1, 3))), QDate(2006, 1, 3));
}

}  // namespace
