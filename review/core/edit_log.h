// The edit log of a survey database: one row for every change the review tool
// makes to a survey record, written in the same transaction as the change.
//
// The log is a table of its own, review_edit_log, made in the survey database
// by the first edit (on SQLite and PostgreSQL alike); the three survey tables
// are never altered. Each entry holds
//
//   id          numbered by the database, in the order the edits were stored
//   edited_at   when, in UTC: "yyyy-MM-ddTHH:mm:ssZ"
//   os_user     the operating-system user who made the edit
//   host        the computer the edit was made on
//   table_name  "sighting" or "effort"
//   record_id   the edited record's id
//   field_name  "tm" (a sighting's time) or "subjective" (a condition code)
//   old_value   the value before the edit; Null for a code that was Null
//   new_value   the value after the edit
//   undoes      the entry that this entry undid; Null for an edit
//
// Times in old_value and new_value are in the tool's stored form,
// "yyyy-MM-ddTHH:mm:ss", whatever form the survey table itself holds.
//
// Every edit states the value the user saw. When the record no longer holds
// it (another window or another observer changed it since it was read), the
// edit is refused naming both values and nothing is stored; an undo states
// the entry's new value in the same way.
#pragma once

#include "review/core/survey_db.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace lumbrith::review {

// The fields an edit can change.
enum class EditField {
    SightingTime,  // sighting.tm
    Subjective,    // effort.subjective
};

struct EditLogEntry {
    qint64 id = 0;
    QString edited_at;  // "yyyy-MM-ddTHH:mm:ssZ", UTC
    QString os_user;
    QString host;
    EditField field = EditField::SightingTime;
    qint64 record_id = 0;
    std::optional<QString> old_value;
    std::optional<QString> new_value;
    std::optional<qint64> undoes;
    // The edited record as the survey table holds it now: its time (the
    // survey day's logging-computer clock) and computer; nullopt and empty
    // when the record is gone.
    std::optional<QDateTime> record_tm;
    QString record_computer;

    // The survey day the edit belongs to: the day of the record's time, or,
    // for a sighting no longer there, the day of the time the edit stored
    // (else the one it replaced). Invalid when neither is known.
    QDate survey_day() const;
};

// The table and field names of an edited field, as the log stores them.
const char* edit_table_name(EditField field);
const char* edit_field_name(EditField field);
// The field of a stored (table, field) pair; nullopt for any other pair.
std::optional<EditField> edit_field_of(const QString& table, const QString& field);

// The name of the edit-log table.
inline constexpr const char* EDIT_LOG_TABLE = "review_edit_log";

// The CREATE TABLE statement of the edit log in `dialect`.
const char* edit_log_create_sql(Dialect dialect);
// The SQL of the log, the same in both dialects. The insert takes
// (edited_at, os_user, host, table_name, record_id, field_name, old_value,
// new_value, undoes) and gives the new entry's id; every select gives the
// fields in the order of EditLogEntry.
extern const char* const EDIT_LOG_INSERT_SQL;
extern const char* const EDIT_LOG_SELECT_ALL_SQL;  // oldest first
extern const char* const EDIT_LOG_SELECT_ONE_SQL;  // (id)

// Who makes the edits of this program: the operating-system user and the
// computer's name; "unknown" where the system names none.
QString edit_os_user();
QString edit_host();

// A stored value as a message or a listing shows it: a time as
// "dd/MM/yyyy HH:mm:ss", a code in quotes, a Null as "no code".
QString shown_edit_value(EditField field, const std::optional<QString>& value);

// One line of `review --history`, saying when (UTC) and by whom the edit was
// made, then the record, the field and both values:
// "7  edited 2026-12-14T16:58:02Z by anna@plane-pc  sighting 12 tm  05/06/2005 10:04:00 -> 05/06/2005 10:05:00"
// An effort record names its time ("effort 3 at 05/06/2005 10:02:00
// subjective  no code -> \"gg\""), and an undo ends in "  (undoes 6)".
QString history_line(const EditLogEntry& entry);

// The command `review --history [DD/MM/YYYY [--computer NAME]]` and
// `review --undo ID` on the survey database that `settings_file`
// (review.ini) names; the listing goes to `out`, messages to `err`. The day
// selects the edits of records of that survey day (as every other command's
// day does), whenever they were made; --computer keeps those of one logging
// computer's records. Exit status 0, 1 for a failure, 2 for a misuse of the
// command line.
int run_history(const QStringList& args, const QString& settings_file, std::FILE* out, std::FILE* err);
int run_undo(const QStringList& args, const QString& settings_file, std::FILE* out, std::FILE* err);

}  // namespace lumbrith::review
