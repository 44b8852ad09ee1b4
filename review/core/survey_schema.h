// The three tables of the survey database and their fields, written down once.
//
// Every use of the tables derives from this list: the tables create_schema
// makes (fields in this order, with their types and NOT NULLs), the tables
// and fields open() requires, and the fields the Access import fills and how
// it reads each of them.
#pragma once

#include <vector>

namespace lumbrith::review {

// What a field holds; each SQL dialect has its own type for it (see
// survey_sql.cpp).
enum class FieldType {
    Key,   // the record's id, numbered by the database
    Time,  // a stored time (see survey_db.h, "Stored times")
    Real,  // a number
    Text,  // a text
};

// How the Access import reads a field of mdb-export's output.
enum class ImportRead {
    Not,        // not copied: the new database numbers its records itself
    Time,       // a stored time text
    Number,     // a number
    Text,       // text kept as it is
    AnyAsText,  // any value as text (a number as Access shows it)
};

struct SurveyField {
    const char* name;
    FieldType type;
    // NOT NULL in a database made by create_schema; the import refuses a
    // Null there.
    bool not_null;
    // Read by the tool: open() refuses a database whose table lacks it.
    bool read;
    ImportRead import;
};

struct SurveyTable {
    const char* name;
    std::vector<SurveyField> fields;
};

// The tables GPS, effort and sighting, in that order.
const std::vector<SurveyTable>& survey_tables();

}  // namespace lumbrith::review
