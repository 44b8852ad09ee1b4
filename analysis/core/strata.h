// The two files that place a survey in its strata: the strata file (which
// stratum and sampling unit each effort leg belongs to) and the areas file
// (the area of each stratum). Both are checked against the legs of the
// imported survey, so that every leg is counted in exactly one stratum and
// every stratum has an area.
//
// Reading follows the record rule of the survey files (common/core/record.h):
// a record runs to the end of its line or to the first comma, leading blanks
// go, a value in double quotes loses its quotes, a CR before the line end is
// not part of the record; a record is cut into fields at single blanks
// (split_on_spaces), and a line without fields is skipped. Reading stops at
// the first empty line. A line whose first character after blanks is '#' is a
// comment. Fields are numbered from 1; a refusal names the file, the line and
// the field: "PATH:LINE: field K: what" ("PATH:LINE: what" for a whole line,
// "PATH: what" for something that is missing from the file).
//
// Strata file, one effort leg per line: KIND LEG STRATUM [UNIT]
//   KIND C (circle-back leg) or S (single leg): the two kinds number their
//   legs separately; LEG the leg's number in the leg file; STRATUM a name;
//   UNIT the sampling unit (a transect, or a day and transect) of the leg.
//   Without UNIT the leg is a sampling unit of its own.
// Areas file, one stratum per line: STRATUM AREA_KM2 (a number > 0).
#pragma once

#include <string>
#include <vector>

#include "analysis/core/state.h"

namespace lumbrith::analysis {

enum class LegKind { CircleBack, Single };

// One effort leg of the imported survey, as the density needs it.
struct SurveyLeg {
    LegKind kind = LegKind::CircleBack;
    int number = 0;
    double length_km = 0;
    int left_code = 3, right_code = 3;  // 1 good, 2 moderate, 3 not surveyed
    int n = 0;                          // its 'L' or 'S' sightings within the 0.5 km strip
};

// Perpendicular distance (km) up to which a leading-pass or single sighting
// counts in the density: the strip of the estimation's detection function.
inline constexpr double DENSITY_STRIP_KM = 0.5;

// The effort legs of the imported survey: circle-back legs (IGROUP rows with a
// condition code) then single legs (ISINGLE rows with a condition code), each
// in number order, with the sightings of DL counted on their legs.
std::vector<SurveyLeg> survey_legs(const SurveyTables& tables);

// "circle-back leg 3" / "single leg 3".
std::string leg_name(LegKind kind, int number);

// One line of the strata file.
struct StratumLeg {
    LegKind kind = LegKind::CircleBack;
    int leg = 0;
    std::string stratum;
    std::string unit;  // empty: the leg is a unit of its own
    int line = 0;      // its line in the strata file
};

struct Strata {
    std::vector<StratumLeg> legs;    // in file order
    std::vector<std::string> names;  // the strata in order of first appearance
    bool units_given = false;        // some line names a UNIT
};

// Reads the strata text (`path` names it in messages) against the legs of the
// survey. Refused (false, with `*error`): a line that is not KIND LEG STRATUM
// [UNIT], a leg that the leg file does not have, a leg named twice, a unit
// named in two strata, and a leg of the leg file that the text leaves out.
bool read_strata_text(const std::string& text, const std::string& path, const std::vector<SurveyLeg>& legs,
                      Strata& strata, std::string* error);
bool read_strata_file(const std::string& path, const std::vector<SurveyLeg>& legs, Strata& strata, std::string* error);

struct StratumArea {
    std::string stratum;
    double area_km2 = 0;
};

// Reads the areas text against the strata; the areas come back in the order
// of strata.names. Refused: a line that is not STRATUM AREA_KM2, a stratum
// the strata file does not name, a stratum named twice, an area that is not a
// number or not more than 0, and a stratum without an area.
bool read_areas_text(const std::string& text, const std::string& path, const Strata& strata,
                     std::vector<StratumArea>& areas, std::string* error);
bool read_areas_file(const std::string& path, const Strata& strata, std::vector<StratumArea>& areas,
                     std::string* error);

}  // namespace lumbrith::analysis
