// The SQL texts of the survey database, per dialect, shared by the files
// that define SurveyDb (survey_db*.cpp); not for use outside them.
#pragma once

#include "review/core/survey_db.h"
#include "review/core/survey_schema.h"

#include <QString>

#include <vector>

namespace lumbrith::review {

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
    const char* set_subjective;      // (code, id, code seen)
    const char* set_sighting_time;   // (tm, id, tm seen)
    const char* subjective_of;       // (id) -> the stored code
    const char* sighting_time_of;    // (id) -> the stored time
    // () -> id, tm, computer of every effort record / sighting that the edit
    // log names (the log must exist).
    const char* edited_effort;
    const char* edited_sightings;
};

// The texts of `dialect`.
const SqlTexts& sql_texts(Dialect dialect);

// The CREATE TABLE statement of `table`: its fields in order, each with its
// type, NOT NULL where the field must hold a value, and the stored-time check.
QString create_table(const SqlTexts& sql, const SurveyTable& table);

// The message of a query or an edit on a closed database.
QString not_open_text();

}  // namespace lumbrith::review
