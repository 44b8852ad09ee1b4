// Test databases of both dialects for the review tool's database tests: a
// fresh, empty survey database made for one test (an SQLite file in a
// temporary folder, or a new database on the throw-away PostgreSQL server),
// and a connection of the test's own that seeds rows and reads stored values
// back independently of SurveyDb.
//
// The PostgreSQL server is started by CTest before the tests that need it
// (tests/review/pg_test_server.sh); its folder of state files is named by the
// environment variable LUMBRITH_PG_TEST_DIR and its password reaches the
// client through the password file PGPASSFILE, never through a URL.
#pragma once

#include "review/core/survey_db.h"

#include "tests/support/qt_text.h"

#include <gtest/gtest.h>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>
#include <ostream>
#include <string>

namespace lumbrith::review {

// Shows a dialect by name in test output and test names.
inline void PrintTo(Dialect dialect, std::ostream* os) {
    *os << (dialect == Dialect::Postgres ? "postgres" : "sqlite");
}

}  // namespace lumbrith::review

namespace lumbrith::review::testing {

using ::lumbrith::testing::s;

// The name of a dialect, for test names: "sqlite", "postgres".
std::string dialect_name(Dialect dialect);

// The test server's URL (its maintenance database, no password), or empty
// with the reason in `why`; `skip` is set when LUMBRITH_NO_POSTGRES=1 asks to
// skip the PostgreSQL cases. Sets PGPASSFILE to the server's password file
// when the environment names none.
QString pg_test_server_url(QString* why, bool* skip);

// The same URL with its database replaced by `dbname`.
QString with_database(const QString& url, const QString& dbname);

// A text of a table of cases as a stored value: nullptr is Null.
inline std::optional<QString> optional_text(const char* text) {
    return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
}

// A fresh, empty database for one test; removed with the object.
class ScratchDb {
public:
    explicit ScratchDb(Dialect dialect) : dialect_(dialect) {}
    ~ScratchDb();
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;

    // Makes the database: a file name in a new temporary folder (the file
    // itself is not created) or a new database on the test server. Records a
    // fatal failure, or skips the test (LUMBRITH_NO_POSTGRES=1), when the
    // server is not there: call it from SetUp.
    void make();

    // The name SurveyDb takes: the file path or the URL.
    QString name() const { return name_; }
    Dialect dialect() const { return dialect_; }
    // The temporary folder of an SQLite database.
    QString folder() const { return dir_ ? dir_->path() : QString(); }

private:
    Dialect dialect_;
    QString name_;
    std::optional<QTemporaryDir> dir_;
    QString server_url_;  // PostgreSQL: the maintenance database
    QString dbname_;      // PostgreSQL: the database made for the test
};

// A test run once per dialect on a fresh survey database made by
// create_schema: the scratch database, its name, and opening it for review.
class SchemaTest : public ::testing::TestWithParam<Dialect> {
protected:
    SchemaTest() : scratch_(GetParam()) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(scratch_.make());
        if (IsSkipped()) return;
        path_ = scratch_.name();
        QString error;
        ASSERT_TRUE(SurveyDb::create_schema(path_, &error)) << s(error);
    }

    void open(SurveyDb& db) {
        QString error;
        ASSERT_TRUE(db.open(path_, &error)) << s(error);
    }

    ScratchDb scratch_;
    QString path_;  // the database's name: a file path or a URL
};

// The test's own connection to a survey database named as SurveyDb names it.
class RawDb {
public:
    explicit RawDb(const QString& database);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    Dialect dialect() const { return dialect_; }

    // Runs a statement with bound values; returns the first column of its
    // first row (the new id of an INSERT ... RETURNING id), else 0.
    qint64 exec(const QString& sql, const QVariantList& values = {});
    // Like exec(), but reports whether the statement succeeded.
    bool try_exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row.
    QVariant value(const QString& sql, const QVariantList& values);
    // Column `index` of every row, as text.
    QStringList column(const QString& sql, const QVariantList& values = {}, int index = 0);

    qint64 fix(const QDateTime& tm, double lat, double lon, const QString& computer);
    qint64 effort(const QDateTime& tm, const QString& status, const std::optional<QString>& subjective,
                  const QString& computer);
    qint64 sighting(const QDateTime& tm, const QString& species, const QString& computer,
                    const QVariant& dec_angle = 12.5, const QVariant& transect_no = 7,
                    const QString& lt = QStringLiteral("L"), const QString& side = QStringLiteral("R"),
                    double lat = 54.5, double lon = 10.25);

    std::optional<QString> subjective(qint64 id);
    // The stored time of a row of `table` ("GPS", "effort", "sighting") in
    // the form "yyyy-MM-ddTHH:mm:ss", read without SurveyDb.
    QString stored_time(const char* table, qint64 id);

private:
    Dialect dialect_;
    QString name_;
};

}  // namespace lumbrith::review::testing
