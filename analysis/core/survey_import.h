// Import of a real survey: the leg file (prefix + ".leg"), the sighting file
// (prefix + ".sig") and the optional covariates file fill the survey tables in
// the layout the estimation engine unpacks.
//
// Reading the files. A record runs up to the end of its line or up to the first
// comma; the text after a comma is the next record. Leading blanks are dropped
// and a value in double quotes loses its quotes; a CR before the line end is
// not part of the record. Reading a file stops at the first empty record (an
// empty line, or a line of blanks); a file that simply ends counts as ending
// there. A record is cut into fields with split_on_spaces; a record without
// fields (only bracketed words, say) is skipped. Fields are numbered from 1.
//
// Numbers are decimal text with a point ("12", "-3.5", ".5", "1e3", "+7").
// Integer fields are rounded to the nearest whole number, halves to even, when
// they carry a fraction; the speed and the circle-back distance of a leg are
// held as 32-bit floats.
//
// Leg file, one effort leg per line:
//   1 leg number 1..2000; 2-4 start h m s; 5-7 end h m s; 8 condition code
//   (tens = left side, units = right side; 1 good, 2 moderate, 3 not surveyed);
//   9 speed m/s; 10 circle-back distance m (both "." = as on the leg line before);
//   11-30 histogram of the cross-track offset between the passes; 31 bin width W m;
//   32 leg type (2 = circle-back leg, anything else = single leg); 33-39 unused;
//   with a covariates file 40, 41 covariate names and 42, 43 classes ("Null" = 3, 1).
// Sighting file, one sighting per line:
//   1 leg number; 2 type 'L' (leading pass), 'T' (trailing pass) or 'S' (single
//   sighting); 3-5 first time h m s; 6 signed perpendicular distance y m
//   (negative = left); 7 cross-track offset of the sighting's pass m; 8-10 second
//   time h m s; 11 cross-track offset of the other pass m; 12 swimming direction
//   relative to the track in degrees, negative = unknown.
// Covariates file: a header line of five numbers, then up to 10 "name value" rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/core/state.h"

namespace lumbrith::analysis {

// Splits one record at single blanks, dropping empty pieces and pieces that
// start with '[' or end with ']' (so "[note]" disappears, and of "[a b c]" only
// "b" stays). Tabs are ordinary characters.
std::vector<std::string> split_on_spaces(const std::string& record);

// Asked when a sighting lies on a side that its leg's condition code marks as
// not surveyed. The message is "impossible sighting to left on leg " + n for a
// single sighting, "impossible sighting to left on leg" + n or
// "impossible sighting to right on leg" + n otherwise. true = OK: the code of
// that side is lowered from 3 to 2 and the import goes on; false = Cancel.
using SideQuestion = std::function<bool(const std::string& message)>;

enum class ImportStatus { Ok, Failed, Cancelled };

// The model's strip reaches 500 m on each side of the track: a sighting with
// |y| > 500 m (field 6) lies outside every detection function the fit knows.
struct ImportOptions {
    // false: such a sighting is refused (Failed, naming file, line, field 6,
    // the distance and the strip). true: it is left out as if its line were
    // not there, with one warning naming how many and on which lines; the
    // tables count them in beyond_strip.
    bool truncate = false;
};

// Reads prefix + ".leg", prefix + ".sig" and, when `covariates_path` is not
// blank (it sorts after 13 blanks in character-code order), the covariates
// file, and fills `tables`: DL, DT, IT, IGROUP, ISINGLE, the counts,
// multi_L_groups, the kilometre texts and covariate_header. Rows and columns the
// files do not name keep their contents, except IGROUP columns 1 to 10, which
// are cleared in every row.
//
// Ok: `tables` holds the survey. Failed: `*error` says what is wrong, as
// "PATH:LINE: field K: what" (or "PATH:LINE: what" for a whole line, or
// "PATH: cannot open ..."). Cancelled: the user answered Cancel to a side
// question (an empty `ask` counts as Cancel); `*error` holds that question.
// In both of these cases `tables` is left exactly as it was. `error` may be null.
//
// Refused as Failed as well: a leg number used twice for legs of one kind, a
// leg whose end time is not after its start, a leg file without circle-back
// legs, a sighting file without sightings, an 'L' or 'T' sighting on a single
// leg (or an 'S' on a circle-back leg), and 'L' (or 'T') sightings of one leg
// that other legs' leading or single (trailing) sightings split, since a circle
// takes every row from its first to its last sighting.
//
// `warnings` (may be null) receives, for each file whose reading stopped at an
// empty line with more content after it, "PATH:LINE: reading stopped at this
// empty line; N lines after it were not read", and the warning of the
// sightings left out beyond the strip (`options`).
//
// A UTF-8 byte order mark at the start of a file is skipped. A record with too
// few fields that a comma cut from its line says that a comma ends a record
// and that the decimal separator is a point; one whose line holds tabs says
// that fields are separated by blanks. A field's text is shown quoted with its
// control characters escaped (text::quoted).
ImportStatus import_survey_files(const std::string& prefix, const std::string& covariates_path, SurveyTables& tables,
                                 const SideQuestion& ask, std::string* error,
                                 std::vector<std::string>* warnings = nullptr, const ImportOptions& options = {});

// The same import from the texts of a leg file and a sighting file held in
// memory (no covariates file); messages name them `name` + ".leg" and ".sig".
ImportStatus import_survey_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                                 SurveyTables& tables, const SideQuestion& ask, std::string* error,
                                 const ImportOptions& options = {});

// The same with a covariates file (read from `covariates_path` when not
// blank) and the warnings of import_survey_files.
ImportStatus import_survey_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                                 const std::string& covariates_path, SurveyTables& tables, const SideQuestion& ask,
                                 std::string* error, std::vector<std::string>* warnings, const ImportOptions& options);

// The records of a survey file as the import reads them, up to the first empty
// record. False (with a message naming the file) when it cannot be opened.
bool read_survey_records(const std::string& path, std::vector<std::string>& records, std::string* error);
// The same of a file's text held in memory.
std::vector<std::string> survey_records_of_text(const std::string& text);

}  // namespace lumbrith::analysis
