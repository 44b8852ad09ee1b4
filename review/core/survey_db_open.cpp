// Opening and creating a survey database; see survey_db.h.
#include "review/core/survey_db.h"

#include "common/core/error_out.h"
#include "review/core/db_connection.h"
#include "review/core/survey_schema.h"
#include "review/core/survey_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <sys/stat.h>

#include <algorithm>

namespace lumbrith::review {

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

}  // namespace lumbrith::review
