// Survey database access of the flight review tool.
//
// The survey database holds what the aircraft's logging computers recorded
// during survey flights, in three tables:
//
//   GPS      (id, tm, lat, lon, computer)          one row per GPS fix
//   effort   (id, tm, status, subjective, computer) one row per effort event
//   sighting (id, tm, lat, lon, LT, dec_angle, side, species, transect_no,
//             computer)                             one row per sighting
//
// Beside them, the first edit makes the edit log review_edit_log (see
// edit_log.h); the three survey tables are never altered.
//
// Two engines hold it (see Dialect): an SQLite file, named by its path, or a
// team's shared database on a PostgreSQL server, named by a connection URL
// "postgresql://user@host:port/dbname" (or "postgres://..."). Query items of
// the URL ("?sslmode=require&connect_timeout=5") are handed to the PostgreSQL
// client as connect options. The password never comes from the URL: the
// client finds it in the password file (~/.pgpass, or the file PGPASSFILE
// names) or in PGPASSWORD, and a URL that carries one is refused.
//
// Several logging computers write into one database; every query selects the
// records of one computer. The stored `computer` value may carry leading or
// trailing blanks and is trimmed by the queries; the computer name handed in
// by the caller is used exactly as typed (a typed blank does not match).
//
// Stored times. Every `tm` is the logging computer's clock to the second,
// without a zone. In an SQLite file it is text of one of two fixed forms
// (TimeForm): the tool's own "yyyy-MM-ddTHH:mm:ss" ("2005-06-05T10:21:30"),
// or SQLite's usual "yyyy-MM-dd HH:mm:ss" ("2005-06-05 10:21:30") that other
// tools write. Either sorts in time order, so time windows are plain text
// comparisons. open() reads the first and last stored time of each table and
// takes that table's form from them; every bound of its queries and every time
// written into it is then text of the same form. A stored time of any other
// form, or a table whose first and last stored times differ in form, is an
// error of open() naming the table, the field and the value.
// Databases made by create_schema hold the tool's form and refuse `tm` text
// of any other. On PostgreSQL it is a
// `timestamp(0) without time zone`, handed to and from the server in the same
// text form, so no time zone of the server, the session or the machine ever
// shifts it. In C++ a time is a QDateTime with Qt::UTC timespec; its own date
// and time of day are written and read (milliseconds are dropped), never the
// machine's time zone or locale.
//
// Indexes. create_schema indexes every table on (trim(computer), tm), the
// exact expressions of the queries' selection, so that a window of one
// computer out of a year of 1 Hz fixes is an index range scan. On PostgreSQL
// the index also carries id, so that the oldest-first order with ties by id
// needs no sort.
//
// Time windows are inclusive at both ends (tm >= from AND tm <= to).
//
// Row order. GPS fixes and effort events come oldest first; circle-back
// starts and sightings are also returned oldest first (ties by id), so that
// circle-backs are numbered in time order.
//
// Errors. Every operation that can fail takes a `QString* error` (may be
// null) and describes the failure there, naming the database (a URL without
// any password), the table or the field; the object stays usable after any
// failure, and a later open() may name another database.
#pragma once

#include "review/core/db_connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace lumbrith::review {

struct EditLogEntry;  // edit_log.h
struct FieldEdit;     // survey_db_edit.cpp

// ---------------------------------------------------------------------------
// Naming the survey database

// The survey database named by the window's fields: the text of txtPath
// immediately followed by the text of txtDatabase, nothing inserted between
// them (txtPath holds a folder that ends with a path separator). Both texts
// are used verbatim, blanks included.
//
// When txtDatabase holds a database URL (is_database_url), it names the
// database by itself: it is returned unchanged and txtPath is not put in
// front of it (txtPath still names the folder of the map and audio files).
QString database_path(const QString& path_field, const QString& database_field);

// True when `database_field` is a PostgreSQL connection URL: it starts with
// "postgresql://" or "postgres://" (the two schemes the PostgreSQL client
// accepts), in any letter case. Only the very start counts: a name with a
// leading blank is a file name like any other.
bool is_database_url(const QString& database_field);

// The database name fit to show in a message: a URL loses its password (in
// the user part or as a "password" query item); a file path is returned as
// it is.
QString database_display_name(const QString& database);

// The SQL dialect of the database engine. Every SQL text the tool runs is kept
// per dialect in survey_sql.cpp.
enum class Dialect {
    Sqlite,    // a file, through Qt's QSQLITE driver
    Postgres,  // a PostgreSQL server, through Qt's QPSQL driver (libpq)
};

// The dialect of a database name: Postgres for a connection URL
// ("postgresql://..." or "postgres://..."), Sqlite for a file path.
Dialect dialect_of(const QString& database);

// The text forms of a stored time in an SQLite survey database.
enum class TimeForm {
    IsoT,   // "yyyy-MM-ddTHH:mm:ss", the tool's own form
    Blank,  // "yyyy-MM-dd HH:mm:ss", SQLite's datetime() form
};

// One GPS fix.
struct Fix {
    QDateTime tm;
    double lat = 0.0;  // decimal degrees, north positive
    double lon = 0.0;  // decimal degrees, east positive
};

// One effort event.
struct EffortEvent {
    qint64 id = 0;
    QDateTime tm;
    QString status;                     // "B", "E", "C", "R" or "A"
    std::optional<QString> subjective;  // condition code; nullopt = Null
};

// One sighting. A Null `lat`/`lon` reads as NaN.
struct Sighting {
    qint64 id = 0;
    QDateTime tm;
    double lat = 0.0;
    double lon = 0.0;
    QString LT;                       // "L" leading, "T" trailing, else single
    std::optional<double> dec_angle;  // degrees below the horizontal; nullopt = Null
    QString side;                     // "L" = left of the track, else right
    QString species;
    QString transect_no;  // whatever is stored, as text
};

// A missing condition code and the code it takes: the code in force before
// the record (its effort record's id and time, and, once stored, the edit-log
// entry of the change).
struct CodeFill {
    qint64 id = 0;
    QDateTime tm;
    QString code;
    qint64 entry = 0;  // 0 until stored
};

// The condition codes a day's effort events lack, and the code each takes.
// From the first B record on (events oldest first), the B record's code is
// remembered; every later record with a Null code takes the remembered code; a
// record with a code replaces it. Records before the first B take nothing, and
// events without a B record need nothing. A first B record without a code
// leaves `fills` empty and its time in `first_b_without_code`.
struct MissingCodes {
    std::vector<CodeFill> fills;
    std::optional<QDateTime> first_b_without_code;
};
MissingCodes missing_codes(const std::vector<EffortEvent>& events);

// `events` with the codes of `fills` put in (matched by id), as the database
// would hold them once the fills are stored.
void put_codes(std::vector<EffortEvent>& events, const std::vector<CodeFill>& fills);

class SurveyDb {
public:
    SurveyDb();
    ~SurveyDb();
    SurveyDb(const SurveyDb&) = delete;
    SurveyDb& operator=(const SurveyDb&) = delete;

    // Opens an existing survey database for review: an SQLite file by its
    // path, or a PostgreSQL database by its connection URL (dialect_of). A
    // missing file, a file that is not a database of this engine, a server
    // that cannot be reached or refuses the login, a URL that carries a
    // password, or a database lacking a table or field that the tool reads is
    // an error naming the database, table or field; nothing is created. A
    // connection opened before is closed first, so after a failure the object
    // is closed but usable.
    bool open(const QString& database, QString* error);
    void close();
    bool is_open() const;
    // The database name given to the successful open(); empty when closed.
    QString path() const { return path_; }
    Dialect dialect() const { return dialect_; }

    // Creates the three tables and their indexes, all or nothing. For a file
    // path: a new SQLite file; an existing file is an error and is left
    // alone. For a URL: in an existing, empty PostgreSQL database (made by the
    // server's administrator, for example with createdb); a database that
    // already holds any of the three tables is an error and is left alone.
    //
    // A file path must name a new file in a folder that can be written: an
    // empty name, ":memory:", an SQLite "file:" URI, a name ending in a path
    // separator, a folder, and anything that exists at the path (a symbolic
    // link too, even one whose target is missing) are refused. The file is
    // created here, exclusively, and removed again only when this call
    // created it and then failed; nothing else is ever removed.
    static bool create_schema(const QString& database, QString* error);

    // Days on which `computer` logged any effort record (of any status), as
    // "d/M/yyyy" without leading zeros ("5/6/2005"), one per day, sorted by
    // date ascending.
    QStringList dates(const QString& computer, QString* error = nullptr) const;

    // GPS fixes of the window, oldest first.
    std::vector<Fix> gps(const QDateTime& from, const QDateTime& to, const QString& computer,
                         QString* error = nullptr) const;

    // The fix at exactly `tm` (one of them when the logging computer recorded
    // several in that second), or nullopt when there is none.
    std::optional<Fix> gps_at(const QDateTime& tm, const QString& computer, QString* error = nullptr) const;

    // Effort events of the window with status B, E, C, R or A, oldest first
    // (ties by id).
    std::vector<EffortEvent> effort(const QDateTime& from, const QDateTime& to, const QString& computer,
                                    QString* error = nullptr) const;

    // Start times of the circle-backs (status C records) of the window, oldest
    // first (ties by id).
    std::vector<QDateTime> quorvels(const QDateTime& from, const QDateTime& to, const QString& computer,
                                    QString* error = nullptr) const;

    // Sightings of the window, oldest first (ties by id). With
    // `porpoise_only` only the species codes P, ppho, PPHO and hp.
    std::vector<Sighting> sightings(const QDateTime& from, const QDateTime& to, const QString& computer,
                                    bool porpoise_only, QString* error = nullptr) const;

    // How long an edit waits for a lock held by another writer of the
    // database before it gives up and reports, in milliseconds
    // (DEFAULT_LOCK_WAIT_MS unless set). Applies at once and to later opens.
    static constexpr int DEFAULT_LOCK_WAIT_MS = 5000;
    void set_lock_wait(int milliseconds);
    int lock_wait() const { return lock_wait_ms_; }

    // Edits. Each is stored at once in its own transaction, together with
    // its entry in the edit log (edit_log.h), or not at all: a database
    // locked by another writer past the lock wait, one that cannot be written
    // (nor take the edit log), and an SQLite file removed or replaced by
    // another file since open() are errors naming the database, and nothing
    // is changed.
    //
    // Every edit states the value the user saw (`seen`). When the record no
    // longer holds it, because another window or observer changed it since
    // it was read, the edit is refused with a message naming both values,
    // and nothing is stored. `entry` (may be null) receives the id of the
    // edit's log entry.
    //
    // Sets the condition code of one effort record. An unknown id is an
    // error.
    bool set_subjective(qint64 effort_id, const std::optional<QString>& seen, const QString& code, QString* error,
                        qint64* entry = nullptr);

    // Rewrites the time of one sighting. An unknown id or an invalid time is
    // an error.
    bool set_sighting_time(qint64 sighting_id, const QDateTime& seen, const QDateTime& tm, QString* error,
                           qint64* entry = nullptr);

    // The entries of the edit log, oldest first, each with its record's time
    // and computer: all of them for an invalid `survey_day`, else those whose
    // record lies on that survey day (EditLogEntry::survey_day), whenever the
    // edit was made; with a `computer`, only those of records of that logging
    // computer (the stored name trimmed, as the queries compare it). A
    // database whose log was never made has none; reading it creates nothing.
    std::vector<EditLogEntry> history(const QDate& survey_day, QString* error,
                                      const QString& computer = QString()) const;

    // Restores the old value of log entry `entry_id`, stating its new value
    // as the value seen, and logs the undo as an entry of its own (`entry`,
    // may be null, receives its id). An unknown entry, and a record that no
    // longer holds the entry's new value, are refused and nothing is stored.
    bool undo(qint64 entry_id, QString* error, qint64* entry = nullptr);

    // Stores the missing condition codes of the window's effort records, as
    // missing_codes() finds them, in time order; each is stated Null as the
    // value seen, so that a code another observer filled in meanwhile is kept
    // and the fill refused. Each filled record is stored at once in its
    // own transaction, so a run that fails part way keeps the codes filled so
    // far. A window without a B record needs nothing and succeeds. A first B
    // record without a code is an error naming its time of day
    // ("subjective record missing at 10:00:00"), and nothing is changed.
    // `write_failed` (may be null) tells an edit the database did not take
    // (locked, read-only, removed) from a failure to read the records;
    // `stored` (may be null) receives every fill stored, with its entry.
    bool fill_missing_codes(const QDateTime& from, const QDateTime& to, const QString& computer, QString* error,
                            bool* write_failed = nullptr, std::vector<CodeFill>* stored = nullptr);

    // The stored text of a time, "yyyy-MM-ddTHH:mm:ss"; empty for an invalid
    // time.
    static QString time_text(const QDateTime& tm);
    // The time of a stored text, with Qt::UTC timespec; invalid when the text
    // is not of the stored form.
    static QDateTime time_from_text(const QString& text);
    // The same in a given form.
    static QString time_text(const QDateTime& tm, TimeForm form);
    static QDateTime time_from_text(const QString& text, TimeForm form);

    // The form of the stored times of `table` ("GPS", "effort" or
    // "sighting") found by the last successful open(); the tool's form for a
    // PostgreSQL database and for a table without rows.
    TimeForm time_form(const QString& table) const;

private:
    bool same_file_as_opened(QString* error) const;
    bool apply_lock_wait();
    bool store_edit(const FieldEdit& edit, QString* error, qint64* entry);
    std::optional<EditLogEntry> log_entry(qint64 id, QString* error) const;
    std::vector<EditLogEntry> read_log(const char* sql, const QVariantList& values, QString* error) const;

    DbConnection connection_;
    QString path_;
    Dialect dialect_ = Dialect::Sqlite;
    bool open_ = false;
    int lock_wait_ms_ = DEFAULT_LOCK_WAIT_MS;
    // The SQLite file that open() opened (device and inode).
    quint64 file_device_ = 0, file_inode_ = 0;
    // Stored time forms of GPS, effort and sighting, in that order.
    TimeForm forms_[3] = {TimeForm::IsoT, TimeForm::IsoT, TimeForm::IsoT};
};

}  // namespace lumbrith::review
