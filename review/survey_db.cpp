// Survey database access of the flight review tool; see survey_db.h.
#include "survey_db.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <limits>

namespace lumbrith::review {

namespace {

// ---------------------------------------------------------------------------
// Every SQL text of the tool, per dialect. Parameters are always bound ('?'
// placeholders in the order given); no text from outside is ever put into SQL.
// ---------------------------------------------------------------------------
struct SqlTexts {
    const char* driver;                      // Qt SQL driver name
    std::vector<const char*> create_schema;  // run in order, in one transaction
    const char* probe;                       // fails on a file the engine cannot read
    const char* dates;                       // (computer) -> day as "yyyy-MM-dd"
    const char* gps;                         // (from, to, computer)
    const char* gps_at;                      // (tm, computer)
    const char* effort;                      // (from, to, computer)
    const char* quorvels;                    // (from, to, computer)
    const char* sightings_porpoise;          // (from, to, computer)
    const char* sightings_all;               // (from, to, computer)
    const char* set_subjective;              // (code, id)
    const char* set_sighting_time;           // (tm, id)
};

// Stored times must keep the form "yyyy-MM-ddTHH:mm:ss" so that they compare
// in time order as text.
#define LUMBRITH_TM_CHECK                                                     \
    "CHECK (tm GLOB "                                                         \
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]')"

const SqlTexts& sql_texts(Dialect dialect)
{
    // Built once, on first use. Each query compares against trim(computer), matching the indexes,
    // with bounds that hold both ends (tm >= from and tm <= to). The tm GLOB check keeps these
    // text comparisons in time order and lets substr(tm, 1, 10) be the day. Effort rows are
    // limited to the statuses B, E, C, R and A, and rows within one second keep id order.
    static const SqlTexts sqlite{
        "QSQLITE",
        {
            "CREATE TABLE GPS ("
            " id INTEGER PRIMARY KEY,"
            " tm TEXT NOT NULL " LUMBRITH_TM_CHECK ","
            " lat REAL NOT NULL,"
            " lon REAL NOT NULL,"
            " computer TEXT NOT NULL)",
            "CREATE TABLE effort ("
            " id INTEGER PRIMARY KEY,"
            " tm TEXT NOT NULL " LUMBRITH_TM_CHECK ","
            " status TEXT,"
            " subjective TEXT,"
            " computer TEXT NOT NULL)",
            "CREATE TABLE sighting ("
            " id INTEGER PRIMARY KEY,"
            " tm TEXT NOT NULL " LUMBRITH_TM_CHECK ","
            " lat REAL,"
            " lon REAL,"
            " LT TEXT,"
            " dec_angle REAL,"
            " side TEXT,"
            " species TEXT,"
            " transect_no TEXT,"
            " computer TEXT NOT NULL)",
            // The queries select on trim(computer) and a range of tm; these
            // expression indexes serve exactly that selection.
            "CREATE INDEX GPS_computer_tm ON GPS (trim(computer), tm)",
            "CREATE INDEX effort_computer_tm ON effort (trim(computer), tm)",
            "CREATE INDEX sighting_computer_tm ON sighting (trim(computer), tm)",
        },
        "SELECT count(*) FROM sqlite_master",
        "SELECT DISTINCT substr(tm, 1, 10) FROM effort WHERE trim(computer) = ?",
        "SELECT tm, lat, lon FROM GPS"
        " WHERE tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm",
        "SELECT tm, lat, lon FROM GPS WHERE tm = ? AND trim(computer) = ? LIMIT 1",
        "SELECT id, tm, status, subjective FROM effort"
        " WHERE status IN ('B','E','C','R','A')"
        " AND tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm, id",
        "SELECT tm FROM effort"
        " WHERE status = 'C' AND tm >= ? AND tm <= ? AND trim(computer) = ?"
        " ORDER BY tm, id",
        "SELECT id, tm, lat, lon, LT, dec_angle, side, species, transect_no"
        " FROM sighting WHERE species IN ('P','ppho','PPHO','hp')"
        " AND tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm, id",
        "SELECT id, tm, lat, lon, LT, dec_angle, side, species, transect_no"
        " FROM sighting WHERE tm >= ? AND tm <= ? AND trim(computer) = ?"
        " ORDER BY tm, id",
        "UPDATE effort SET subjective = ? WHERE id = ?",
        "UPDATE sighting SET tm = ? WHERE id = ?",
    };
    // The switch's one case leads to the SQLite texts, which are returned.
    switch (dialect) {
    case Dialect::Sqlite:
        break;
    }
    return sqlite;
}

#undef LUMBRITH_TM_CHECK

// The tables and fields the tool reads; open() refuses a database lacking any.
struct TableFields {
    const char* table;
    // The columns open() looks up by name in the table's record.
    std::vector<const char*> fields;
};

const std::vector<TableFields>& required_tables()
{
    // open() matches these table names without regard to case.
    static const std::vector<TableFields> tables{
        {"GPS", {"tm", "lat", "lon", "computer"}},
        {"effort", {"id", "tm", "status", "subjective", "computer"}},
        {"sighting",
         {"id", "tm", "lat", "lon", "LT", "dec_angle", "side", "species", "transect_no",
          "computer"}},
    };
    return tables;
}

QString next_connection_name(const char* kind)
{
    // One counter serves both kinds of name, so no two connections get the same name; e.g.
    // "lumbrith-review-survey-1", then "lumbrith-review-schema-2". Qt keeps its connections by
    // name.
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("lumbrith-review-%1-%2").arg(QLatin1String(kind)).arg(++counter);
}

void set_error(QString* error, const QString& text)
{
    // A null `error` means the caller does not want the message; the failure is still shown by the
    // return value.
    if (error)
        *error = text;
}

double real_or_nan(const QVariant& v)
{
    // A NULL column becomes NaN rather than 0, so a missing position is not read as latitude 0,
    // longitude 0.
    return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}

// Removes a connection; every QSqlDatabase handle on it must be gone first.
void drop_connection(const QString& name)
{
    {
        // database() is called with open = false, so it only looks up the connection. The block
        // ends this handle before removeDatabase, because Qt warns when a connection is removed
        // while handles to it are still alive.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// ---------------------------------------------------------------------------
// Times
// ---------------------------------------------------------------------------

QString SurveyDb::time_text(const QDateTime& tm)
{
    // An invalid time gives the empty text. The fields are taken as the QDateTime holds them, with
    // no time-zone change, so a UTC value from time_from_text gives back the same text.
    if (!tm.isValid())
        return {};
    return tm.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
           + tm.time().toString(QStringLiteral("HH:mm:ss"));
}

QDateTime SurveyDb::time_from_text(const QString& text)
{
    // "yyyy-MM-ddTHH:mm:ss", read digit by digit: a day of fixes holds tens of
    // thousands of times, and a general date parser costs more than the query.
    if (text.size() != 19)
        return {};
    const QChar* c = text.constData();
    // Returns −1 on any non-digit, which the check below turns into an invalid result.
    auto number = [c](int from, int digits) {
        int v = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t d = c[i].unicode();
            if (d < u'0' || d > u'9')
                return -1;
            v = v * 10 + (d - u'0');
        }
        return v;
    };
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':')
        return {};
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), sec = number(17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0)
        return {};
    // QDate and QTime reject values that are out of range, such as month 13, day 31 of a 30-day
    // month, or hour 24.
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid())
        return {};
    // Stored times are read as UTC, so no local daylight-saving change can shift or drop them.
    return QDateTime(date, time, Qt::UTC);
}

// ---------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------

SurveyDb::SurveyDb() : connection_(next_connection_name("survey")) {}

SurveyDb::~SurveyDb() { close(); }

bool SurveyDb::is_open() const { return open_; }

void SurveyDb::close()
{
    // Closing a SurveyDb that was never opened only resets its fields.
    if (QSqlDatabase::contains(connection_))
        drop_connection(connection_);
    open_ = false;
    path_.clear();
}

bool SurveyDb::open(const QString& path, QString* error)
{
    // Any open connection is dropped first, so a failed open leaves the object closed and without
    // a path.
    close();
    const QFileInfo info(path);
    if (!info.exists()) {
        set_error(error, QStringLiteral("survey database file not found: %1").arg(path));
        return false;
    }
    if (!info.isFile()) {
        set_error(error, QStringLiteral("survey database is not a file: %1").arg(path));
        return false;
    }

    const SqlTexts& sql = sql_texts(dialect_);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(sql.driver), connection_);
        if (!db.isValid()) {
            failure = QStringLiteral("database driver %1 not available")
                          .arg(QLatin1String(sql.driver));
        } else {
            // mode=rw: the engine must never create a file when opening for review.
            QUrl uri = QUrl::fromLocalFile(info.absoluteFilePath());
            // The file path is percent-encoded inside a file URI, so that spaces or '?' in it
            // cannot be read as URI syntax.
            db.setDatabaseName(uri.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
            // Without this option SQLite would take the URI text as a plain file name.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            if (!db.open()) {
                failure = QStringLiteral("cannot open survey database %1: %2")
                              .arg(path, db.lastError().text());
            } else {
                // SQLite opens a file that is not a database without complaint and fails only on
                // its first read; the probe makes that failure show here.
                QSqlQuery probe(db);
                if (!probe.exec(QLatin1String(sql.probe))) {
                    failure = QStringLiteral("%1 is not an SQLite survey database: %2")
                                  .arg(path, probe.lastError().text());
                }
            }
            if (failure.isEmpty()) {
                const QStringList tables = db.tables(QSql::Tables);
                for (const TableFields& want : required_tables()) {
                    const QString name = QLatin1String(want.table);
                    const auto found = std::find_if(
                        tables.begin(), tables.end(), [&](const QString& t) {
                            return t.compare(name, Qt::CaseInsensitive) == 0;
                        });
                    if (found == tables.end()) {
                        failure = QStringLiteral("survey database %1 lacks table '%2'")
                                      .arg(path, name);
                        break;
                    }
                    // The record is looked up under the name as the database spells it, which may
                    // differ in case from the required name.
                    const QSqlRecord record = db.record(*found);
                    for (const char* field : want.fields) {
                        if (record.indexOf(QLatin1String(field)) < 0) {
                            failure = QStringLiteral("table '%1' of survey database %2 lacks field '%3'")
                                          .arg(name, path, QLatin1String(field));
                            break;
                        }
                    }
                    if (!failure.isEmpty())
                        break;
                }
            }
        }
    }
    if (!failure.isEmpty()) {
        // On any failure the connection is removed, so its name is free for the next open() and
        // is_open() stays false.
        drop_connection(connection_);
        set_error(error, failure);
        return false;
    }
    open_ = true;
    path_ = path;
    return true;
}

bool SurveyDb::create_schema(const QString& path, QString* error)
{
    // The call refuses any existing path, so it never changes or overwrites a file.
    if (QFileInfo::exists(path)) {
        set_error(error, QStringLiteral("cannot create survey database, file exists: %1").arg(path));
        return false;
    }
    const SqlTexts& sql = sql_texts(Dialect::Sqlite);
    const QString name = next_connection_name("schema");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(sql.driver), name);
        // Here a plain path is given, not the mode=rw URI, so SQLite creates the file.
        db.setDatabaseName(path);
        if (!db.isValid() || !db.open()) {
            failure = QStringLiteral("cannot create survey database %1: %2")
                          .arg(path, db.lastError().text());
        } else if (!db.transaction()) {
            failure = QStringLiteral("cannot create survey database %1: %2")
                          .arg(path, db.lastError().text());
        } else {
            QSqlQuery q(db);
            for (const char* statement : sql.create_schema) {
                if (!q.exec(QLatin1String(statement))) {
                    failure = QStringLiteral("cannot create survey database %1: %2")
                                  .arg(path, q.lastError().text());
                    break;
                }
            }
            // The statement is finished before the commit, so no active query holds the
            // transaction open.
            q.finish();
            if (failure.isEmpty() && !db.commit())
                failure = QStringLiteral("cannot create survey database %1: %2")
                              .arg(path, db.lastError().text());
            if (!failure.isEmpty())
                db.rollback();
        }
    }
    drop_connection(name);
    if (!failure.isEmpty()) {
        QFile::remove(path); // the file did not exist before
        set_error(error, failure);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

namespace {

// Prepares `sql` on `connection`, binds `values` in order and runs it.
bool run_query(QSqlQuery& q, const char* sql, const QVariantList& values, QString* error)
{
    // The rows are read once, in order, so Qt need not keep earlier rows.
    q.setForwardOnly(true);
    if (!q.prepare(QLatin1String(sql))) {
        set_error(error, QStringLiteral("survey database query failed: %1").arg(q.lastError().text()));
        return false;
    }
    // Values are bound in the order of the '?' placeholders, so the order of `values` must follow
    // the SQL text.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        set_error(error, QStringLiteral("survey database query failed: %1").arg(q.lastError().text()));
        return false;
    }
    return true;
}

bool window_ok(const QDateTime& from, const QDateTime& to, QString* error)
{
    if (!from.isValid() || !to.isValid()) {
        set_error(error, QStringLiteral("invalid time window"));
        return false;
    }
    return true;
}

// Reads a stored time; reports a text that is not of the stored form.
bool read_time(const QVariant& v, const char* table, QDateTime* out, QString* error)
{
    *out = SurveyDb::time_from_text(v.toString());
    if (!out->isValid()) {
        set_error(error, QStringLiteral("%1 record with time '%2' not of the form yyyy-MM-ddTHH:mm:ss")
                             .arg(QLatin1String(table), v.toString()));
        return false;
    }
    return true;
}

QString not_open_text() { return QStringLiteral("no survey database open"); }

// Runs one of the window queries (time bounds, then the computer) on an open
// connection; false with the message when the database is not open, the window
// is not valid or the query fails.
bool run_window_query(bool open, QSqlQuery& q, const char* sql, const QDateTime& from, const QDateTime& to,
                      const QString& computer, QString* error)
{
    if (!open) {
        set_error(error, not_open_text());
        return false;
    }
    if (!window_ok(from, to, error))
        return false;
    // The bounds are bound as stored-form text; both ends are included, so with a window from
    // 10:00:00 to 10:08:00 a fix at exactly 10:08:00 is returned.
    return run_query(q, sql, {SurveyDb::time_text(from), SurveyDb::time_text(to), computer}, error);
}

} // namespace

QStringList SurveyDb::dates(const QString& computer, QString* error) const
{
    if (!open_) {
        set_error(error, not_open_text());
        return {};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Only the stored computer names are trimmed by the query; the `computer` argument is compared
    // as given.
    if (!run_query(q, sql_texts(dialect_).dates, {computer}, error))
        return {};
    std::vector<QDate> days;
    while (q.next()) {
        const QString text = q.value(0).toString();
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid()) {
            set_error(error, QStringLiteral("effort record with day '%1' not of the form yyyy-MM-dd")
                                 .arg(text));
            return {};
        }
        days.push_back(day);
    }
    // DISTINCT gives the days in no set order; sorting as QDate orders them by time, and unique
    // then drops repeats.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(days.size()));
    for (const QDate& d : days)
        out << QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
    return out;
}

std::vector<Fix> SurveyDb::gps(const QDateTime& from, const QDateTime& to,
                               const QString& computer, QString* error) const
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // An empty result stands both for a failure and for a window without fixes; only the error
    // text tells the two apart.
    if (!run_window_query(open_, q, sql_texts(dialect_).gps, from, to, computer, error))
        return {};
    std::vector<Fix> fixes;
    while (q.next()) {
        Fix f;
        if (!read_time(q.value(0), "GPS", &f.tm, error))
            return {};
        // GPS lat and lon are NOT NULL in the schema made by create_schema, so they are read
        // without a NULL check.
        f.lat = q.value(1).toDouble();
        f.lon = q.value(2).toDouble();
        fixes.push_back(f);
    }
    return fixes;
}

std::optional<Fix> SurveyDb::gps_at(const QDateTime& tm, const QString& computer,
                                    QString* error) const
{
    if (!open_) {
        set_error(error, not_open_text());
        return std::nullopt;
    }
    if (!tm.isValid()) {
        set_error(error, QStringLiteral("invalid time"));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Only a fix stamped at exactly this second matches; if several do, LIMIT 1 returns one of
    // them.
    if (!run_query(q, sql_texts(dialect_).gps_at, {time_text(tm), computer}, error))
        return std::nullopt;
    // No row gives nullopt without a message, unlike a failed query, which sets one.
    if (!q.next())
        return std::nullopt;
    Fix f;
    if (!read_time(q.value(0), "GPS", &f.tm, error))
        return std::nullopt;
    f.lat = q.value(1).toDouble();
    f.lon = q.value(2).toDouble();
    return f;
}

std::vector<EffortEvent> SurveyDb::effort(const QDateTime& from, const QDateTime& to,
                                          const QString& computer, QString* error) const
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!run_window_query(open_, q, sql_texts(dialect_).effort, from, to, computer, error))
        return {};
    std::vector<EffortEvent> events;
    while (q.next()) {
        EffortEvent e;
        e.id = q.value(0).toLongLong();
        if (!read_time(q.value(1), "effort", &e.tm, error))
            return {};
        e.status = q.value(2).toString();
        // A NULL code leaves `subjective` empty, which fill_missing_codes treats as missing; an
        // empty text counts as a code.
        if (!q.value(3).isNull())
            e.subjective = q.value(3).toString();
        events.push_back(e);
    }
    return events;
}

std::vector<QDateTime> SurveyDb::quorvels(const QDateTime& from, const QDateTime& to,
                                          const QString& computer, QString* error) const
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!run_window_query(open_, q, sql_texts(dialect_).quorvels, from, to, computer, error))
        return {};
    std::vector<QDateTime> starts;
    while (q.next()) {
        QDateTime tm;
        if (!read_time(q.value(0), "effort", &tm, error))
            return {};
        starts.push_back(tm);
    }
    return starts;
}

std::vector<Sighting> SurveyDb::sightings(const QDateTime& from, const QDateTime& to,
                                          const QString& computer, bool porpoise_only,
                                          QString* error) const
{
    const SqlTexts& sql = sql_texts(dialect_);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The porpoise query keeps only the species codes 'P', 'ppho', 'PPHO' and 'hp'; the other
    // query returns every species.
    if (!run_window_query(open_, q, porpoise_only ? sql.sightings_porpoise : sql.sightings_all, from, to,
                          computer, error))
        return {};
    std::vector<Sighting> out;
    while (q.next()) {
        Sighting s;
        s.id = q.value(0).toLongLong();
        if (!read_time(q.value(1), "sighting", &s.tm, error))
            return {};
        s.lat = real_or_nan(q.value(2));
        s.lon = real_or_nan(q.value(3));
        s.LT = q.value(4).toString();
        // A NULL angle leaves dec_angle unset; the NULL text columns below become empty strings.
        if (!q.value(5).isNull())
            s.dec_angle = q.value(5).toDouble();
        s.side = q.value(6).toString();
        s.species = q.value(7).toString();
        s.transect_no = q.value(8).toString();
        out.push_back(s);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

namespace {

// Runs an UPDATE of exactly one row in its own transaction; a statement that
// touches no row (unknown id) is rolled back and reported.
bool update_one_row(const QString& connection, const char* sql, const QVariantList& values,
                    const QString& what, QString* error)
{
    // The edit runs in its own transaction, so each update is committed or undone on its own.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.transaction()) {
        set_error(error, QStringLiteral("cannot start a transaction: %1").arg(db.lastError().text()));
        return false;
    }
    QString failure;
    {
        QSqlQuery q(db);
        if (!q.prepare(QLatin1String(sql))) {
            failure = QStringLiteral("update failed: %1").arg(q.lastError().text());
        } else {
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                failure = QStringLiteral("update failed: %1").arg(q.lastError().text());
            else if (q.numRowsAffected() != 1)
                failure = QStringLiteral("no %1").arg(what);
        }
    }
    if (failure.isEmpty() && !db.commit())
        failure = QStringLiteral("update failed: %1").arg(db.lastError().text());
    if (!failure.isEmpty()) {
        // The rollback also runs after a failed commit, so no failed edit is left pending.
        db.rollback();
        set_error(error, failure);
        return false;
    }
    return true;
}

} // namespace

bool SurveyDb::set_subjective(qint64 effort_id, const QString& code, QString* error)
{
    if (!open_) {
        set_error(error, not_open_text());
        return false;
    }
    // The code is written as given, with no check against the known condition codes.
    return update_one_row(connection_, sql_texts(dialect_).set_subjective, {code, effort_id},
                          QStringLiteral("effort record with id %1").arg(effort_id), error);
}

bool SurveyDb::set_sighting_time(qint64 sighting_id, const QDateTime& tm, QString* error)
{
    if (!open_) {
        set_error(error, not_open_text());
        return false;
    }
    if (!tm.isValid()) {
        set_error(error, QStringLiteral("invalid sighting time"));
        return false;
    }
    return update_one_row(connection_, sql_texts(dialect_).set_sighting_time,
                          {time_text(tm), sighting_id},
                          QStringLiteral("sighting with id %1").arg(sighting_id), error);
}

bool SurveyDb::fill_missing_codes(const QDateTime& from, const QDateTime& to,
                                  const QString& computer, QString* error)
{
    QString failure;
    // A failure string of its own lets a failed read be caught even when the caller passes a null
    // `error`.
    const std::vector<EffortEvent> events = effort(from, to, computer, &failure);
    if (!failure.isEmpty()) {
        set_error(error, failure);
        return false;
    }
    const auto first_b = std::find_if(events.begin(), events.end(), [](const EffortEvent& e) {
        return e.status == QLatin1String("B");
    });
    // With no "B" in the window there is nothing to fill, and this counts as success.
    if (first_b == events.end())
        return true;
    if (!first_b->subjective) {
        set_error(error, QStringLiteral("subjective record missing at %1")
                             .arg(first_b->tm.time().toString(QStringLiteral("HH:mm:ss"))));
        return false;
    }
    QString code = *first_b->subjective;
    // Each event with a code becomes the code to carry forward, and each event without one gets
    // the carried code. E.g. B gm, E none, B none, C mm, E none: the first E and the second B get
    // gm, and the last E gets mm. Each write commits on its own, so a failure partway keeps the
    // earlier writes.
    for (auto it = first_b + 1; it != events.end(); ++it) {
        if (it->subjective)
            code = *it->subjective;
        else if (!set_subjective(it->id, code, error))
            return false;
    }
    return true;
}

} // namespace lumbrith::review
