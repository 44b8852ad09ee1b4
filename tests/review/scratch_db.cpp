// Test databases of both dialects; see scratch_db.h.
#include "tests/review/scratch_db.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>

#include <unistd.h>

namespace lumbrith::review::testing {

namespace {

std::atomic<int> connection_counter{0};

// Opens a connection of the test's own; PostgreSQL takes its password from
// the password file like the tool does.
QString open_connection(const QString& database, Dialect dialect) {
    const QString name = QStringLiteral("scratch-db-test-%1").arg(++connection_counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        dialect == Dialect::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (dialect == Dialect::Postgres) {
        const QUrl url(database);
        db.setHostName(url.host());
        db.setPort(url.port(-1));
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db.setDatabaseName(database);
    }
    EXPECT_TRUE(db.open()) << s(database) << ": " << s(db.lastError().text());
    return name;
}

void close_connection(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

std::string dialect_name(Dialect dialect) {
    switch (dialect) {
        case Dialect::Sqlite:
            return "sqlite";
        case Dialect::Postgres:
            return "postgres";
    }
    return "unknown";
}

QString pg_test_server_url(QString* why, bool* skip) {
    *skip = false;
    if (qEnvironmentVariable("LUMBRITH_NO_POSTGRES") == QLatin1String("1")) {
        *skip = true;
        *why = QStringLiteral("LUMBRITH_NO_POSTGRES=1: the PostgreSQL cases are skipped");
        return {};
    }
    const QString state = qEnvironmentVariable("LUMBRITH_PG_TEST_DIR");
    if (state.isEmpty()) {
        *why = QStringLiteral(
            "no PostgreSQL test server: LUMBRITH_PG_TEST_DIR is not set. Run the "
            "tests through ctest, which starts the server, or start one with "
            "tests/review/pg_test_server.sh start DIR and set LUMBRITH_PG_TEST_DIR=DIR; "
            "LUMBRITH_NO_POSTGRES=1 skips these cases");
        return {};
    }
    QFile file(QDir(state).filePath(QStringLiteral("url")));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral(
                   "no PostgreSQL test server: %1 is missing (did pg_test_server.sh start "
                   "fail? its output is in the ctest log)")
                   .arg(file.fileName());
        return {};
    }
    const QString url = QString::fromUtf8(file.readAll()).trimmed();
    if (!qEnvironmentVariableIsSet("PGPASSFILE"))
        qputenv("PGPASSFILE", QFile::encodeName(QDir(state).filePath(QStringLiteral("pgpass"))));
    return url;
}

QString with_database(const QString& url, const QString& dbname) {
    QUrl u(url);
    u.setPath(QLatin1Char('/') + dbname);
    return u.toString();
}

// ---------------------------------------------------------------------------
// ScratchDb
// ---------------------------------------------------------------------------

void ScratchDb::make() {
    if (dialect_ == Dialect::Sqlite) {
        dir_.emplace();
        ASSERT_TRUE(dir_->isValid());
        name_ = dir_->filePath(QStringLiteral("survey.sqlite"));
        return;
    }
    QString why;
    bool skip = false;
    server_url_ = pg_test_server_url(&why, &skip);
    if (skip) GTEST_SKIP() << s(why);
    ASSERT_FALSE(server_url_.isEmpty()) << s(why);

    // One database per test: the cases run in parallel processes against
    // one server.
    static std::atomic<int> counter{0};
    dbname_ = QStringLiteral("lumbrith_t_%1_%2").arg(::getpid()).arg(++counter);
    RawDb server(server_url_);
    ASSERT_TRUE(server.try_exec(QStringLiteral("CREATE DATABASE ") + dbname_))
        << "cannot make database " << s(dbname_) << " on " << s(server_url_);
    name_ = with_database(server_url_, dbname_);
}

ScratchDb::~ScratchDb() {
    if (dbname_.isEmpty()) return;
    RawDb server(server_url_);
    EXPECT_TRUE(server.try_exec(QStringLiteral("DROP DATABASE IF EXISTS ") + dbname_ + QStringLiteral(" WITH (FORCE)")))
        << "cannot drop database " << s(dbname_);
}

// ---------------------------------------------------------------------------
// RawDb
// ---------------------------------------------------------------------------

RawDb::RawDb(const QString& database) : dialect_(dialect_of(database)), name_(open_connection(database, dialect_)) {}

RawDb::~RawDb() { close_connection(name_); }

qint64 RawDb::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (values.isEmpty()) {
        // Statements without values run unprepared: PostgreSQL prepares
        // only queries and data changes, not CREATE TABLE and the like.
        EXPECT_TRUE(q.exec(sql)) << s(q.lastError().text()) << " in " << s(sql);
    } else {
        EXPECT_TRUE(q.prepare(sql)) << s(q.lastError().text()) << " in " << s(sql);
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << s(q.lastError().text()) << " in " << s(sql);
    }
    if (q.isSelect() && q.next()) return q.value(0).toLongLong();
    return 0;
}

bool RawDb::try_exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (values.isEmpty()) return q.exec(sql);
    if (!q.prepare(sql)) return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

QVariant RawDb::value(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    EXPECT_TRUE(q.prepare(sql)) << s(q.lastError().text());
    for (const QVariant& v : values) q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << s(q.lastError().text()) << " in " << s(sql);
    EXPECT_TRUE(q.next()) << "no row for " << s(sql);
    return q.value(0);
}

QStringList RawDb::column(const QString& sql, const QVariantList& values, int index) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        EXPECT_TRUE(q.prepare(sql)) << s(q.lastError().text());
        for (const QVariant& v : values) q.addBindValue(v);
        ok = q.exec();
    }
    EXPECT_TRUE(ok) << s(q.lastError().text()) << " in " << s(sql);
    QStringList out;
    while (q.next()) out << q.value(index).toString();
    return out;
}

qint64 RawDb::fix(const QDateTime& tm, double lat, double lon, const QString& computer) {
    return exec(QStringLiteral("INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, ?, ?, ?) RETURNING id"),
                {SurveyDb::time_text(tm), lat, lon, computer});
}

qint64 RawDb::effort(const QDateTime& tm, const QString& status, const std::optional<QString>& subjective,
                     const QString& computer) {
    return exec(QStringLiteral("INSERT INTO effort (tm, status, subjective, computer)"
                               " VALUES (?, ?, ?, ?) RETURNING id"),
                {SurveyDb::time_text(tm), status,
                 subjective ? QVariant(*subjective) : QVariant(QMetaType(QMetaType::QString)), computer});
}

qint64 RawDb::sighting(const QDateTime& tm, const QString& species, const QString& computer, const QVariant& dec_angle,
                       const QVariant& transect_no, const QString& lt, const QString& side, double lat, double lon) {
    return exec(QStringLiteral("INSERT INTO sighting (tm, lat, lon, LT, dec_angle, side,"
                               " species, transect_no, computer)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {SurveyDb::time_text(tm), lat, lon, lt, dec_angle, side, species, transect_no, computer});
}

std::optional<QString> RawDb::subjective(qint64 id) {
    const QVariant v = value(QStringLiteral("SELECT subjective FROM effort WHERE id = ?"), {id});
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

QString RawDb::stored_time(const char* table, qint64 id) {
    const QString tm = dialect_ == Dialect::Postgres ? QStringLiteral("to_char(tm, 'YYYY-MM-DD\"T\"HH24:MI:SS')")
                                                     : QStringLiteral("tm");
    return value(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(tm, QLatin1String(table)), {id}).toString();
}

}  // namespace lumbrith::review::testing
