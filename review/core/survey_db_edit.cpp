// Edits of a survey database; see survey_db.h.
#include "review/core/survey_db.h"

#include "common/core/error_out.h"
#include "review/core/db_connection.h"
#include "review/core/edit_log.h"
#include "review/core/survey_sql.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace lumbrith::review {

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

namespace {

// Where an edit goes and how long it waits for another writer's lock.
struct EditTarget {
    // Stores one-field edits of a survey database, each together with its edit-log entry, in one
    // transaction, and reads the log back. store_edit checks the connection and the SQLite file,
    // then begins the transaction. Inside it, EditWriter creates the log when there is none, runs
    // an update conditioned on the value seen, and inserts the log entry. Any failure rolls the
    // transaction back and becomes a message from edit_failure. set_subjective, set_sighting_time,
    // undo and fill_missing_codes all go through store_edit, while read_log, history and log_entry
    // only read the log and never create it.
    const DbConnection& connection;
    Dialect dialect;
    QString shown;  // the database as messages name it
    // Used here only to state the wait, in seconds, in the lock message.
    int lock_wait_ms;
};

// The message of an edit the database did not take: a lock held by another
// writer past the wait, a database that cannot be written, or the engine's own
// text. Nothing of the edit is stored in any of these cases.
QString edit_failure(const EditTarget& target, const QString& what, const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    bool number = false;
    // The low byte of an SQLite extended result code is its primary code, so extended variants
    // match too. A code that is not a number leaves `number` false.
    const int sqlite = code.toInt(&number) & 0xff;
    const bool locked =
        target.dialect == Dialect::Sqlite ? number && (sqlite == 5 || sqlite == 6) : code == QLatin1String("55P03");
    const bool read_only = target.dialect == Dialect::Sqlite
                               ? number && sqlite == 8
                               : code == QLatin1String("25006") || code == QLatin1String("42501");
    QString reason;
    // Example: a 5000 ms wait reads "stayed locked for 5 s", and 2500 ms reads "2.5 s".
    if (locked)
        reason = QStringLiteral("it is locked by another program and stayed locked for %1 s")
                     .arg(target.lock_wait_ms / 1000.0);
    else if (read_only)
        reason = QStringLiteral("the database cannot be written (read-only)");
    else
        reason = QStringLiteral("update failed");
    const QString detail = e.text().trimmed();
    // The engine's own text, when there is any, follows in parentheses.
    return QStringLiteral("cannot store the %1 in survey database %2: %3; nothing was changed%4")
        .arg(what, target.shown, reason, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
}

// A bound value of a text field: Null for nullopt.
QVariant text_value(const std::optional<QString>& text) {
    // A typed null QVariant binds SQL NULL rather than an empty string.
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// Binds `values` positionally, in their order. False when preparing or executing fails, with the
// error left on `q`.
bool run(QSqlQuery& q, const char* sql, const QVariantList& values) {
    if (!q.prepare(QLatin1String(sql))) return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

// The first statement of an edit's transaction. SQLite takes the write lock
// at once (BEGIN IMMEDIATE), so that the log's check and the update never
// meet another writer half way; PostgreSQL locks the row at the update.
bool begin_edit(QSqlDatabase& db, Dialect dialect, QSqlError* e) {
    if (dialect == Dialect::Postgres) {
        if (db.transaction()) return true;
        *e = db.lastError();
        return false;
    }
    QSqlQuery q(db);
    // Issued as a statement so that the IMMEDIATE form can be chosen.
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    *e = q.lastError();
    return false;
}

bool end_edit(QSqlDatabase& db, Dialect dialect, bool commit, QSqlError* e) {
    if (dialect == Dialect::Postgres) {
        const bool done = commit ? db.commit() : db.rollback();
        if (!done) *e = db.lastError();
        return done;
    }
    QSqlQuery q(db);
    // Pairs with begin_edit: a transaction begun by statement on SQLite is ended by statement.
    if (q.exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"))) return true;
    *e = q.lastError();
    return false;
}

}  // namespace

// One change of one field of one record: the value seen and the new value,
// both in the tool's stored form for a time.
struct FieldEdit {
    EditField field = EditField::SightingTime;
    qint64 id = 0;
    // nullopt stands for Null; a time is text in the T form.
    std::optional<QString> seen, value;
    std::optional<qint64> undoes;  // the log entry an undo restores
};

namespace {

// What an edit changes, as its messages name it.
QString edit_what(const FieldEdit& edit) {
    // Example: "time of sighting 42" or "condition code of effort record 17".
    const QString field = edit.field == EditField::SightingTime
                              ? QStringLiteral("time of sighting %1").arg(edit.id)
                              : QStringLiteral("condition code of effort record %1").arg(edit.id);
    // Example: undoing entry 7 of sighting 42 reads "undo of edit 7 (time of sighting 42)".
    return edit.undoes ? QStringLiteral("undo of edit %1 (%2)").arg(*edit.undoes).arg(field) : field;
}

QString record_name(const FieldEdit& edit) {
    return edit.field == EditField::SightingTime ? QStringLiteral("sighting with id %1").arg(edit.id)
                                                 : QStringLiteral("effort record with id %1").arg(edit.id);
}

// The edit written inside its transaction: the log made when the database has
// none, the record changed while it holds the value seen, and the log entry;
// an empty text when all went in, else why nothing may be committed.
struct EditWriter {
    const EditTarget& target;
    QSqlDatabase db;
    TimeForm form;  // of the sighting table's stored times

    QString stored(const std::optional<QString>& v) const {
        // Re-renders T-form text in the sighting table's form so that it compares equal to the
        // stored text; nullopt gives QString().
        return v ? SurveyDb::time_text(SurveyDb::time_from_text(*v), form) : QString();
    }

    QString ensure_log(const FieldEdit& edit) const {
        const SqlTexts& sql = sql_texts(target.dialect);
        QSqlQuery q(db);
        // Looks the log table up by name; any returned row means it exists.
        if (!run(q, sql.table_fields, {QString::fromLatin1(EDIT_LOG_TABLE)}))
            return edit_failure(target, edit_what(edit), q.lastError());
        if (q.next()) return {};
        // Releases the lookup's result before the next statement runs on the same connection.
        q.finish();
        QSqlQuery create(db);
        // Created inside the edit's transaction, so a later failure rolls the new table back
        // together with the edit.
        if (!create.exec(QLatin1String(edit_log_create_sql(target.dialect))))
            return edit_failure(target, edit_what(edit), create.lastError());
        return {};
    }

    // Why the record refused an update that touched no row: it is gone, or
    // it holds another value than the one seen.
    QString refusal(const FieldEdit& edit) const {
        const SqlTexts& sql = sql_texts(target.dialect);
        const bool time = edit.field == EditField::SightingTime;
        QSqlQuery q(db);
        if (!run(q, time ? sql.sighting_time_of : sql.subjective_of, {edit.id}))
            return edit_failure(target, edit_what(edit), q.lastError());
        // No row means the id is unknown or the record is gone.
        if (!q.next()) return QStringLiteral("no %1").arg(record_name(edit));
        std::optional<QString> now;
        if (!q.value(0).isNull()) now = q.value(0).toString();
        // The stored time is re-rendered in the T form so that the message shows it in the same
        // form as the value seen.
        if (time && now) now = SurveyDb::time_text(SurveyDb::time_from_text(*now, form));
        return QStringLiteral(
                   "cannot store the %1 in survey database %2: the record now holds %3, not %4 as seen; it was "
                   "changed since it was read, and nothing was stored: plot flights again to see the current value")
            .arg(edit_what(edit), target.shown, shown_edit_value(edit.field, now),
                 shown_edit_value(edit.field, edit.seen));
    }

    QString write(const FieldEdit& edit, qint64* entry) const {
        if (QString failure = ensure_log(edit); !failure.isEmpty()) return failure;
        const SqlTexts& sql = sql_texts(target.dialect);
        const bool time = edit.field == EditField::SightingTime;
        QSqlQuery update(db);
        // Bound as new value, id, value seen. The order must match the set_sighting_time and
        // set_subjective SQL texts.
        const QVariantList values = time ? QVariantList{stored(edit.value), edit.id, stored(edit.seen)}
                                         : QVariantList{text_value(edit.value), edit.id, text_value(edit.seen)};
        if (!run(update, time ? sql.set_sighting_time : sql.set_subjective, values))
            return edit_failure(target, edit_what(edit), update.lastError());
        // Any count but one goes to refusal, which tells a missing record from a changed value;
        // the caller then rolls back.
        if (update.numRowsAffected() != 1) return refusal(edit);
        update.finish();
        QSqlQuery log(db);
        // The edit time is the current UTC clock with a trailing Z, whatever the stored form.
        // `undoes` binds a typed Null for an edit that is not an undo.
        const QVariantList entry_values{
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'),
            edit_os_user(),
            edit_host(),
            QString::fromLatin1(edit_table_name(edit.field)),
            edit.id,
            QString::fromLatin1(edit_field_name(edit.field)),
            text_value(edit.seen),
            text_value(edit.value),
            edit.undoes ? QVariant(*edit.undoes) : QVariant(QMetaType::fromType<qint64>())};
        // The insert must return the new entry's id as a row; no row counts as a failure.
        if (!run(log, EDIT_LOG_INSERT_SQL, entry_values) || !log.next())
            return edit_failure(target, edit_what(edit), log.lastError());
        *entry = log.value(0).toLongLong();
        return {};
    }
};

}  // namespace

bool SurveyDb::same_file_as_opened(QString* error) const {
    // Only an SQLite file can be replaced under the connection; a PostgreSQL database always
    // passes.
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
    // Compares the device and inode recorded by open(), so a different file moved to the same path
    // is caught even though the name is unchanged.
    if (quint64(now.st_dev) != file_device_ || quint64(now.st_ino) != file_inode_) {
        set_error(error, QStringLiteral("survey database %1 was replaced by another file after it was opened; "
                                        "nothing was changed: plot flights again before editing")
                             .arg(path_));
        return false;
    }
    return true;
}

void SurveyDb::set_lock_wait(int milliseconds) {
    // Negative waits become 0.
    lock_wait_ms_ = std::max(0, milliseconds);
    // The new wait applies at once to an open connection, and the stored value also serves later
    // opens.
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

bool SurveyDb::store_edit(const FieldEdit& edit, QString* error, qint64* entry) {
    if (!open_) {
        set_error(error, not_open_text());
        return false;
    }
    // Checked before the transaction begins, so a removed or replaced file never gets one.
    if (!same_file_as_opened(error)) return false;
    // The display name, without any password, is what every message of the edit shows.
    const EditTarget target{connection_, dialect_, database_display_name(path_), lock_wait_ms_};
    QSqlDatabase db = connection_.database();
    // The driver closes a connection whose server went away (a PostgreSQL
    // server stopped while the window is open).
    if (!db.isOpen()) {
        set_error(error, QStringLiteral("cannot store the %1 in survey database %2: the connection to it was "
                                        "lost; nothing was changed: plot flights again once it can be reached")
                             .arg(edit_what(edit), target.shown));
        return false;
    }
    QSqlError e;
    if (!begin_edit(db, dialect_, &e)) {
        set_error(error, edit_failure(target, edit_what(edit), e));
        return false;
    }
    qint64 id = 0;
    // forms_[2] is the sighting table's form; it matters only for sighting times, since condition
    // codes are written as given.
    QString failure = EditWriter{target, db, forms_[2]}.write(edit, &id);
    // A failed commit is also a failure and leads to the rollback below.
    if (failure.isEmpty() && !end_edit(db, dialect_, true, &e)) failure = edit_failure(target, edit_what(edit), e);
    if (!failure.isEmpty()) {
        // The rollback's own result is not reported; the message names the first failure.
        end_edit(db, dialect_, false, &e);
        set_error(error, failure);
        return false;
    }
    // `entry` is written only on success.
    if (entry) *entry = id;
    return true;
}

bool SurveyDb::set_subjective(qint64 effort_id, const std::optional<QString>& seen, const QString& code, QString* error,
                              qint64* entry) {
    // The new code always holds a value, so this call never sets a code to Null.
    return store_edit(FieldEdit{EditField::Subjective, effort_id, seen, code, std::nullopt}, error, entry);
}

bool SurveyDb::set_sighting_time(qint64 sighting_id, const QDateTime& seen, const QDateTime& tm, QString* error,
                                 qint64* entry) {
    // Both times are checked, since an invalid one would turn into empty text.
    if (!tm.isValid() || !seen.isValid()) {
        set_error(error, QStringLiteral("invalid sighting time"));
        return false;
    }
    return store_edit(FieldEdit{EditField::SightingTime, sighting_id, time_text(seen), time_text(tm), std::nullopt},
                      error, entry);
}

bool SurveyDb::undo(qint64 entry_id, QString* error, qint64* entry) {
    QString failure;
    const std::optional<EditLogEntry> done = log_entry(entry_id, &failure);
    if (!done) {
        // An empty `failure` with no entry means the id was not found; a read error keeps its own
        // message.
        set_error(error, failure.isEmpty() ? QStringLiteral("no edit with number %1 in the edit log of survey "
                                                            "database %2; nothing was changed")
                                                 .arg(entry_id)
                                                 .arg(database_display_name(path_))
                                           : failure);
        return false;
    }
    // The entry's values swap places: its new value must be seen now, its old value is written
    // back, and the new log entry names the entry it undoes.
    return store_edit(FieldEdit{done->field, done->record_id, done->new_value, done->old_value, done->id}, error,
                      entry);
}

MissingCodes missing_codes(const std::vector<EffortEvent>& events) {
    MissingCodes out;
    // Only the first B record starts the carry. Later records of any status take part, and a later
    // record with a code replaces the carried code.
    const auto first_b =
        std::find_if(events.begin(), events.end(), [](const EffortEvent& e) { return e.status == QLatin1String("B"); });
    if (first_b == events.end()) return out;
    if (!first_b->subjective) {
        out.first_b_without_code = first_b->tm;
        return out;
    }
    QString code = *first_b->subjective;
    // Example: B "3", E Null, C "2", R Null gives fills of "3" for E and "2" for R.
    for (auto it = first_b + 1; it != events.end(); ++it) {
        if (it->subjective)
            code = *it->subjective;
        else
            out.fills.push_back(CodeFill{it->id, it->tm, code});
    }
    return out;
}

void put_codes(std::vector<EffortEvent>& events, const std::vector<CodeFill>& fills) {
    if (fills.empty()) return;
    for (EffortEvent& e : events) {
        // A record that already holds a code is never overwritten, even when a fill names its id.
        if (e.subjective) continue;
        const auto fill = std::find_if(fills.begin(), fills.end(), [&](const CodeFill& f) { return f.id == e.id; });
        if (fill != fills.end()) e.subjective = fill->code;
    }
}

bool SurveyDb::fill_missing_codes(const QDateTime& from, const QDateTime& to, const QString& computer, QString* error,
                                  bool* write_failed, std::vector<CodeFill>* stored) {
    // Cleared first so that a read failure or a first B without a code reports false here.
    if (write_failed) *write_failed = false;
    QString failure;
    const std::vector<EffortEvent> events = effort(from, to, computer, &failure);
    if (!failure.isEmpty()) {
        set_error(error, failure);
        return false;
    }
    const MissingCodes missing = missing_codes(events);
    // Refused before any write, so nothing is changed in this case.
    if (missing.first_b_without_code) {
        set_error(error, QStringLiteral("subjective record missing at %1")
                             .arg(missing.first_b_without_code->time().toString(QStringLiteral("HH:mm:ss"))));
        return false;
    }
    // Each fill is a copy, so the entry id that set_subjective writes reaches only the copy pushed
    // to `stored`.
    for (CodeFill fill : missing.fills) {
        // Null is stated as seen, so a code filled meanwhile by another writer makes the update
        // touch no row and stops the run. Any failure here, a refusal included, counts as a write
        // failure, and the fills stored so far stay.
        if (!set_subjective(fill.id, std::nullopt, fill.code, error, &fill.entry)) {
            if (write_failed) *write_failed = true;
            return false;
        }
        if (stored) stored->push_back(fill);
    }
    return true;
}

}  // namespace lumbrith::review

namespace lumbrith::review {

std::vector<EditLogEntry> SurveyDb::read_log(const char* sql, const QVariantList& values, QString* error) const {
    std::vector<EditLogEntry> entries;
    if (!open_) {
        set_error(error, not_open_text());
        return entries;
    }
    const QString shown = database_display_name(path_);
    QSqlQuery q(connection_.database());
    // A database that was never edited has no log, and reading makes none.
    if (!run(q, sql_texts(dialect_).table_fields, {QString::fromLatin1(EDIT_LOG_TABLE)})) {
        set_error(error, QStringLiteral("cannot read the edit log of survey database %1: %2")
                             .arg(shown, q.lastError().text().trimmed()));
        return entries;
    }
    // No log table: an empty result with `error` left untouched.
    if (!q.next()) return entries;
    // Releases the lookup's result so that `q` can run the log query.
    q.finish();
    if (!run(q, sql, values)) {
        set_error(error, QStringLiteral("cannot read the edit log of survey database %1: %2")
                             .arg(shown, q.lastError().text().trimmed()));
        return entries;
    }
    while (q.next()) {
        EditLogEntry e;
        e.id = q.value(0).toLongLong();
        e.edited_at = q.value(1).toString();
        e.os_user = q.value(2).toString();
        e.host = q.value(3).toString();
        // Columns 4 and 6 name the table and the field. One pair that review does not edit fails
        // the whole read, which then returns no entries.
        const std::optional<EditField> field = edit_field_of(q.value(4).toString(), q.value(6).toString());
        if (!field) {
            set_error(error, QStringLiteral("edit log of survey database %1: entry %2 names %3.%4, which review "
                                            "does not edit")
                                 .arg(shown)
                                 .arg(e.id)
                                 .arg(q.value(4).toString(), q.value(6).toString()));
            return {};
        }
        e.field = *field;
        e.record_id = q.value(5).toLongLong();
        // Null values stay nullopt.
        if (!q.value(7).isNull()) e.old_value = q.value(7).toString();
        if (!q.value(8).isNull()) e.new_value = q.value(8).toString();
        if (!q.value(9).isNull()) e.undoes = q.value(9).toLongLong();
        entries.push_back(e);
    }
    return entries;
}

std::vector<EditLogEntry> SurveyDb::history(const QDate& survey_day, QString* error, const QString& computer) const {
    std::vector<EditLogEntry> entries = read_log(EDIT_LOG_SELECT_ALL_SQL, {}, error);
    // An empty log or a read error ends the call before any record is read.
    if (entries.empty()) return entries;
    // Where each edited record lies now: its time and computer, by table.
    struct Place {
        QDateTime tm;
        QString computer;
    };
    // Index 0 maps effort ids and index 1 sighting ids to where each record lies now.
    std::map<qint64, Place> places[2];  // effort, sighting
    const SqlTexts& sql = sql_texts(dialect_);
    const struct {
        const char* sql;
        const char* table;
        TimeForm form;
    } tables[2] = {{sql.edited_effort, "effort", forms_[1]}, {sql.edited_sightings, "sighting", forms_[2]}};
    // Each record table's times are read in that table's own stored form.
    for (int t = 0; t < 2; ++t) {
        QSqlQuery q(connection_.database());
        if (!run(q, tables[t].sql, {})) {
            set_error(error, QStringLiteral("cannot read the records of the edit log of survey database %1: %2")
                                 .arg(database_display_name(path_), q.lastError().text().trimmed()));
            return {};
        }
        while (q.next()) {
            // An unreadable time gives an invalid QDateTime, which leaves record_tm unset below.
            const QDateTime tm = time_from_text(q.value(1).toString(), tables[t].form);
            // Stored computer names are trimmed, as the queries compare them.
            places[t][q.value(0).toLongLong()] = Place{tm, q.value(2).toString().trimmed()};
        }
    }
    std::vector<EditLogEntry> kept;
    for (EditLogEntry& e : entries) {
        // Condition-code edits look in the effort map, sighting-time edits in the sighting map.
        const auto& by_id = places[e.field == EditField::SightingTime ? 1 : 0];
        if (const auto at = by_id.find(e.record_id); at != by_id.end()) {
            if (at->second.tm.isValid()) e.record_tm = at->second.tm;
            e.record_computer = at->second.computer;
        }
        // An invalid survey_day keeps entries of every day.
        if (survey_day.isValid() && e.survey_day() != survey_day) continue;
        // The given computer is compared as typed with the trimmed stored name.
        if (!computer.isEmpty() && e.record_computer != computer) continue;
        kept.push_back(std::move(e));
    }
    return kept;
}

std::optional<EditLogEntry> SurveyDb::log_entry(qint64 id, QString* error) const {
    std::vector<EditLogEntry> found = read_log(EDIT_LOG_SELECT_ONE_SQL, {id}, error);
    if (found.empty()) return std::nullopt;
    // Only the first row is used; the query selects one entry by its id.
    return found.front();
}

}  // namespace lumbrith::review
