// The tables of the survey database; see survey_schema.h.
#include "review/core/survey_schema.h"

namespace lumbrith::review {

namespace {

constexpr bool NOT_NULL = true, NULL_ALLOWED = false;
constexpr bool READ = true, NOT_READ = false;

}  // namespace

const std::vector<SurveyTable>& survey_tables() {
    // Every table numbers its records and holds their time and the logging
    // computer that wrote them; the tool reads the id of effort records and
    // sightings only. Every other field is read by the tool and copied by the
    // import.
    const auto id = [](bool read) { return SurveyField{"id", FieldType::Key, NULL_ALLOWED, read, ImportRead::Not}; };
    const SurveyField tm{"tm", FieldType::Time, NOT_NULL, READ, ImportRead::Time};
    const SurveyField computer{"computer", FieldType::Text, NOT_NULL, READ, ImportRead::Text};
    const auto real = [](const char* name, bool not_null = NULL_ALLOWED) {
        return SurveyField{name, FieldType::Real, not_null, READ, ImportRead::Number};
    };
    const auto text = [](const char* name) {
        return SurveyField{name, FieldType::Text, NULL_ALLOWED, READ, ImportRead::Text};
    };
    // Whatever Access holds in a sighting's transect number is kept as text.
    const SurveyField transect_no{"transect_no", FieldType::Text, NULL_ALLOWED, READ, ImportRead::AnyAsText};

    static const std::vector<SurveyTable> tables{
        {"GPS", {id(NOT_READ), tm, real("lat", NOT_NULL), real("lon", NOT_NULL), computer}},
        {"effort", {id(READ), tm, text("status"), text("subjective"), computer}},
        {"sighting",
         {id(READ), tm, real("lat"), real("lon"), text("LT"), real("dec_angle"), text("side"), text("species"),
          transect_no, computer}},
    };
    return tables;
}

}  // namespace lumbrith::review
