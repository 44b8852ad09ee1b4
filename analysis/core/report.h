// One page that brings a fit together: the data, the estimates with their
// uncertainty, g(0), the goodness of fit, the model comparison, the bootstrap,
// the abundance table, the figures and how the run was made. Plain values in,
// one HTML text out: no network, no script, inline CSS, every text escaped, so
// the page prints and travels as it is. Also the folder it goes into, written
// whole: built under a temporary name beside the final one, then put in place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/core/abundance.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/detection.h"
#include "analysis/core/gof.h"
#include "analysis/core/model_compare.h"
#include "analysis/core/state.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {

struct FitResult;

// Text with &, <, >, " and ' replaced by their entities.
std::string html_escape(std::string_view text);

// Effort by kind of leg and the conditions of its two sides.
struct EffortRow {
    std::string kind;       // "circle-back" or "single"
    std::string condition;  // "good / good", "good / moderate", ...
    int legs = 0;
    double km = 0;
};

struct DataSummary {
    std::vector<EffortRow> effort;
    int leading = 0;        // leading-pass sightings of circle-back legs
    int single = 0;         // sightings of single legs
    int trailing = 0;       // trailing-pass sightings that may be re-sightings
    int circles = 0;        // circle-back legs, one circle each
    int multi_leading = 0;  // circle-back legs with more than one leading sighting
};

// Legs and km by kind and condition, sightings by kind, from the imported tables.
DataSummary summarise_data(const SurveyTables& tables);

// One row of the fit table.
struct ReportParameter {
    std::string name;  // engine name: ESW
    double estimate = 0;
    bool free = false;
    bool on_bound = false;  // a free estimate at its lower or upper bound
    std::optional<double> se, low, high;
    std::string uncertainty_source;  // "profile (--sd)", "bootstrap"; empty without SE
};

// The table from a fit: every parameter, those of `free` estimated, SE and a
// 95 % interval (estimate ± 1.96 SE) of ESW and ESWMOD from the profile fits,
// replaced by the bootstrap SE and percentile interval where `bootstrap` has one.
std::vector<ReportParameter> report_parameters(const FitResult& r, const ParameterSet& free,
                                               const BootstrapSummary* bootstrap = nullptr);

// Unit and one-line meaning of a parameter by engine name; empty when unknown.
std::pair<std::string, std::string> parameter_unit_and_meaning(const std::string& name);

// One column of the report's fit table: its header and a parameter's cell,
// HTML-escaped (a number as printed_cell writes it, "-" without a value).
struct FitColumn {
    const char* header = "";
    std::string (*cell)(const ReportParameter&) = nullptr;
};

// The fit table's columns, left to right: parameter, estimate, SE, CV, the
// 95 % interval, unit, status, bound flag, where the interval comes from, and
// the meaning. A new column is one entry here (and its value in
// ReportParameter when the row does not hold it yet).
const std::vector<FitColumn>& fit_columns();

struct BootstrapFacts {
    int replicates = 0;
    std::uint64_t seed = 0;
    int circle_legs = 0, single_legs = 0;
    BootstrapSummary summary;
};

struct InputFile {
    std::string path;
    std::string sha256;  // hex; empty when unreadable
};

// SHA-256 of the file's bytes in lower-case hex; empty when it cannot be read.
std::string file_sha256(const std::string& path);

struct ReportInput {
    std::string survey;  // the survey's name for the title: the import prefix
    DataSummary data;
    std::vector<ReportParameter> parameters;
    double negative_log_likelihood = 0;
    int ifail = 0;
    std::optional<TracklineDetection> g0;
    std::string g0_note;               // why the SE of g(0) may understate
    std::optional<GoodnessOfFit> gof;  // empty: not formed (covariates)
    std::vector<ModelRow> models;      // the AIC table of --compare, in AIC order; empty without
    const BootstrapFacts* bootstrap = nullptr;
    const AbundanceTable* abundance = nullptr;
    std::vector<std::string> figures;  // PNG file names beside index.html
    std::vector<std::string> warnings;
    std::string version, command_line, seed;
    std::vector<InputFile> inputs;
};

// The page.
std::string report_html(const ReportInput& in);

// The goodness of fit of the fitted detection function. The shape parameters
// HAZA, HAZB and HAZA_REDU count as estimated from the distances when free in
// the fit, or all three when the pre-estimation ran.
GoodnessOfFit fit_check(const SurveyTables& tables, const FitResult& r, const ParameterSet& free);

// g(0) and the mean detection probability of the fit, with standard errors
// where the profile fits gave them; empty when the curves cannot be scaled.
std::optional<TracklineDetection> fitted_trackline(const FitResult& r);

// The report of one fit on the survey `core` imported: data summary, fit
// table (with `free` the estimated parameters), g(0)
// and, without a covariates file, the goodness of fit. The caller adds the
// model comparison, bootstrap, abundance and run facts.
ReportInput fit_report(const SurveyTables& tables, const FitResult& r, const ParameterSet& free, bool with_covariates);

// The program's version.
std::string program_version();

// Writes the report folder `dir` whole (write_folder_atomically): `figures`
// draws its PNG files into the folder first (may be empty), then index.html
// links every PNG found there.
bool write_report(const std::string& dir, ReportInput in,
                  const std::function<bool(const std::string& folder, std::string* error)>& figures,
                  std::string* error);

// The PNG files directly in `folder`, by name.
std::vector<std::string> png_files(const std::string& folder);

// Writes the folder `dir` whole: `fill` writes everything into the temporary
// folder it is given (beside `dir`), then the temporary folder takes the place
// of `dir`, which an earlier report is replaced by only now. When `fill` or a
// step fails, `dir` stays as it was, the temporary folder is removed, and
// `error` says why.
bool write_folder_atomically(const std::string& dir,
                             const std::function<bool(const std::string& folder, std::string* error)>& fill,
                             std::string* error);

}  // namespace lumbrith::analysis
