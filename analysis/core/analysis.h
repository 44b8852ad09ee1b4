// The analysis as typed tasks: read a survey, fit it, and what follows from a
// fit. Each task takes an options type with defaults and one validation that
// names the bad field, and returns a result with named fields. The command
// line, the R package and the window's run control are adapters onto these:
// none of them hands values on as panel text, and nothing downstream of a fit
// reads a file or a panel again, since a fit carries its survey and options.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/core/abundance_report.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/gof.h"
#include "analysis/core/model_compare.h"
#include "analysis/core/stratified_bootstrap.h"
#include "analysis/core/estimation.h"
#include "analysis/core/simulated_survey.h"
#include "analysis/core/state.h"
#include "analysis/core/survey_import.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {

// ---------------------------------------------------------------- surveys

struct SurveyOptions {
    std::string prefix;      // reads PREFIX.leg and PREFIX.sig
    std::string covariates;  // a covariates file; empty: none
    // Sightings farther than 500 m from the track: left out with a warning
    // (true), or the survey is refused (false).
    bool truncate = false;
    // Asked when a sighting lies on a side marked as not surveyed; empty:
    // accepted (the side counts as moderate) with a warning.
    SideQuestion ask;
    // Empty when the options can be used; otherwise the field and what is wrong.
    std::string validate() const;
};

// A survey read and checked: its tables in the engine's layout and its legs
// with their sightings as the bootstrap draws them.
struct Survey {
    std::string name;        // for titles: the prefix's file name
    std::string prefix;      // the files it was read from
    std::string covariates;  // the covariates file read; empty: none
    bool truncate = false;
    std::shared_ptr<const SurveyTables> tables;
    std::shared_ptr<const SurveyUnits> units;  // empty when the legs could not be grouped
    std::string units_error;                   // why not
    std::vector<std::string> warnings;         // lines not read, sightings left out, sides accepted
    bool has_covariates() const { return !covariates.empty(); }
};

struct SurveyRead {
    ImportStatus status = ImportStatus::Failed;
    std::string error;                  // PATH:LINE: field K: what, for a refused survey
    std::vector<std::string> warnings;  // also of a refused survey
    std::shared_ptr<const Survey> survey;
    bool ok() const { return status == ImportStatus::Ok; }
};

SurveyRead read_survey(const SurveyOptions& options);

// A survey given as the texts of its two files, held in memory (the R
// package's surveys); messages name them NAME.leg and NAME.sig.
struct SurveyTextOptions {
    SurveyTexts texts;
    std::string name = "survey";
    std::string covariates;  // a covariates file; empty: none
    bool truncate = false;
    SideQuestion ask;  // as SurveyOptions::ask
    std::string validate() const;
};
SurveyRead survey_from_texts(const SurveyTextOptions& options);

// ------------------------------------------------------------------- fits

// The free parameters of the window's default boxes: ENCP, ENCPSINGLE, ESW,
// ESWMOD, DSD, SWIM, DELAY and ALERT.
ParameterSet default_free_parameters();

// The check boxes of a free set, and the set of the boxes (ENCP and ENCPSINGLE
// always free).
FreeChoice free_choice(const ParameterSet& free);
ParameterSet free_parameters(const FreeChoice& choice);

struct FitOptions {
    // Start values by name; a parameter that is not free is held at its
    // start. Unset: the default start, and for ENCP and ENCPSINGLE the
    // encounter rate of a nominal survey (below) under the start detection
    // function, as the window derives it.
    ByParameter<std::optional<double>> start;
    ParameterSet free = default_free_parameters();
    // Pre-estimate HAZA, HAZB and HAZA_REDU from the distances alone first
    // (no covariates file); the fit starts from those values.
    bool hazest = false;
    // The twelve profile fits behind the standard deviations of ESW and ESWMOD.
    bool profile_sd = false;
    // The nominal survey behind the start of ENCP and ENCPSINGLE: its hours and
    // the share of them without sightings, %.
    double nominal_hours = 50, nominal_empty_percent = 70;
    // Progress of a minimisation: evaluations made and the least objective so far.
    std::function<void(int evaluations, double best_f)> progress;
    // Polled at every progress report and between fits: true stops the fit.
    std::function<bool()> stop;
    // The estimation library; null: Lumbrith (Tessamyr with covariates) loaded by name.
    std::shared_ptr<EngineLibrary> library;

    // The start value of parameter p as the fit takes it (ENCP and ENCPSINGLE:
    // from the nominal survey).
    double start_value(Parameter p) const;
    // Empty when the options can be used with a survey with or without
    // covariates; otherwise the field and its bounds.
    std::string validate(bool covariates) const;
};

struct FitResult {
    enum class Status { Done, Refused, Failed, Cancelled };
    Status status = Status::Failed;
    std::string error;             // why no estimate was made (Refused: the options)
    bool library_missing = false;  // the estimation library could not be loaded (`error` says why)
    bool ok() const { return status == Status::Done; }

    ParameterValues estimates;          // every parameter: the held ones at their values
    ParameterSet free;                  // estimated in the fit
    bool hazest_done = false;           // HAZA, HAZB, HAZA_REDU were pre-estimated
    Fit fit;                            // the engine's scaled X, the objective F = -logL and IFAIL
    std::vector<std::string> warnings;  // IFAIL, estimates on a bound, heights above 1, standard deviations
    std::optional<StandardDeviations> sd;

    std::shared_ptr<const Survey> survey;  // what the fit ran on (the window's own tables: empty)
    FitOptions options;
    // The packed survey at the estimates on the fit's free list, from which
    // the bootstrap refits.
    std::shared_ptr<const Packing> packing;

    double negative_log_likelihood() const { return fit.f; }
    int ifail() const { return fit.ifail; }
    std::string ifail_text() const;
    // The engine's numbers of the free parameters, in order.
    std::vector<int> free_numbers() const;
    int parameters_estimated() const { return static_cast<int>(free_numbers().size()); }
    bool hazard_shape_free() const;
};

// The estimation steps on a packed survey that the window's click and
// fit_survey share: the pre-estimation of the hazard parameters, the fit, the
// checks of its estimates and the profile standard deviations.
struct EstimationHooks {
    // The library of the estimation (covariates: Tessamyr); null with `*error`
    // when it cannot be loaded.
    std::function<std::shared_ptr<EngineLibrary>(bool covariates, std::string* error)> library;
    // Before the fit and before each profile fit (the window writes user.txt);
    // false (with `*error`) stops.
    std::function<bool(std::string* error)> before_fit;
    std::function<void()> before_profile_fit;
    std::function<void(const FitResult&)> after_pre_estimation;  // may be empty
    std::function<void(const FitResult&)> after_fit;             // may be empty
    std::function<bool()> stopped;                               // may be empty
    // Progress of each minimisation, while `stopped` says false; may be empty.
    std::function<void(int evaluations, double best_f)> progress;
};

// Runs the steps on `packing` (packed, with the start values in PARMS). With
// `covariates` the fit runs in the covariates library; a library that cannot
// be loaded leaves the result Failed with `library_missing`. The result's
// survey, options and packing are left for the caller.
FitResult estimate_packed(Packing& packing, const ParameterSet& free, bool hazest, bool profile_sd, bool covariates,
                          int delt, const EstimationHooks& hooks);

// Fits the survey: packs it with the options' start values, runs the steps
// and returns the estimates with everything a later task needs.
FitResult fit_survey(const std::shared_ptr<const Survey>& survey, const FitOptions& options);

// A fit made earlier, taken up again from what was kept of it (the estimates,
// the objective, IFAIL, the standard deviations) without fitting: packed at
// the estimates on its free list, ready for the tasks that follow a fit.
struct KeptFit {
    ParameterValues estimates;
    ParameterSet free;
    bool hazest_done = false;
    double negative_log_likelihood = 0;
    int ifail = 0;
    std::vector<std::string> warnings;
    std::optional<StandardDeviations> sd;
};
FitResult resume_fit(const std::shared_ptr<const Survey>& survey, const KeptFit& kept);

// Why ENCP and ENCPSINGLE cannot start from the options' nominal survey (no
// surveyed time, or a vanishing detection function); empty when they can.
std::string encounter_start_problem(const FitOptions& options);

// The warnings of estimates on a bound and of detection heights above 1.
std::vector<std::string> estimate_warnings(const ParameterValues& estimates, const ParameterSet& free);

// The encounter rate (sightings per second of surveyed time over the
// detection function's height) of a nominal survey: ENCP and ENCPSINGLE start
// at 20 times it.
double nominal_encounter_rate(double hours, double empty_percent, double surf_good);

// ------------------------------------------------------ after a fit

// The strata of a survey's legs and the strata's areas, from files or from
// texts held in memory (named by the paths in messages).
struct StrataOptions {
    std::string strata_path, areas_path;
    std::optional<std::string> strata_text, areas_text;  // given: read instead of the files
    std::string validate() const;
};
struct StrataRead {
    bool ok = false;
    std::string error;  // PATH:LINE: what
    StrataRun strata;
};
StrataRead read_strata(const Survey& survey, const StrataOptions& options);

// Density and abundance by stratum and in total of a fit.
AbundanceTable estimate_abundance(const FitResult& fit, const StrataRun& strata);

// The goodness of fit of a fit's detection function (no covariates).
GoodnessOfFit goodness_of_fit(const FitResult& fit);

// One fit per free set, each with the profile standard deviations, and the
// table ordered by AIC.
struct CompareOptions {
    std::vector<std::string> labels;   // the models' names, in order
    std::vector<ParameterSet> models;  // the free set of each
    FitOptions fit;                    // the rest of every fit
    std::function<void(std::size_t model)> before_model;                    // may be empty
    std::function<void(std::size_t model, const FitResult&)> after_model;  // may be empty
    std::string validate(bool covariates) const;
};
struct CompareResult {
    bool ok = false;
    std::string error;
    FitResult::Status status = FitResult::Status::Failed;  // of the fit that failed
    std::vector<std::string> labels;  // the models' names, in order
    std::vector<ModelRow> rows;       // in AIC order
    std::vector<FitResult> fits;      // in the order of the models
    const FitResult& best() const;  // the model of the first row
};
CompareResult compare_models(const std::shared_ptr<const Survey>& survey, const CompareOptions& options);

// The bootstrap of a fit: the survey's effort legs resampled (within strata
// when given), every replicate refitted on the fit's free list from its
// estimates.
struct BootstrapOptions {
    int replicates = 999;
    std::uint64_t seed = 0;
    int threads = 1;
    int shard = 0, shards = 1;            // fit only the replicates i with (i - 1) mod shards = shard
    const StrataRun* strata = nullptr;    // resample the sampling units within these strata
    std::function<void(int done)> progress;  // may be empty
    std::shared_ptr<EngineLibrary> library;  // null: Lumbrith loaded by name
    std::string validate() const;
};
struct BootstrapResult {
    bool ok = false;
    std::string error;
    bool bad_survey = false;  // refused for the survey's legs (a kind with one leg)
    SurveyUnits units;        // as drawn from (with the strata's pools)
    std::vector<std::string> warnings;
    std::vector<ReplicateFit> fits;  // replicate i at [i - 1]; the ones of other shards empty
    BootstrapSummary summary;
    std::optional<BootstrapAnswers> answers;  // within strata: the table with the bootstrap's columns
};
// The legs of the survey as the bootstrap draws them, checked: a kind with a
// single leg (or no circle-back leg) cannot be resampled.
BootstrapResult bootstrap_units(const Survey& survey, const StrataRun* strata);
BootstrapResult bootstrap_fit(const FitResult& fit, const BootstrapOptions& options);

// A simulated run as the window's simulation click runs it, with the
// model's true values.
struct SimulationOptions {
    ParameterValues truth;  // ESW .. HAZA_REDU; ENCP and ENCPSINGLE unused. Default: the panel's start values
    double hours = 50, empty_percent = 70, dead = 300, lxte = 0, txte = 0;
    int runs = 1;
    std::optional<std::uint64_t> seed;
    bool abort_multi_leading = false;
    // Where the runs' packed samples go (user.txt); empty: a scratch file that is removed.
    std::string user_file;
    SimulationOptions();
    std::string validate() const;
};
struct SimulationResult {
    bool ok = false;
    std::string error;
    std::string summary;     // the circling summary of the last run
    SurveyTexts survey;      // the last run as survey files
    std::string survey_error;  // why the run cannot be written as survey files
    std::vector<std::string> warnings;
};
SimulationResult simulate_survey(const SimulationOptions& options);

}  // namespace lumbrith::analysis
