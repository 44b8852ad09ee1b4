// The review window's settings file, review.ini.
//
// review.ini keeps the four settings fields of the review window between
// runs. The window reads it once at load and writes it once at a normal
// close; the file lives in the current directory (the caller passes its path).
//
// Layout: four lines, one value per line, in this order:
//
//   1  txtPath      data folder, with a trailing path separator
//   2  txtDatabase  database file name (or, later, a postgresql:// URL)
//   3  txtMap       map file name
//   4  txtComputer  logging computer
//
// Reading a line follows the tool's text-file record rules: leading blanks
// (spaces and tabs) are dropped; a value that then starts with a double quote
// runs up to the next double quote, commas included, and loses its quotes and
// the blanks that lead inside them; any other value runs up to the first
// comma or the end of the line. A value therefore never starts with a blank. Text
// after the value on the same line is ignored. Trailing blanks of an unquoted
// value are kept. Lines may end in LF or CRLF; a UTF-8 byte order mark at the
// start of the file is skipped. Lines after the fourth are ignored.
//
// Writing puts each value on its own line followed by LF, in UTF-8, without
// its leading blanks (the reader would drop them). A value that the reader
// would otherwise cut or change (one that contains a comma, or starts with a
// double quote or a byte order mark) is written in double quotes.
//
// The file holds no password and none may be put in it: a database named by
// URL carries at most a user and host, and the password comes from the
// database client's own password file (~/.pgpass). save_settings drops a
// password from a txtDatabase URL before writing it. The settings are stored verbatim as
// text; they are not checked here (an unusable value shows up when it is
// used).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace lumbrith::review {

// The four settings, named as the window's fields that show them.
struct ReviewSettings {
    QString txtPath;
    QString txtDatabase;
    QString txtMap;
    QString txtComputer;

    friend bool operator==(const ReviewSettings&, const ReviewSettings&) = default;
};

// Reads review.ini at `path` into `s`.
//
// A missing file, or a file with fewer than four lines, is not an error: each
// value the file does not hold is taken from `defaults`, and the names of
// those fields ("txtPath", "txtDatabase", "txtMap", "txtComputer", in file
// order) are put in `missing` (may be null; cleared first). An empty line is a
// value (the empty text), not a missing one.
//
// Returns false when the file exists but cannot be read (for example it is a
// folder or access is denied); `error` (may be null) then names the file and
// `s` holds `defaults`, so the window can still start.
bool load_settings(const QString& path, ReviewSettings& s, const ReviewSettings& defaults, QStringList* missing,
                   QString* error);

// Writes `s` to review.ini at `path`, replacing its contents atomically: the
// old file stays untouched unless the new one is complete. txtDatabase is
// written as database_without_password gives it. The lines of the old file
// after its fourth (the [species] section) are written after the four values
// as they were.
//
// A value that cannot be read back as written is refused, and nothing is
// written: a value containing a line break, or one that must be quoted (see
// above) and itself contains a double quote. Returns false with `error` (may
// be null) naming the field or the file.
bool save_settings(const QString& path, const ReviewSettings& s, QString* error);

// txtDatabase as it may be stored and shown: a PostgreSQL URL
// ("postgresql://user:secret@host/db?password=secret") loses its password,
// in the user part and as a "password" query item (any letter case, percent
// encoded or not); the rest of the text is kept as typed. Any other text (a
// file name) is returned unchanged. `had_password` (may be null) tells whether
// a password was dropped.
QString database_without_password(const QString& database, bool* had_password = nullptr);

// Where a survey database password belongs, said once when the window drops
// one that was typed into txtDatabase.
QString password_note();

// The value of one record of a review.ini line, by the reading rules above.
// `line` carries no line end.
QString settings_record_value(const QString& line);

// ---------------------------------------------------------------------------
// Species names
//
// Observers write one animal under several codes (harbour porpoise as P,
// PPHO, ppho or hp). The day's summary counts sightings by species name: each
// code is looked up, ignoring letter case, in a table of codes and names, and
// a code the table lacks is counted under itself. The table holds the
// harbour porpoise's four codes; review.ini extends it (or gives a code
// another name) in a section of its own after the four settings:
//
//   [species]
//   hp = harbour porpoise
//   mb = minke whale
//   BACU = minke whale
//
// one "CODE = NAME" a line, blanks around either dropped; blank lines and
// lines starting with "#" or ";" are notes. The section runs to the next line
// that starts with "[" or to the end of the file; lines after the four
// settings outside it are ignored, and kept as they are when the window
// writes the file.
class SpeciesNames {
public:
    // The built-in table: P, PPHO, ppho and hp are "harbour porpoise".
    SpeciesNames();

    // `code` (any letter case) is `name` from now on.
    void add(const QString& code, const QString& name);
    // The name of `code`: the table's, ignoring letter case, else the code.
    QString name_of(const QString& code) const;
    // Every code of the table in lower case with its name, by code.
    QList<std::pair<QString, QString>> entries() const;

private:
    QList<std::pair<QString, QString>> names_;  // lower-case code, name
};

inline const QString HARBOUR_PORPOISE = QStringLiteral("harbour porpoise");

// The built-in table with the [species] section of review.ini at `path` put
// in. A missing file, or a file without the section, gives the built-in
// table. False with `error` (may be null) naming the file, the line and the
// field when a line of the section is not "CODE = NAME" or the file cannot be
// read; `names` is then the built-in table.
bool load_species_names(const QString& path, SpeciesNames& names, QString* error);

}  // namespace lumbrith::review
