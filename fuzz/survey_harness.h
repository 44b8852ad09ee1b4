// The three survey files run through the whole import into the survey tables.
// Each harness varies one file and takes the other two from a small survey of
// two circle-back legs and two single legs, so that the varied file is read
// as far as a real survey would take it.
#pragma once

#include <string>
#include <string_view>

namespace lumbrith::fuzz {

inline constexpr std::string_view SURVEY_LEGS =
    "1 7 30 0 7 43 26 11 51.0 . 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 20 1 0 0 0 0 0 0 0 beaufort1 glare_strong 2 1\n"
    "1 7 44 31 7 45 34 12 . 10000 0 0 0 0 0 0 0 0 0 0 0 0 1 24 37 1 0 0 0 0 20 2 0 0 0 0 0 0 0 beaufort2 glare_none 2 "
    "2\n"
    "2 7 51 49 7 52 49 21 . 11900 0 0 0 0 0 0 0 0 1 27 30 2 0 0 0 0 0 0 0 0 20 2 0 0 0 0 0 0 0 beaufort3 glare_none "
    "Null 2\n"
    "2 8 19 44 8 36 22 11 51.9 . 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 20 1 0 0 0 0 0 0 0 beaufort1 glare_strong 1 "
    "1\n";

inline constexpr std::string_view SURVEY_SIGHTINGS =
    "1 'S' 7 30 19 -35 0 0 0 0 0 106\n"
    "1 'S' 7 32 29 -68 0 0 0 0 0 253\n"
    "1 'L' 7 45 3 -141 0 7 48 19 -82 86\n"
    "1 'T' 7 48 15 -102 -82 7 44 59 0 287\n"
    "1 'T' 7 48 29 -199 -82 7 45 13 0 340\n"
    "2 'L' 7 51 49 92 5 7 55 42 -9 2\n"
    "2 'S' 8 19 48 -171 0 0 0 0 0 26\n"
    "2 'S' 8 20 34 5 0 0 0 0 0 351\n";

inline constexpr std::string_view SURVEY_COVARIATES =
    "0 0.5 1 -2 3.25\n"
    "beaufort1 1\n"
    "beaufort2 2\n"
    "beaufort3 3\n"
    "glare_strong 0.5\n"
    "glare_none 0\n";

// Imports the three texts and
// checks what every import must hold: a refusal names its file and line, and a
// refused or cancelled import leaves the tables as they were.
void import_survey(std::string_view legs, std::string_view sightings, std::string_view covariates);

}  // namespace lumbrith::fuzz
