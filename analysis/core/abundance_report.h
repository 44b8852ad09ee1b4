// The density and abundance table of an imported survey: the legs placed in
// their strata, the fit's strip widths, and the table as text and as JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/core/abundance.h"
#include "analysis/core/strata.h"

namespace lumbrith::analysis {

struct FitResult;

// A value of a printed table: six significant digits, "-" where it cannot be
// formed (the JSON and CSV carry every digit).
std::string printed_cell(const std::optional<double>& v);

// Rows of cells as lines of columns padded to their widest cell, the first
// column left-aligned and the others right-aligned.
std::string aligned_rows(const std::vector<std::vector<std::string>>& rows);

// What --strata and --areas give a run: the imported survey's effort legs,
// the stratum and unit of each, and the strata's areas.
struct StrataRun {
    std::vector<SurveyLeg> legs;
    Strata strata;
    std::vector<StratumArea> areas;
    std::vector<StratumSize> sizes() const;
};

// The table from the fit `r`: ESW and ESWMOD, their covariance when --sd
// formed it, and the detection df (the counted sightings less the `free`
// parameters).
AbundanceTable abundance_table(const StrataRun& s, const FitResult& r, int free);

// The survey's legs as the estimates take them, each with the stratum and unit
// the strata file gives it (the readers have checked that every leg has one).
std::vector<EffortLeg> effort_legs(const std::vector<SurveyLeg>& legs, const Strata& strata);

// The table as printed, for a person to read, in three parts as the
// distance-sampling packages print it: effort and encounter rate, density, and
// abundance, each a heading line with its units, a line of column names, then
// one line per stratum and the total, in aligned columns of six significant
// digits, "-" where a value cannot be formed; with a bootstrap its SE and
// percentile interval beside the analytic ones; then the notes
// ("note: STRATUM: ...").
std::string abundance_text(const AbundanceTable& table);

// The JSON value under the key "abundance": {"strata": [...], "total": {...}};
// a value that cannot be formed is null. With a bootstrap every record also has
// bootstrap_density_se, _lcl, _ucl and bootstrap_abundance_se, _lcl, _ucl, and
// "bootstrap_replicates" gives the replicates behind them.
std::string abundance_json(const AbundanceTable& table);

// The table as CSV (--csv FILE): a header line with the keys of a JSON record
// in their order, then one line per stratum and the total. A value that cannot
// be formed is an empty cell; numbers are the shortest text that reads back as
// the same double, with '.' as decimal point whatever the locale. A stratum
// name holding a comma, a quote or a line break is quoted, its quotes doubled.
std::string abundance_csv(const AbundanceTable& table);

}  // namespace lumbrith::analysis
