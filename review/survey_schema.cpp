// The tables of the survey database; see survey_schema.h.
#include "survey_schema.h"

namespace lumbrith::review {

// Returns the three tables GPS, effort and sighting, each ending with the computer field; every
// call after the first returns the same vector.
const std::vector<SurveyTable>& survey_tables() {
    // Named flags for SurveyField's third argument (whether the field may be null) and fourth
    // (whether the tool reads it), so each row reads by meaning.
    constexpr bool NOT_NULL = true, NULL_ALLOWED = false;
    constexpr bool READ = true, NOT_READ = false;
    // Every table numbers its records, holds their time and the logging
    // computer that wrote them; the tool reads the id of effort records and
    // sightings only.
    const auto id = [](bool read) { return SurveyField{"id", FieldType::Key, NULL_ALLOWED, read, ImportRead::Not}; };
    // Shared by every table: the record's time and its computer are never null and always read.
    const SurveyField tm{"tm", FieldType::Time, NOT_NULL, READ, ImportRead::Time};
    const SurveyField computer{"computer", FieldType::Text, NOT_NULL, READ, ImportRead::Text};
    // Built once, on the first call (C++ runs a local static's initialiser a single time), from
    // copies of the fields above.
    static const std::vector<SurveyTable> tables{
        {"GPS",
         {
             id(NOT_READ),
             tm,
             {"lat", FieldType::Real, NOT_NULL, READ, ImportRead::Number},
             {"lon", FieldType::Real, NOT_NULL, READ, ImportRead::Number},
             computer,
         }},
        {"effort",
         {
             id(READ),
             tm,
             {"status", FieldType::Text, NULL_ALLOWED, READ, ImportRead::Text},
             {"subjective", FieldType::Text, NULL_ALLOWED, READ, ImportRead::Text},
             computer,
         }},
        {"sighting",
         {
             id(READ),
             tm,
             {"lat", FieldType::Real, NULL_ALLOWED, READ, ImportRead::Number},
             {"lon", FieldType::Real, NULL_ALLOWED, READ, ImportRead::Number},
             {"LT", FieldType::Text, NULL_ALLOWED, READ, ImportRead::Text},
             {"dec_angle", FieldType::Real, NULL_ALLOWED, READ, ImportRead::Number},
             {"side", FieldType::Text, NULL_ALLOWED, READ, ImportRead::Text},
             {"species", FieldType::Text, NULL_ALLOWED, READ, ImportRead::Text},
             {"transect_no", FieldType::Text, NULL_ALLOWED, READ, ImportRead::AnyAsText},
             computer,
         }},
    };
    // The vector is static, so the reference stays valid for the rest of the program.
    return tables;
}

}  // namespace lumbrith::review
