// Edits of a survey database; see survey_db.h.
#include "review/core/survey_db.h"

#include "common/core/error_out.h"
#include "review/core/db_connection.h"
#include "review/core/survey_sql.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>

#include <algorithm>

namespace lumbrith::review {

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
