// Survey database access of the flight review tool; see survey_db.h.
#include "review/core/survey_db.h"

#include "common/core/error_out.h"
#include "review/core/db_connection.h"
#include "review/core/survey_schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace lumbrith::review {

bool is_database_url(const QString& database_field) {
    return database_field.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           database_field.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString database_path(const QString& path_field, const QString& database_field) {
    if (is_database_url(database_field)) return database_field;
    return path_field + database_field;
}

QString database_display_name(const QString& database) {
    if (!is_database_url(database)) return database;
    QUrl url(database, QUrl::TolerantMode);
    if (!url.isValid()) {
        // Nothing of an unreadable URL can be shown safely but its scheme.
        return database.left(database.indexOf(QLatin1String("://")) + 3) + QStringLiteral("(unreadable URL)");
    }
    url.setPassword(QString());
    if (url.hasQuery()) {
        QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        for (const auto& item : items) {
            if (item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                query.removeAllQueryItems(item.first);
        }
        url.setQuery(query);
    }
    return url.toString(QUrl::RemovePassword);
}

namespace {

// ---------------------------------------------------------------------------
// Every SQL text of the tool, per dialect. Parameters are always bound ('?'
// placeholders in the order given); no text from outside is ever put into SQL.
// ---------------------------------------------------------------------------
struct SqlTexts {
    const char* driver;          // Qt SQL driver name
    const char* driver_package;  // the Debian package that holds the driver
    // The SQL type of each FieldType (survey_schema.h), and the check a
    // stored time must pass (empty: none); create_table() makes the tables
    // of them.
    const char* key_type;
    const char* time_type;
    const char* real_type;
    const char* text_type;
    const char* time_check;
    std::vector<const char*> create_indexes;  // run in order, after the tables
    const char* probe;                        // fails on a file the engine cannot read
    const char* table_fields;                 // (table) -> its field names; no row: no such table
    // How the engine resolves the unquoted table and field names of these
    // texts: SQLite ignores letter case, PostgreSQL folds them to lower case.
    bool folds_names_to_lower;
    const char* dates;               // (computer) -> day as "yyyy-MM-dd"
    const char* gps;                 // (from, to, computer)
    const char* gps_at;              // (tm, computer)
    const char* effort;              // (from, to, computer)
    const char* quorvels;            // (from, to, computer)
    const char* sightings_porpoise;  // (from, to, computer)
    const char* sightings_all;       // (from, to, computer)
    const char* set_subjective;      // (code, id)
    const char* set_sighting_time;   // (tm, id)
};

// Stored times must keep the form "yyyy-MM-ddTHH:mm:ss" so that they compare
// in time order as text.
#define LUMBRITH_TM_CHECK \
    "CHECK (tm GLOB "     \
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]')"

const SqlTexts& sql_texts(Dialect dialect) {
    static const SqlTexts sqlite{
        "QSQLITE",
        "libqt6sql6-sqlite",
        "INTEGER PRIMARY KEY",
        "TEXT",
        "REAL",
        "TEXT",
        LUMBRITH_TM_CHECK,
        {
            // The queries select on trim(computer) and a range of tm; these
            // expression indexes serve exactly that selection.
            "CREATE INDEX GPS_computer_tm ON GPS (trim(computer), tm)",
            "CREATE INDEX effort_computer_tm ON effort (trim(computer), tm)",
            "CREATE INDEX sighting_computer_tm ON sighting (trim(computer), tm)",
        },
        "SELECT count(*) FROM sqlite_master",
        "SELECT name FROM pragma_table_info(?)",
        false,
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
    // PostgreSQL: tm is a timestamp(0) without time zone. Times go to the
    // server as bound text "yyyy-MM-ddTHH:mm:ss" (ISO 8601, read the same
    // whatever the session's DateStyle) and come back through to_char in the
    // same form, so the reading code is the same for both engines. The
    // timestamp column itself stays in every comparison and ORDER BY, so the
    // indexes serve the selection and the order.
#define LUMBRITH_PG_TM "to_char(tm, 'YYYY-MM-DD\"T\"HH24:MI:SS')"
    static const SqlTexts postgres{
        "QPSQL",
        "libqt6sql6-psql",
        "bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY",
        "timestamp(0) without time zone",
        "double precision",
        "text",
        "",
        {
            // The selection of trim(computer) and a range of tm, in tm order
            // with ties by id, is one index range scan without a sort.
            "CREATE INDEX GPS_computer_tm ON GPS (trim(computer), tm, id)",
            "CREATE INDEX effort_computer_tm ON effort (trim(computer), tm, id)",
            "CREATE INDEX sighting_computer_tm ON sighting (trim(computer), tm, id)",
        },
        "SELECT 1",
        // The table the queries' unquoted name resolves to through the
        // session's search_path (pg_table_is_visible), and its live fields.
        "SELECT a.attname FROM pg_catalog.pg_class c"
        " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid"
        " WHERE c.relname = ? AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"
        " AND pg_catalog.pg_table_is_visible(c.oid)"
        " AND a.attnum > 0 AND NOT a.attisdropped",
        true,
        "SELECT DISTINCT to_char(tm, 'YYYY-MM-DD') FROM effort WHERE trim(computer) = ?",
        "SELECT " LUMBRITH_PG_TM
        ", lat, lon FROM GPS"
        " WHERE tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm",
        "SELECT " LUMBRITH_PG_TM ", lat, lon FROM GPS WHERE tm = ? AND trim(computer) = ? LIMIT 1",
        "SELECT id, " LUMBRITH_PG_TM
        ", status, subjective FROM effort"
        " WHERE status IN ('B','E','C','R','A')"
        " AND tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm, id",
        "SELECT " LUMBRITH_PG_TM
        " FROM effort"
        " WHERE status = 'C' AND tm >= ? AND tm <= ? AND trim(computer) = ?"
        " ORDER BY tm, id",
        "SELECT id, " LUMBRITH_PG_TM
        ", lat, lon, LT, dec_angle, side, species, transect_no"
        " FROM sighting WHERE species IN ('P','ppho','PPHO','hp')"
        " AND tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm, id",
        "SELECT id, " LUMBRITH_PG_TM
        ", lat, lon, LT, dec_angle, side, species, transect_no"
        " FROM sighting WHERE tm >= ? AND tm <= ? AND trim(computer) = ?"
        " ORDER BY tm, id",
        "UPDATE effort SET subjective = ? WHERE id = ?",
        "UPDATE sighting SET tm = ? WHERE id = ?",
    };
#undef LUMBRITH_PG_TM
    switch (dialect) {
        case Dialect::Sqlite:
            break;
        case Dialect::Postgres:
            return postgres;
    }
    return sqlite;
}

#undef LUMBRITH_TM_CHECK

const char* sql_type(const SqlTexts& sql, FieldType type) {
    switch (type) {
        case FieldType::Key:
            return sql.key_type;
        case FieldType::Time:
            return sql.time_type;
        case FieldType::Real:
            return sql.real_type;
        case FieldType::Text:
            break;
    }
    return sql.text_type;
}

// The CREATE TABLE statement of `table`: its fields in order, each with its
// type, NOT NULL where the field must hold a value, and the stored-time check.
QString create_table(const SqlTexts& sql, const SurveyTable& table) {
    QStringList fields;
    for (const SurveyField& f : table.fields) {
        QString field = QStringLiteral(" %1 %2").arg(QLatin1String(f.name), QLatin1String(sql_type(sql, f.type)));
        if (f.not_null) field += QStringLiteral(" NOT NULL");
        if (f.type == FieldType::Time && *sql.time_check) field += QLatin1Char(' ') + QLatin1String(sql.time_check);
        fields << field;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), fields.join(QLatin1Char(',')));
}

double real_or_nan(const QVariant& v) { return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble(); }

}  // namespace

// ---------------------------------------------------------------------------
// Times
// ---------------------------------------------------------------------------

QString SurveyDb::time_text(const QDateTime& tm) { return time_text(tm, TimeForm::IsoT); }

QDateTime SurveyDb::time_from_text(const QString& text) { return time_from_text(text, TimeForm::IsoT); }

namespace {

QChar separator_of(TimeForm form) { return form == TimeForm::Blank ? QLatin1Char(' ') : QLatin1Char('T'); }

}  // namespace

QString SurveyDb::time_text(const QDateTime& tm, TimeForm form) {
    if (!tm.isValid()) return {};
    return tm.date().toString(QStringLiteral("yyyy-MM-dd")) + separator_of(form) +
           tm.time().toString(QStringLiteral("HH:mm:ss"));
}

QDateTime SurveyDb::time_from_text(const QString& text, TimeForm form) {
    // "yyyy-MM-ddTHH:mm:ss", read digit by digit: a day of fixes holds tens of
    // thousands of times, and a general date parser costs more than the query.
    if (text.size() != 19) return {};
    const QChar* c = text.constData();
    auto number = [c](int from, int digits) {
        int v = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t d = c[i].unicode();
            if (d < u'0' || d > u'9') return -1;
            v = v * 10 + (d - u'0');
        }
        return v;
    };
    if (c[4] != u'-' || c[7] != u'-' || c[10] != separator_of(form) || c[13] != u':' || c[16] != u':') return {};
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), sec = number(17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0) return {};
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

// ---------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------

Dialect dialect_of(const QString& database) { return is_database_url(database) ? Dialect::Postgres : Dialect::Sqlite; }

namespace {

// Where a PostgreSQL survey database is, read from its connection URL.
struct ServerAddress {
    QString host;     // empty: the client's default (PGHOST, else the local socket)
    int port = -1;    // -1: the client's default
    QString user;     // empty: the client's default
    QString dbname;   // empty: the client's default (the user name)
    QString options;  // connect options for QPSQL, "key='value';..."
};

// A connect option value quoted for the PostgreSQL client: in single quotes,
// with a backslash before every quote and backslash.
QString quoted_option(QString value) {
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

bool is_option_name(const QString& key) {
    if (key.isEmpty()) return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
    });
}

// Reads "postgresql://user@host:port/dbname?key=value&..." into `out`. A URL
// that carries a password is refused: passwords belong in the client's
// password file, never in review.ini. Messages show the URL without password.
bool read_database_url(const QString& database, ServerAddress* out, QString* failure) {
    const QString shown = database_display_name(database);
    const QUrl url(database, QUrl::TolerantMode);
    const QString usage = QStringLiteral("postgresql://user@host:port/dbname");
    if (!url.isValid()) {
        // QUrl's own error text quotes the whole URL, password and all.
        *failure = QStringLiteral("survey database URL %1 cannot be read; expected %2").arg(shown, usage);
        return false;
    }
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    const bool password_item = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
    });
    if (!url.password().isEmpty() || password_item) {
        *failure = QStringLiteral(
                       "survey database %1: the URL carries a password. Leave it out of "
                       "the URL and keep it in the PostgreSQL password file "
                       "(~/.pgpass, or the file PGPASSFILE names)")
                       .arg(shown);
        return false;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) {
        *failure = QStringLiteral("survey database URL %1 cannot be read; expected %2").arg(shown, usage);
        return false;
    }
    out->host = url.host(QUrl::FullyDecoded);
    out->port = url.port(-1);
    out->user = url.userName(QUrl::FullyDecoded);
    out->dbname = path.mid(1);

    QStringList options;
    bool has_timeout = false;
    bool has_application = false;
    for (const auto& [key, value] : items) {
        if (!is_option_name(key)) {
            *failure = QStringLiteral("survey database %1: '%2' is not a PostgreSQL connect option").arg(shown, key);
            return false;
        }
        // QPSQL turns every ';' of the options into a blank, which would
        // change the value silently.
        if (value.contains(QLatin1Char(';'))) {
            *failure = QStringLiteral("survey database %1: connect option '%2' must not contain ';'").arg(shown, key);
            return false;
        }
        has_timeout = has_timeout || key == QLatin1String("connect_timeout");
        has_application = has_application || key == QLatin1String("application_name");
        options << key + QLatin1Char('=') + quoted_option(value);
    }
    // A server that does not answer must not hang the window for minutes.
    if (!has_timeout) options << QStringLiteral("connect_timeout=10");
    if (!has_application) options << QStringLiteral("application_name=lumbrith-review");
    out->options = options.join(QLatin1Char(';'));
    return true;
}

// Adds `connection` for `database` in its dialect and opens it; an
// SQLite file is opened read-write by its absolute path and never created
// (create_schema makes the empty file itself first). On failure the
// connection is removed and `failure` names the database.
bool connect_database(Dialect dialect, const QString& database, DbConnection& connection, QString* failure) {
    const SqlTexts& sql = sql_texts(dialect);
    const QString shown = database_display_name(database);
    ServerAddress server;
    if (dialect == Dialect::Postgres && !read_database_url(database, &server, failure)) return false;
    {
        QSqlDatabase db = connection.add(QLatin1String(sql.driver));
        if (!db.isValid()) {
            *failure = QStringLiteral(
                           "cannot open survey database %1: Qt SQL driver %2 not available "
                           "(Debian package %3)")
                           .arg(shown, QLatin1String(sql.driver), QLatin1String(sql.driver_package));
        } else {
            if (dialect == Dialect::Postgres) {
                db.setHostName(server.host);
                db.setPort(server.port);
                db.setUserName(server.user);
                db.setDatabaseName(server.dbname);
                db.setConnectOptions(server.options);
            } else {
                // mode=rw: the engine must never create a file. The name is
                // always a file path here, never a URI or ":memory:".
                const QUrl uri = QUrl::fromLocalFile(QFileInfo(database).absoluteFilePath());
                db.setDatabaseName(uri.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            }
            if (!db.open()) {
                *failure = QStringLiteral("cannot open survey database %1: %2").arg(shown, db.lastError().text());
            } else {
                QSqlQuery probe(db);
                if (!probe.exec(QLatin1String(sql.probe))) {
                    *failure =
                        dialect == Dialect::Sqlite
                            ? QStringLiteral("%1 is not an SQLite survey database: %2")
                                  .arg(shown, probe.lastError().text())
                            : QStringLiteral("cannot read survey database %1: %2").arg(shown, probe.lastError().text());
                }
            }
        }
    }
    if (!failure->isEmpty()) {
        connection.drop();
        return false;
    }
    return true;
}

// The fields of `table` as the engine resolves the queries' unquoted name;
// empty when there is no such table.
bool table_fields(const QSqlDatabase& db, const SqlTexts& sql, const QString& table, QStringList* fields,
                  QString* failure) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString lookup = sql.folds_names_to_lower ? table.toLower() : table;
    if (!q.prepare(QLatin1String(sql.table_fields))) {
        *failure = q.lastError().text();
        return false;
    }
    q.addBindValue(lookup);
    if (!q.exec()) {
        *failure = q.lastError().text();
        return false;
    }
    fields->clear();
    while (q.next()) *fields << q.value(0).toString();
    return true;
}

// Empty when the database holds every table and field the tool reads, else
// the message naming the first one missing.
QString missing_table_or_field(const QSqlDatabase& db, const SqlTexts& sql, const QString& shown) {
    for (const SurveyTable& want : survey_tables()) {
        const QString name = QLatin1String(want.name);
        QStringList fields;
        QString failure;
        if (!table_fields(db, sql, name, &fields, &failure))
            return QStringLiteral("cannot read the tables of survey database %1: %2").arg(shown, failure);
        if (fields.isEmpty()) return QStringLiteral("survey database %1 lacks table '%2'").arg(shown, name);
        for (const SurveyField& field : want.fields) {
            if (!field.read) continue;
            const QString f = QLatin1String(field.name);
            const bool found = sql.folds_names_to_lower ? fields.contains(f.toLower(), Qt::CaseSensitive)
                                                        : fields.contains(f, Qt::CaseInsensitive);
            if (!found) return QStringLiteral("table '%1' of survey database %2 lacks field '%3'").arg(name, shown, f);
        }
    }
    return {};
}

// The tables whose times the tool reads: all three, in the order of
// survey_tables(), which is that of SurveyDb::forms_.
const char* time_table(int index) { return survey_tables()[static_cast<std::size_t>(index)].name; }

int time_table_index(const QString& table) {
    for (int i = 0; i < 3; ++i) {
        if (table.compare(QLatin1String(time_table(i)), Qt::CaseInsensitive) == 0) return i;
    }
    return 0;
}

// The form of one stored time, or nullopt for any other text.
std::optional<TimeForm> form_of(const QString& stored) {
    for (const TimeForm form : {TimeForm::IsoT, TimeForm::Blank}) {
        if (SurveyDb::time_from_text(stored, form).isValid()) return form;
    }
    return std::nullopt;
}

// The form of the stored times of each table, from its first and its last
// stored time (by rowid, when the table has one): a table filled by one tool
// and then another shows both. A table without rows takes the tool's form.
// Empty when every table's form is known, else the message naming the table,
// the field and the value.
QString detect_time_forms(const QSqlDatabase& db, const QString& shown, TimeForm* forms) {
    for (int i = 0; i < 3; ++i) {
        forms[i] = TimeForm::IsoT;
        const QString table = QLatin1String(time_table(i));
        QStringList samples;
        // The table name is one of the tool's own, never text from outside.
        for (const QString& sql :
             {QStringLiteral("SELECT tm FROM %1 WHERE tm IS NOT NULL LIMIT 1"),
              QStringLiteral("SELECT tm FROM %1 WHERE tm IS NOT NULL ORDER BY rowid DESC LIMIT 1")}) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(sql.arg(table))) {
                if (samples.isEmpty())
                    return QStringLiteral("cannot read table '%1' of survey database %2: %3")
                        .arg(table, shown, q.lastError().text());
                continue;  // a table without rowid: the first time stands for all
            }
            if (q.next()) samples << q.value(0).toString();
        }
        if (samples.isEmpty()) continue;
        std::optional<TimeForm> found;
        for (const QString& sample : samples) {
            const std::optional<TimeForm> form = form_of(sample);
            if (!form)
                return QStringLiteral(
                           "survey database %1: table '%2', field 'tm' holds a time of an "
                           "unknown form, for example '%3'; times must be written "
                           "yyyy-MM-ddTHH:mm:ss or yyyy-MM-dd HH:mm:ss")
                    .arg(shown, table, sample);
            if (found && *found != *form)
                return QStringLiteral(
                           "survey database %1: table '%2', field 'tm' holds times of two "
                           "forms, for example '%3' and '%4'; all must be written one way")
                    .arg(shown, table, samples.front(), sample);
            found = form;
        }
        forms[i] = *found;
    }
    return {};
}

// Refuses an SQLite name that is not a path of a new file, and creates that
// file, empty and exclusively: a name that exists in any way (a dangling
// symbolic link too) is never opened, let alone removed later.
bool create_new_sqlite_file(const QString& database, QString* failure) {
    const QString prefix = QStringLiteral("cannot create survey database");
    if (database.isEmpty()) {
        *failure = QStringLiteral("%1: no file name given").arg(prefix);
        return false;
    }
    if (database == QLatin1String(":memory:") || database.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        *failure = QStringLiteral(
                       "%1 %2: give the path of a new file, not an in-memory database "
                       "or an SQLite URI")
                       .arg(prefix, database);
        return false;
    }
    if (database.endsWith(QLatin1Char('/')) || database.endsWith(QLatin1Char('\\'))) {
        *failure = QStringLiteral("%1 %2: the name ends in a path separator; give the path of a new file")
                       .arg(prefix, database);
        return false;
    }
    const QFileInfo info(database);
    if (info.isSymLink()) {
        *failure = QStringLiteral("%1 %2: a symbolic link of that name exists").arg(prefix, database);
        return false;
    }
    if (info.isDir()) {
        *failure = QStringLiteral("%1 %2: that is a folder; give the path of a new file").arg(prefix, database);
        return false;
    }
    if (info.exists()) {
        *failure = QStringLiteral("cannot create survey database, file exists: %1").arg(database);
        return false;
    }
    QFile file(database);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *failure = QStringLiteral("%1 %2 in folder %3: %4")
                       .arg(prefix, database, QDir::toNativeSeparators(info.absolutePath()), file.errorString());
        return false;
    }
    file.close();
    return true;
}

}  // namespace

SurveyDb::SurveyDb() : connection_("survey") {}

SurveyDb::~SurveyDb() { close(); }

bool SurveyDb::is_open() const { return open_; }

void SurveyDb::close() {
    connection_.drop();
    open_ = false;
    path_.clear();
}

bool SurveyDb::open(const QString& database, QString* error) {
    close();
    const Dialect dialect = dialect_of(database);
    if (dialect == Dialect::Sqlite) {
        const QFileInfo info(database);
        if (!info.exists()) {
            set_error(error, QStringLiteral("survey database file not found: %1").arg(database));
            return false;
        }
        if (!info.isFile()) {
            set_error(error, QStringLiteral("survey database is not a file: %1").arg(database));
            return false;
        }
    }

    QString failure;
    if (!connect_database(dialect, database, connection_, &failure)) {
        set_error(error, failure);
        return false;
    }
    failure = missing_table_or_field(connection_.database(), sql_texts(dialect), database_display_name(database));
    TimeForm forms[3] = {TimeForm::IsoT, TimeForm::IsoT, TimeForm::IsoT};
    // A PostgreSQL tm is a timestamp, handed over in the tool's form.
    if (failure.isEmpty() && dialect == Dialect::Sqlite)
        failure = detect_time_forms(connection_.database(), database_display_name(database), forms);
    if (!failure.isEmpty()) {
        connection_.drop();
        set_error(error, failure);
        return false;
    }
    open_ = true;
    path_ = database;
    dialect_ = dialect;
    std::copy(std::begin(forms), std::end(forms), std::begin(forms_));
    file_device_ = file_inode_ = 0;
    struct stat opened {};
    if (dialect == Dialect::Sqlite && ::stat(QFile::encodeName(database).constData(), &opened) == 0) {
        file_device_ = quint64(opened.st_dev);
        file_inode_ = quint64(opened.st_ino);
    }
    if (!apply_lock_wait()) {
        const QString detail = connection_.database().lastError().text();
        close();
        set_error(error,
                  QStringLiteral("cannot open survey database %1: %2").arg(database_display_name(database), detail));
        return false;
    }
    return true;
}

TimeForm SurveyDb::time_form(const QString& table) const { return forms_[time_table_index(table)]; }

bool SurveyDb::create_schema(const QString& database, QString* error) {
    const Dialect dialect = dialect_of(database);
    const QString shown = database_display_name(database);
    QString failure;
    if (dialect == Dialect::Sqlite && !create_new_sqlite_file(database, &failure)) {
        set_error(error, failure);
        return false;
    }
    const SqlTexts& sql = sql_texts(dialect);
    DbConnection connection("schema");
    if (!connect_database(dialect, database, connection, &failure)) {
        if (dialect == Dialect::Sqlite) QFile::remove(database);  // made empty by this call above
        set_error(error, failure);
        return false;
    }
    {
        QSqlDatabase db = connection.database();
        // A database that holds any of the tables already is left alone.
        for (const SurveyTable& want : survey_tables()) {
            QStringList fields;
            if (!table_fields(db, sql, QLatin1String(want.name), &fields, &failure)) {
                failure = QStringLiteral("cannot create survey database %1: %2").arg(shown, failure);
                break;
            }
            if (!fields.isEmpty()) {
                failure = QStringLiteral("cannot create survey database %1: it holds table '%2' already")
                              .arg(shown, QLatin1String(want.name));
                break;
            }
        }
        if (failure.isEmpty() && !db.transaction()) {
            failure = QStringLiteral("cannot create survey database %1: %2").arg(shown, db.lastError().text());
        } else if (failure.isEmpty()) {
            // PostgreSQL, like SQLite, creates tables and indexes in a
            // transaction: all of them or none.
            QStringList statements;
            for (const SurveyTable& table : survey_tables()) statements << create_table(sql, table);
            for (const char* index : sql.create_indexes) statements << QLatin1String(index);
            QSqlQuery q(db);
            for (const QString& statement : statements) {
                if (!q.exec(statement)) {
                    failure = QStringLiteral("cannot create survey database %1: %2").arg(shown, q.lastError().text());
                    break;
                }
            }
            q.finish();
            if (failure.isEmpty() && !db.commit())
                failure = QStringLiteral("cannot create survey database %1: %2").arg(shown, db.lastError().text());
            if (!failure.isEmpty()) db.rollback();
        }
    }
    connection.drop();
    if (!failure.isEmpty()) {
        if (dialect == Dialect::Sqlite) QFile::remove(database);  // made by this call above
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
bool run_query(QSqlQuery& q, const char* sql, const QVariantList& values, QString* error) {
    q.setForwardOnly(true);
    if (!q.prepare(QLatin1String(sql))) {
        set_error(error, QStringLiteral("survey database query failed: %1").arg(q.lastError().text()));
        return false;
    }
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        set_error(error, QStringLiteral("survey database query failed: %1").arg(q.lastError().text()));
        return false;
    }
    return true;
}

bool window_ok(const QDateTime& from, const QDateTime& to, QString* error) {
    if (!from.isValid() || !to.isValid()) {
        set_error(error, QStringLiteral("invalid time window"));
        return false;
    }
    return true;
}

QString form_text(TimeForm form) {
    return form == TimeForm::Blank ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-ddTHH:mm:ss");
}

// Reads a stored time of `table`, whose times are of `form`; reports a text
// of any other form.
bool read_time(const QVariant& v, const char* table, TimeForm form, QDateTime* out, QString* error) {
    *out = SurveyDb::time_from_text(v.toString(), form);
    if (!out->isValid()) {
        set_error(error, QStringLiteral("%1 record with time '%2' in field 'tm' not of the form %3")
                             .arg(QLatin1String(table), v.toString(), form_text(form)));
        return false;
    }
    return true;
}

QString not_open_text() { return QStringLiteral("no survey database open"); }

// Runs one of the window queries (time bounds, then the computer) on an open
// connection; false with the message when the database is not open, the window
// is not valid or the query fails.
bool run_window_query(bool open, QSqlQuery& q, const char* sql, TimeForm form, const QDateTime& from,
                      const QDateTime& to, const QString& computer, QString* error) {
    if (!open) {
        set_error(error, not_open_text());
        return false;
    }
    if (!window_ok(from, to, error)) return false;
    return run_query(q, sql, {SurveyDb::time_text(from, form), SurveyDb::time_text(to, form), computer}, error);
}

}  // namespace

QStringList SurveyDb::dates(const QString& computer, QString* error) const {
    if (!open_) {
        set_error(error, not_open_text());
        return {};
    }
    QSqlQuery q(connection_.database());
    if (!run_query(q, sql_texts(dialect_).dates, {computer}, error)) return {};
    std::vector<QDate> days;
    while (q.next()) {
        const QString text = q.value(0).toString();
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid()) {
            set_error(error, QStringLiteral("effort record with day '%1' not of the form yyyy-MM-dd").arg(text));
            return {};
        }
        days.push_back(day);
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(days.size()));
    for (const QDate& d : days) out << QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
    return out;
}

std::vector<Fix> SurveyDb::gps(const QDateTime& from, const QDateTime& to, const QString& computer,
                               QString* error) const {
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, sql_texts(dialect_).gps, forms_[0], from, to, computer, error)) return {};
    std::vector<Fix> fixes;
    while (q.next()) {
        Fix f;
        if (!read_time(q.value(0), "GPS", forms_[0], &f.tm, error)) return {};
        f.lat = q.value(1).toDouble();
        f.lon = q.value(2).toDouble();
        fixes.push_back(f);
    }
    return fixes;
}

std::optional<Fix> SurveyDb::gps_at(const QDateTime& tm, const QString& computer, QString* error) const {
    if (!open_) {
        set_error(error, not_open_text());
        return std::nullopt;
    }
    if (!tm.isValid()) {
        set_error(error, QStringLiteral("invalid time"));
        return std::nullopt;
    }
    QSqlQuery q(connection_.database());
    if (!run_query(q, sql_texts(dialect_).gps_at, {time_text(tm, forms_[0]), computer}, error)) return std::nullopt;
    if (!q.next()) return std::nullopt;
    Fix f;
    if (!read_time(q.value(0), "GPS", forms_[0], &f.tm, error)) return std::nullopt;
    f.lat = q.value(1).toDouble();
    f.lon = q.value(2).toDouble();
    return f;
}

std::vector<EffortEvent> SurveyDb::effort(const QDateTime& from, const QDateTime& to, const QString& computer,
                                          QString* error) const {
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, sql_texts(dialect_).effort, forms_[1], from, to, computer, error)) return {};
    std::vector<EffortEvent> events;
    while (q.next()) {
        EffortEvent e;
        e.id = q.value(0).toLongLong();
        if (!read_time(q.value(1), "effort", forms_[1], &e.tm, error)) return {};
        e.status = q.value(2).toString();
        if (!q.value(3).isNull()) e.subjective = q.value(3).toString();
        events.push_back(e);
    }
    return events;
}

std::vector<QDateTime> SurveyDb::quorvels(const QDateTime& from, const QDateTime& to, const QString& computer,
                                          QString* error) const {
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, sql_texts(dialect_).quorvels, forms_[1], from, to, computer, error)) return {};
    std::vector<QDateTime> starts;
    while (q.next()) {
        QDateTime tm;
        if (!read_time(q.value(0), "effort", forms_[1], &tm, error)) return {};
        starts.push_back(tm);
    }
    return starts;
}

std::vector<Sighting> SurveyDb::sightings(const QDateTime& from, const QDateTime& to, const QString& computer,
                                          bool porpoise_only, QString* error) const {
    const SqlTexts& sql = sql_texts(dialect_);
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, porpoise_only ? sql.sightings_porpoise : sql.sightings_all, forms_[2], from, to,
                          computer, error))
        return {};
    std::vector<Sighting> out;
    while (q.next()) {
        Sighting s;
        s.id = q.value(0).toLongLong();
        if (!read_time(q.value(1), "sighting", forms_[2], &s.tm, error)) return {};
        s.lat = real_or_nan(q.value(2));
        s.lon = real_or_nan(q.value(3));
        s.LT = q.value(4).toString();
        if (!q.value(5).isNull()) s.dec_angle = q.value(5).toDouble();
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

// Where an edit goes and how long it waits for another writer's lock.
struct EditTarget {
    const DbConnection& connection;
    Dialect dialect;
    QString shown;  // the database as messages name it
    int lock_wait_ms;
};

// The message of an edit the database did not take: a lock held by another
// writer past the wait, a database that cannot be written, or the engine's own
// text. Nothing of the edit is stored in any of these cases.
QString edit_failure(const EditTarget& target, const QString& what, const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    bool number = false;
    const int sqlite = code.toInt(&number) & 0xff;
    const bool locked =
        target.dialect == Dialect::Sqlite ? number && (sqlite == 5 || sqlite == 6) : code == QLatin1String("55P03");
    const bool read_only = target.dialect == Dialect::Sqlite
                               ? number && sqlite == 8
                               : code == QLatin1String("25006") || code == QLatin1String("42501");
    QString reason;
    if (locked)
        reason = QStringLiteral("it is locked by another program and stayed locked for %1 s")
                     .arg(target.lock_wait_ms / 1000.0);
    else if (read_only)
        reason = QStringLiteral("the database cannot be written (read-only)");
    else
        reason = QStringLiteral("update failed");
    const QString detail = e.text().trimmed();
    return QStringLiteral("cannot store the %1 in survey database %2: %3; nothing was changed%4")
        .arg(what, target.shown, reason, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
}

// Runs an UPDATE of exactly one row in its own transaction; a statement that
// touches no row (unknown id) is rolled back and reported.
bool update_one_row(const EditTarget& target, const char* sql, const QVariantList& values, const QString& what,
                    const QString& record, QString* error) {
    QSqlDatabase db = target.connection.database();
    // The driver closes a connection whose server went away (a PostgreSQL
    // server stopped while the window is open).
    if (!db.isOpen()) {
        set_error(error, QStringLiteral("cannot store the %1 in survey database %2: the connection to it was "
                                        "lost; nothing was changed: plot flights again once it can be reached")
                             .arg(what, target.shown));
        return false;
    }
    if (!db.transaction()) {
        set_error(error, edit_failure(target, what, db.lastError()));
        return false;
    }
    QString failure;
    // The statement outlives the commit or rollback: QPSQL releases its
    // server-side statement when the query object goes, which an aborted
    // transaction would refuse.
    QSqlQuery q(db);
    if (!q.prepare(QLatin1String(sql))) {
        failure = edit_failure(target, what, q.lastError());
    } else {
        for (const QVariant& v : values) q.addBindValue(v);
        if (!q.exec())
            failure = edit_failure(target, what, q.lastError());
        else if (q.numRowsAffected() != 1)
            failure = QStringLiteral("no %1").arg(record);
    }
    q.finish();
    if (failure.isEmpty() && !db.commit()) failure = edit_failure(target, what, db.lastError());
    if (!failure.isEmpty()) {
        db.rollback();
        set_error(error, failure);
        return false;
    }
    return true;
}

}  // namespace

bool SurveyDb::same_file_as_opened(QString* error) const {
    if (dialect_ != Dialect::Sqlite) return true;
    // An SQLite connection keeps writing to the file it opened even after that
    // file was removed or replaced, where the edit would be lost.
    struct stat now {};
    if (::stat(QFile::encodeName(path_).constData(), &now) != 0) {
        set_error(error, QStringLiteral("survey database file not found: %1; it was removed after it was "
                                        "opened, and nothing was changed")
                             .arg(path_));
        return false;
    }
    if (quint64(now.st_dev) != file_device_ || quint64(now.st_ino) != file_inode_) {
        set_error(error, QStringLiteral("survey database %1 was replaced by another file after it was opened; "
                                        "nothing was changed: plot flights again before editing")
                             .arg(path_));
        return false;
    }
    return true;
}

void SurveyDb::set_lock_wait(int milliseconds) {
    lock_wait_ms_ = std::max(0, milliseconds);
    if (open_) apply_lock_wait();
}

bool SurveyDb::apply_lock_wait() {
    QSqlQuery q(connection_.database());
    // SQLite retries a locked database for busy_timeout; PostgreSQL gives up
    // waiting for a row or table lock after lock_timeout.
    const QString sql = dialect_ == Dialect::Sqlite ? QStringLiteral("PRAGMA busy_timeout = %1").arg(lock_wait_ms_)
                                                    : QStringLiteral("SET lock_timeout = %1").arg(lock_wait_ms_);
    return q.exec(sql);
}

bool SurveyDb::set_subjective(qint64 effort_id, const QString& code, QString* error) {
    if (!open_) {
        set_error(error, not_open_text());
        return false;
    }
    if (!same_file_as_opened(error)) return false;
    return update_one_row(EditTarget{connection_, dialect_, database_display_name(path_), lock_wait_ms_},
                          sql_texts(dialect_).set_subjective, {code, effort_id},
                          QStringLiteral("condition code of effort record %1").arg(effort_id),
                          QStringLiteral("effort record with id %1").arg(effort_id), error);
}

bool SurveyDb::set_sighting_time(qint64 sighting_id, const QDateTime& tm, QString* error) {
    if (!open_) {
        set_error(error, not_open_text());
        return false;
    }
    if (!tm.isValid()) {
        set_error(error, QStringLiteral("invalid sighting time"));
        return false;
    }
    if (!same_file_as_opened(error)) return false;
    return update_one_row(EditTarget{connection_, dialect_, database_display_name(path_), lock_wait_ms_},
                          sql_texts(dialect_).set_sighting_time, {time_text(tm, forms_[2]), sighting_id},
                          QStringLiteral("time of sighting %1").arg(sighting_id),
                          QStringLiteral("sighting with id %1").arg(sighting_id), error);
}

bool SurveyDb::fill_missing_codes(const QDateTime& from, const QDateTime& to, const QString& computer, QString* error,
                                  bool* write_failed) {
    if (write_failed) *write_failed = false;
    QString failure;
    const std::vector<EffortEvent> events = effort(from, to, computer, &failure);
    if (!failure.isEmpty()) {
        set_error(error, failure);
        return false;
    }
    const auto first_b =
        std::find_if(events.begin(), events.end(), [](const EffortEvent& e) { return e.status == QLatin1String("B"); });
    if (first_b == events.end()) return true;
    if (!first_b->subjective) {
        set_error(error, QStringLiteral("subjective record missing at %1")
                             .arg(first_b->tm.time().toString(QStringLiteral("HH:mm:ss"))));
        return false;
    }
    QString code = *first_b->subjective;
    for (auto it = first_b + 1; it != events.end(); ++it) {
        if (it->subjective)
            code = *it->subjective;
        else if (!set_subjective(it->id, code, error)) {
            if (write_failed) *write_failed = true;
            return false;
        }
    }
    return true;
}

}  // namespace lumbrith::review
