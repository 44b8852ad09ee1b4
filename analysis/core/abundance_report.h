// The density and abundance table of an imported survey: the legs placed in
// their strata, the fit's strip widths, and the table as text and as JSON.
#pragma once

#include <string>
#include <vector>

#include "analysis/core/abundance.h"
#include "analysis/core/strata.h"

namespace lumbrith::analysis {

// The survey's legs as the estimates take them, each with the stratum and unit
// the strata file gives it (the readers have checked that every leg has one).
std::vector<EffortLeg> effort_legs(const std::vector<SurveyLeg>& legs, const Strata& strata);

// The table as printed: a header line, then one line per stratum and the
// total, values separated by blanks, "-" where a value cannot be formed; then
// the notes ("note: STRATUM: ...").
std::string abundance_text(const AbundanceTable& table);

// The JSON value under the key "abundance": {"strata": [...], "total": {...}};
// a value that cannot be formed is null.
std::string abundance_json(const AbundanceTable& table);

// The table as CSV (--csv FILE): a header line with the keys of a JSON record
// in their order, then one line per stratum and the total. A value that cannot
// be formed is an empty cell; numbers are the shortest text that reads back as
// the same double, with '.' as decimal point whatever the locale. A stratum
// name holding a comma, a quote or a line break is quoted, its quotes doubled.
std::string abundance_csv(const AbundanceTable& table);

}  // namespace lumbrith::analysis
