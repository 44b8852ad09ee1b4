// Import of an Access survey database (.mdb) into a new SQLite survey
// database.
//
// The field teams' logging computers write Access 2000 files. The review tool
// works on SQLite (see survey_db.h), so such a file is copied once into a new
// SQLite survey database: the tables GPS (tm, lat, lon, computer), effort (tm,
// status, subjective, computer) and sighting (tm, lat, lon, LT, dec_angle,
// side, species, transect_no, computer). Other tables and fields of the
// Access file are not copied.
//
// The Access file is read with the mdbtools programs (mdb-ver, mdb-tables,
// mdb-export), started directly with an argument list, never through a shell.
// mdb-export writes each table as CSV with a fixed date-time format; the CSV
// reader and the row converter below turn that text into the survey
// database's values, and are public so that they can be checked on text of
// that form.
//
// mdb-export's CSV: the first line names the columns; fields are separated by
// commas, records end with a line feed; text and date-time fields are wrapped
// in double quotes, a quote inside them is doubled, and line breaks inside
// them are kept as they are; numbers are not quoted; a Null is an empty,
// unquoted field. (mdbtools writes a zero-length text the same way as a Null,
// so such a text arrives as Null.)
//
// All-or-nothing: the output must not exist; the new database is written
// under a hidden temporary name in the output's folder and renamed to the
// output path only when every row has been copied. On any failure nothing is
// left at the output path.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

namespace lumbrith::review {

// Called while rows are copied: the table and the number of its rows copied
// so far (every few thousand rows, and once with the total when the table is
// done).
using MdbImportProgress = std::function<void(const QString& table, qint64 rows)>;

// Rows copied per table by a successful import.
struct MdbImportCounts {
    qint64 gps = 0;
    qint64 effort = 0;
    qint64 sighting = 0;
};

// Copies the tables GPS, effort and sighting of the Access database at
// `mdb_path` into a new SQLite survey database at `sqlite_path`. False with a
// message in `error` (may be null) when the input is missing or unreadable,
// is not an Access database, lacks a table or field, holds a value that
// cannot be read (named by table, row and field), when mdbtools is not
// installed, or when the output exists or cannot be written; then nothing is
// left at `sqlite_path`. `counts` (may be null) receives the rows per table.
bool import_mdb(const QString& mdb_path, const QString& sqlite_path, QString* error,
                const MdbImportProgress& progress = {}, MdbImportCounts* counts = nullptr);

// The command line "--import-mdb IN.mdb OUT.sqlite": `args` are the two paths.
// Prints progress and any error to stderr and, on success, one summary line
// with the rows per table to stdout. Returns 0 on success, 1 on failure, 2 on
// wrong arguments.
int run_import_mdb(const QStringList& args);

// ---------------------------------------------------------------------------
// The pieces of the import, public so that they can be checked on their own.
// ---------------------------------------------------------------------------

// One field of a CSV record as mdb-export writes it.
struct CsvField {
    QByteArray text;      // the field's bytes (UTF-8), quotes removed and undoubled
    bool quoted = false;  // written in quotes (text and date-time fields)

    // An empty, unquoted field: a Null.
    bool is_null() const { return !quoted && text.isEmpty(); }
};

using CsvRecord = std::vector<CsvField>;

// Reads mdb-export's CSV incrementally: bytes are fed as they arrive, and
// every complete record is handed out. A line break inside quotes belongs to
// the field; a line feed outside quotes ends the record (a carriage return
// before it is dropped).
class MdbCsvReader {
public:
    // Reads `data`, appends the records completed by it to `records`. False
    // with a message naming the line when the text is not well-formed CSV (a
    // quote inside an unquoted field, or text after a closing quote).
    bool feed(const QByteArray& data, std::vector<CsvRecord>* records, QString* error);
    // Ends the input: a last record without a line feed is handed out; an
    // unterminated quoted field is an error.
    bool finish(std::vector<CsvRecord>* records, QString* error);
    // Line of the input being read, from 1 (for messages).
    qint64 line() const { return line_; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    void end_field();
    void end_record(std::vector<CsvRecord>* records);

    State state_ = State::FieldStart;
    CsvField field_;
    CsvRecord record_;
    qint64 line_ = 1;
};

// The three tables copied.
enum class MdbTable { GPS, Effort, Sighting };

// Turns records of one table's mdb-export output into values for the survey
// database, in the order of fields().
//
// Conversions: `tm` must be a time of the form yyyy-MM-ddTHH:mm:ss and is
// stored in that form; lat, lon and dec_angle are numbers (written with a
// decimal point), Null stays Null where the survey database allows it (a Null
// GPS position, tm or computer is an error); texts are kept exactly, with
// their blanks; transect_no keeps any value as text, a number as Access shows
// it (3, not 3.0000). An error names the table, the row (data rows counted
// from 1) and the field.
class MdbRowConverter {
public:
    explicit MdbRowConverter(MdbTable table);

    // The table's name in both databases ("GPS", "effort", "sighting").
    QString table_name() const;
    // The survey database's fields filled, in the order of the values.
    QStringList fields() const;

    // Finds the fields in the header record (names compared without regard
    // to letter case, as Access does). A missing field is an error naming the
    // table and the field.
    bool set_header(const CsvRecord& header, QString* error);

    // Converts data row `row` (from 1). A record with another number of
    // fields than the header, or a value that cannot be read, is an error.
    bool convert(const CsvRecord& record, qint64 row, QVariantList* values, QString* error) const;

private:
    MdbTable table_;
    std::vector<int> columns_;  // header column of each of fields()
    int header_size_ = -1;
};

}  // namespace lumbrith::review
