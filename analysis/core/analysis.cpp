/*
 * Takes a survey from input to answers: it reads a survey from files or from texts into shared
 * tables, fits the detection model with an engine library, and, after a fit, reads strata, forms
 * the abundance table, checks goodness of fit, compares models, bootstraps and simulates. A Survey
 * is held by shared pointer and carried into each FitResult, whose Packing is the engine's
 * parameter layout at the estimates; bootstrap_fit needs that packing. Each entry point first runs
 * its options' validate() and returns any refusal text at once. A fit packs the start values,
 * checks the circles' workload, can pre-estimate the hazard-rate parameters, fits, and can then
 * profile standard deviations, while hooks let a caller watch progress, supply the library and
 * cancel through ProgressRelay.
 */
#include "analysis/core/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "analysis/core/detection.h"
#include "analysis/core/panel.h"
#include "analysis/core/report.h"
#include "analysis/core/run_control.h"
#include "common/core/numtext.h"
#include "common/core/rounding.h"
#include "engine/ifail.h"

namespace lumbrith::analysis {

// ---------------------------------------------------------------- surveys

std::string SurveyOptions::validate() const {
    // An empty prefix is the only refusal here; both files read are named from the prefix.
    if (prefix.empty()) return "prefix: no survey named (PREFIX.leg and PREFIX.sig are read)";
    return {};
}

namespace {

// What reading a survey shares, from files or from texts: the side question
// (accepted with a warning when none is given), the import into new tables,
// the warnings, and the legs grouped for resampling. `import` runs the import
// with the question, the tables and the warnings; `units` groups the legs.
SurveyRead read_into(std::shared_ptr<Survey> survey, const SideQuestion& given,
                     const std::function<ImportStatus(const SideQuestion&, SurveyTables&, std::string*,
                                                      std::vector<std::string>*)>& import,
                     const std::function<bool(SurveyUnits&, std::string*)>& units) {
    SurveyRead read;
    std::vector<std::string> accepted;
    // When the caller gives no question, every side question is answered yes and its text kept, so
    // these acceptances lead the warnings, ahead of the import's own.
    const SideQuestion ask = given ? given : [&accepted](const std::string& text) {
        accepted.push_back(text + " (accepted: the side is counted as moderate)");
        return true;
    };
    auto tables = std::make_shared<SurveyTables>();
    std::vector<std::string> warnings;
    // The import's status decides the rest, and its error text goes straight into the result.
    read.status = import(ask, *tables, &read.error, &warnings);
    read.warnings = accepted;
    read.warnings.insert(read.warnings.end(), warnings.begin(), warnings.end());
    // The survey keeps the warnings even when the import fails, though it is then not returned.
    survey->warnings = read.warnings;
    // On a failed import the result carries no survey and the legs are never grouped.
    if (!read.ok()) return read;
    auto grouped = std::make_shared<SurveyUnits>();
    // A grouping failure does not fail the read: the survey is returned without units, and the
    // reason waits in units_error, which bootstrap_units reports later.
    if (units(*grouped, &survey->units_error)) survey->units = std::move(grouped);
    survey->tables = std::move(tables);
    read.survey = std::move(survey);
    return read;
}

}  // namespace

SurveyRead read_survey(const SurveyOptions& options) {
    // On a refusal only error is set; no survey is made.
    if (const std::string refusal = options.validate(); !refusal.empty()) {
        SurveyRead read;
        read.error = refusal;
        return read;
    }
    auto survey = std::make_shared<Survey>();
    survey->prefix = options.prefix;
    // The name is the prefix's last path part, e.g. the prefix data/north/s1 gives the name s1.
    survey->name = std::filesystem::path(options.prefix).filename().string();
    survey->covariates = options.covariates;
    survey->truncate = options.truncate;
    ImportOptions import;
    import.truncate = options.truncate;
    return read_into(
        survey, options.ask,
        [&](const SideQuestion& ask, SurveyTables& tables, std::string* error, std::vector<std::string>* warnings) {
            // The lambdas capture options by reference; read_into calls both before it returns, so
            // neither outlives this call.
            return import_survey_files(options.prefix, options.covariates, tables, ask, error, warnings, import);
        },
        [&](SurveyUnits& units, std::string* error) { return read_survey_units(options.prefix, units, error); });
}

std::string SurveyTextOptions::validate() const {
    if (name.empty()) return "name: the survey needs a name";
    return {};
}

SurveyRead survey_from_texts(const SurveyTextOptions& options) {
    if (const std::string refusal = options.validate(); !refusal.empty()) {
        SurveyRead read;
        read.error = refusal;
        return read;
    }
    auto survey = std::make_shared<Survey>();
    survey->name = options.name;
    survey->covariates = options.covariates;
    survey->truncate = options.truncate;
    ImportOptions import;
    import.truncate = options.truncate;
    const SurveyTexts& t = options.texts;
    return read_into(
        survey, options.ask,
        [&](const SideQuestion& ask, SurveyTables& tables, std::string* error, std::vector<std::string>* warnings) {
            // The survey's name is passed where the file reader takes the prefix.
            return import_survey_texts(t.legs, t.sightings, options.name, options.covariates, tables, ask, error,
                                       warnings, import);
        },
        [&](SurveyUnits& units, std::string* error) {
            return survey_units_of_texts(t.legs, t.sightings, options.name, units, error);
        });
}

// ------------------------------------------------------------------- fits

ParameterSet default_free_parameters() { return free_parameters(FreeChoice{}); }

// Parameters with no box in FreeChoice (box gives null) are skipped, and for them the choice keeps
// its default.
FreeChoice free_choice(const ParameterSet& free) {
    FreeChoice c;
    for (const Parameter p : ALL_PARAMETERS)
        if (bool* box = c.box(p)) *box = free[p];
    return c;
}

// The reverse of free_choice: each parameter's flag is whatever is_free reports for it.
ParameterSet free_parameters(const FreeChoice& choice) {
    ParameterSet s;
    for (const Parameter p : ALL_PARAMETERS) s[p] = choice.is_free(p);
    return s;
}

double nominal_encounter_rate(double hours, double empty_percent, double surf_good) {
    // Whole hours, halves to even, as the window's 16-bit field takes them.
    const double whole = static_cast<int>(round_half_even(std::clamp(hours, -1e9, 1e9)));
    // Ten encounters per surveyed second weighted by the detection height, e.g. 10 hours, 20%
    // empty and height 1 give 100 / (0.8 × 36000 × 1) ≈ 0.00347.
    return (whole * 10.0) / ((1 - empty_percent / 100) * (whole * 3600.0) * surf_good);
}

namespace {

// The height of the good-conditions detection function of the start values,
// or the window's start-up height when they give none.
double start_height(const FitOptions& o) {
    // Each given start value replaces its default; the others keep the default.
    ParameterValues v = default_start_values();
    for (const Parameter q : ALL_PARAMETERS)
        if (o.start[q]) v[q] = *o.start[q];
    // If the mixed values give no valid curves, the height falls back to the defaults' curves
    // alone.
    if (const DetectionCurves c = scale_detection_functions(DetectionValues::of(v)); c.valid) return c.surf_good;
    return scale_detection_functions(DetectionValues::of(default_start_values())).surf_good;
}

}  // namespace

std::string encounter_start_problem(const FitOptions& o) {
    // The same denominator as nominal_encounter_rate, so a start that would divide by zero, go
    // negative or be NaN is caught before the fit; e.g. 100% empty gives 0.
    const double denominator = (1 - o.nominal_empty_percent / 100) *
                               (round_half_even(std::clamp(o.nominal_hours, -1e9, 1e9)) * 3600.0) * start_height(o);
    // A NaN denominator fails both tests, so it is reported too.
    if (denominator > 0 && std::isfinite(denominator)) return {};
    return "the encounter rate cannot be formed: survey hours and % empty must leave some surveyed time, and the "
           "detection function must not vanish";
}

double FitOptions::start_value(Parameter p) const {
    // An explicit start wins; otherwise ENCP and ENCPSINGLE start at 20 times the nominal rate,
    // e.g. 20 × 0.00347 ≈ 0.0694, and every other parameter at its model default.
    if (start[p]) return *start[p];
    if (p != Parameter::ENCP && p != Parameter::ENCPSINGLE) return model_parameter(p).start;
    return 20 * nominal_encounter_rate(nominal_hours, nominal_empty_percent, start_height(*this));
}

std::string FitOptions::validate(bool covariates) const {
    for (const Parameter p : ALL_PARAMETERS) {
        if (!start[p]) continue;
        const ModelParameter& m = model_parameter(p);
        const double v = *start[p];
        // Written as a negated range test so that a NaN start is refused as out of bounds.
        if (!(v >= m.lower && v <= m.upper))
            return std::string("start ") + m.name + " = " + text::general(v) + ": " + m.name +
                   " must lie within its bounds " + text::general(m.lower) + " to " + text::general(m.upper);
    }
    // The hazard-rate parameters and their pre-estimation are refused when the survey has
    // covariates.
    if (covariates && (hazest || free[Parameter::HAZA] || free[Parameter::HAZB] || free[Parameter::HAZA_REDU]))
        return "haza, hazb, haza_redu and --hazest need the estimation without covariates file";
    // ENCP and ENCPSINGLE must both be in the free set; a fit with either fixed is refused.
    if (!free[Parameter::ENCP] || !free[Parameter::ENCPSINGLE]) return "free: ENCP and ENCPSINGLE are always free";
    return {};
}

std::string FitResult::ifail_text() const { return lumbrith::ifail_text(fit.ifail); }

// Engine numbers of the free parameters in ALL_PARAMETERS order; resume_fit and fit_survey set the
// packing's free list from them.
std::vector<int> FitResult::free_numbers() const {
    std::vector<int> k;
    for (const Parameter p : ALL_PARAMETERS)
        if (free[p]) k.push_back(engine_number(p));
    return k;
}

// True as soon as any free parameter is a hazard-rate shape parameter.
bool FitResult::hazard_shape_free() const {
    for (const Parameter p : ALL_PARAMETERS)
        if (free[p] && is_hazard_shape(p)) return true;
    return false;
}

namespace {

// Three significant digits for the height warnings, e.g. 1.23456 prints as 1.23.
std::string three_digits(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", v);
    return buffer;
}

// Relays a library's progress reports to the hooks, and stops its fit once
// the hooks say so.
struct ProgressRelay {
    // Pointers to the caller's hooks and library, valid only while the fit that installs the relay
    // runs.
    const std::function<void(int, double)>* progress = nullptr;
    const std::function<bool()>* stopped = nullptr;
    EngineLibrary* library = nullptr;

    // A C-style callback: context is the relay that was handed to set_progress.
    static void relay(int evaluations, double best_f, void* context) {
        auto* self = static_cast<ProgressRelay*>(context);
        // An empty stop hook counts as not stopped.
        const auto stop = [self] { return *self->stopped && (*self->stopped)(); };
        // Progress goes out only when a progress hook is set and the run is not stopped.
        if (*self->progress && !stop()) (*self->progress)(evaluations, best_f);
        // Asked again: the progress report may be where the user stopped it.
        if (stop() && self->library->cancel()) self->library->cancel()();
    }
};

// One fit on `library` with its progress relayed while it runs.
Fit relayed_fit(EngineLibrary& library, Packing& packing, const std::function<void(int, double)>& progress,
                const std::function<bool()>& stopped, const double* x_start = nullptr) {
    // The relay points at the caller's hooks, which must outlive the fit.
    ProgressRelay relay{&progress, &stopped, &library};
    const SetProgressFunction set_progress = library.set_progress();
    if (set_progress) set_progress(&ProgressRelay::relay, &relay);
    // x_start, when given, is the starting point handed to the engine's entry.
    const Fit f = call_entry(library.entry(), packing, x_start);
    // The relay lives on this frame, so it is unregistered before returning; the library would
    // otherwise keep a pointer to it.
    if (set_progress) set_progress(nullptr, nullptr);
    return f;
}

}  // namespace

std::vector<std::string> estimate_warnings(const ParameterValues& x, const ParameterSet& free) {
    std::vector<std::string> warnings;
    for (const Parameter p : ALL_PARAMETERS) {
        if (!free[p]) continue;
        const ModelParameter& m = model_parameter(p);
        const double v = x[p];
        // The tolerance is a millionth of the range: bounds 0 and 100 give 1e-4, so 99.99995 is
        // reported on its upper bound. Fixed parameters are not checked.
        const double tolerance = 1e-6 * (m.upper - m.lower);
        if (v <= m.lower + tolerance)
            warnings.push_back(std::string(m.name) + " = " + text::general(v) + " is on its lower bound " +
                               text::general(m.lower));
        else if (v >= m.upper - tolerance)
            warnings.push_back(std::string(m.name) + " = " + text::general(v) + " is on its upper bound " +
                               text::general(m.upper));
    }
    // The circles take the detection probability at zero distance as at most 1;
    // above it the fitted function is not the one the strip width calibrates.
    const DetectionValues d = DetectionValues::of(x);
    const DetectionCurves c = scale_detection_functions(d);
    // Each entry pairs a strip width with the height its curve reaches at zero distance.
    const struct {
        const char* name;
        const char* integral;
        double esw, height;
    } heights[] = {{"ESW", "HZGOOD", d.esw, c.surf_good}, {"ESWMOD", "HZMOD", d.eswmod, c.surf_moderate}};
    // No height warning is given when the curves are invalid.
    for (const auto& h : heights)
        if (c.valid && h.height > 1)
            warnings.push_back(std::string(h.name) + " = " + text::general(h.esw) + " gives a detection height " +
                               h.name + "/" + h.integral + " = " + three_digits(h.height) +
                               " above 1; the circles cut it back to 1, so the fitted detection function is "
                               "not the one that " +
                               h.name + " calibrates");
    return warnings;
}

FitResult estimate_packed(Packing& packing, const ParameterSet& free, bool hazest, bool profile_sd, bool covariates,
                          int delt, const EstimationHooks& hooks) {
    // r.free is set before any return, so every outcome names its free set.
    FitResult r;
    r.free = free;
    const auto stopped = [&] { return hooks.stopped && hooks.stopped(); };
    // cancelled and failed set status and error and return a copy of r as it stands, with whatever
    // estimates and warnings it already holds.
    const auto cancelled = [&] {
        r.status = FitResult::Status::Cancelled;
        r.error = "cancelled";
        return r;
    };
    const auto failed = [&](const std::string& error) {
        r.status = FitResult::Status::Failed;
        r.error = error;
        return r;
    };
    // The pre-estimation of the hazard-rate parameters feeds the fit.
    if (hazest) {
        // The pre-estimation frees only the hazard-rate parameters and always asks for the library
        // without covariates, which matches validate refusing --hazest with covariates.
        packing.set_free({HAZARD_FREE_LIST.begin(), HAZARD_FREE_LIST.end()});
        std::string error;
        const std::shared_ptr<EngineLibrary> lumbrith = hooks.library(false, &error);
        if (!lumbrith) return failed(error);
        const Fit pre = relayed_fit(*lumbrith, packing, hooks.progress, hooks.stopped);
        // A stop during the pre-estimation returns before its estimates reach the packing.
        if (stopped()) return cancelled();
        packing.take_estimates(pre.x);
        r.hazest_done = true;
        // A pre-estimation IFAIL is only a warning; its point still feeds the main fit.
        if (pre.ifail != 0)
            r.warnings.push_back("pre-estimation: IFAIL " + std::to_string(pre.ifail) + ": " +
                                 lumbrith::ifail_text(pre.ifail));
        // Repacking with delt makes the pre-estimates the start of the main fit, and r.estimates
        // are read back from the packed PARMS.
        packing.pack_parameters(delt);
        for (const Parameter p : ALL_PARAMETERS) r.estimates[p] = packing.PARMS[engine_number(p)];
        if (hooks.after_pre_estimation) hooks.after_pre_estimation(r);
    }
    const FreeChoice choice = free_choice(free);
    // The main fit's free list comes from the caller's set, replacing the hazard list.
    packing.set_free(packing.free_list(choice));

    std::string error;
    // before_fit may veto the fit; its error text becomes the failure.
    if (hooks.before_fit && !hooks.before_fit(&error)) return failed(error);
    const std::shared_ptr<EngineLibrary> library = hooks.library(covariates, &error);
    if (!library) {
        // library_missing tells a failed load apart from other failures.
        r.library_missing = true;
        return failed(error);
    }
    r.fit = relayed_fit(*library, packing, hooks.progress, hooks.stopped);
    // Checked before the estimates are taken, so a cancelled fit leaves the packing where the fit
    // started.
    if (stopped()) return cancelled();
    packing.take_estimates(r.fit.x);
    for (const Parameter p : ALL_PARAMETERS) r.estimates[p] = packing.PARMS[engine_number(p)];
    // A nonzero IFAIL still ends as Done: the estimates are the engine's best point, with the
    // reason in the warnings.
    if (r.fit.ifail != 0)
        r.warnings.push_back("estimation: IFAIL " + std::to_string(r.fit.ifail) + ": " +
                             lumbrith::ifail_text(r.fit.ifail) + " - the estimates are the best point found");
    // Where the likelihood is 0 even at the best point, the engine names the
    // circle that cannot happen there.
    if (r.fit.ifail == IFAIL_IMPOSSIBLE && library->impossible_circle())
        if (const int circle = library->impossible_circle()(nullptr); circle > 0)
            r.warnings.push_back("estimation: the likelihood is 0 at the estimates: the circle of circle-back leg " +
                                 std::to_string(circle) + " has no positive probability there");
    // The bound and height checks run on every finished fit.
    const std::vector<std::string> checks = estimate_warnings(r.estimates, free);
    r.warnings.insert(r.warnings.end(), checks.begin(), checks.end());
    r.status = FitResult::Status::Done;
    // after_fit sees the result before any profile, so a caller can show the estimates while the
    // standard deviations are formed.
    if (hooks.after_fit) hooks.after_fit(r);

    if (profile_sd) {
        std::string write_error;
        // Run before each profile fit: only the first before_fit error is kept, the profile goes
        // on, and that error fails the result once it ends.
        const auto before_fit = [&] {
            if (hooks.before_profile_fit) hooks.before_profile_fit();
            std::string e;
            if (write_error.empty() && hooks.before_fit && !hooks.before_fit(&e)) write_error = e;
        };
        // One relay covers every profile fit and is unregistered when standard_deviations returns.
        ProgressRelay relay{&hooks.progress, &hooks.stopped, library.get()};
        const SetProgressFunction set_progress = library->set_progress();
        if (set_progress) set_progress(&ProgressRelay::relay, &relay);
        StandardDeviations sd = standard_deviations(library->entry(), packing, choice, before_fit, stopped);
        if (set_progress) set_progress(nullptr, nullptr);
        if (stopped()) return cancelled();
        if (!write_error.empty()) return failed(write_error);
        // The standard deviations are stored even when some part failed; their flags say which
        // parts can be used.
        if (!sd.sd_esw_ok || !sd.sd_eswmod_ok || !sd.covariance_ok)
            r.warnings.push_back(
                "standard deviations: the profile's second differences give no proper covariance "
                "(determinant " +
                text::general(sd.det) + "); n/a marks what cannot be formed");
        if (sd.worst_ifail != 0)
            r.warnings.push_back("standard deviations: a profile fit ended with IFAIL " +
                                 std::to_string(sd.worst_ifail) + ": " + lumbrith::ifail_text(sd.worst_ifail));
        r.sd = sd;
    }
    return r;
}

}  // namespace lumbrith::analysis

namespace lumbrith::analysis {

namespace {

// The library of a fit: the one the options give, else Lumbrith (Tessamyr
// with covariates) loaded by name.
std::shared_ptr<EngineLibrary> fit_library(const FitOptions& o, bool covariates, std::string* error) {
    // A library given in the options serves both the pre-estimation and the main fit; otherwise
    // one is loaded by name, with or without covariates.
    if (o.library) return o.library;
    return covariates ? EngineLibrary::load("Tessamyr", "N1_E04JYF", error)
                      : EngineLibrary::load("Lumbrith", "N2_E04JYF", error);
}

}  // namespace

// Rebuilds a finished fit from its kept parts without running the engine, so abundance and
// bootstrap steps can use it.
FitResult resume_fit(const std::shared_ptr<const Survey>& survey, const KeptFit& kept) {
    FitResult r;
    r.survey = survey;
    r.free = kept.free;
    r.estimates = kept.estimates;
    r.hazest_done = kept.hazest_done;
    r.fit.f = kept.negative_log_likelihood;
    r.fit.ifail = kept.ifail;
    r.warnings = kept.warnings;
    r.sd = kept.sd;
    // The kept estimates become the options' starts, so a refit from these options begins at them.
    for (const Parameter p : ALL_PARAMETERS) r.options.start[p] = kept.estimates[p];
    r.options.free = kept.free;
    r.options.hazest = kept.hazest_done;
    r.options.profile_sd = kept.sd.has_value();
    auto packing = std::make_shared<Packing>();
    // Checked after the options are filled, so a failed resume still carries them; its status is
    // never set to Done.
    if (!survey || !survey->tables) {
        r.error = "survey: no survey was read";
        return r;
    }
    // Packed at the estimates with delt 0; a packing error leaves its text in r.error.
    if (!packing->pack(*survey->tables, kept.estimates, 0, &r.error)) return r;
    // The free list must be set first, since N and IFREE in the loop below describe it.
    packing->set_free(r.free_numbers());
    // The scaled estimates, as the engine returned them.
    for (int i = 1; i <= packing->N; ++i)
        r.fit.x[i - 1] = packing->PARMS[packing->IFREE[i]] * packing->FACT[packing->IFREE[i]];
    r.packing = std::move(packing);
    r.status = FitResult::Status::Done;
    return r;
}

FitResult fit_survey(const std::shared_ptr<const Survey>& survey, const FitOptions& options) {
    FitResult r;
    r.survey = survey;
    r.options = options;
    r.free = options.free;
    const auto refuse = [&](FitResult::Status status, const std::string& error) {
        r.status = status;
        r.error = error;
        return r;
    };
    if (!survey || !survey->tables) return refuse(FitResult::Status::Refused, "survey: no survey was read");
    const bool covariates = survey->has_covariates();
    if (const std::string refusal = options.validate(covariates); !refusal.empty())
        return refuse(FitResult::Status::Refused, refusal);
    if (const std::string problem = encounter_start_problem(options); !problem.empty())
        return refuse(FitResult::Status::Failed, problem);

    ParameterValues start;
    // Each parameter's start, given or derived as start_value does.
    for (const Parameter p : ALL_PARAMETERS) start[p] = options.start_value(p);
    auto packing = std::make_shared<Packing>();
    std::string error;
    if (!packing->pack(*survey->tables, start, 0, &error)) return refuse(FitResult::Status::Failed, error);
    // A survey whose circles the engine could not sum in reasonable time is
    // never handed to it.
    int circle = 0;
    // check_work reads the packed user array and, when it refuses, names the leg in circle.
    if (check_work(packing->IUSER.data(), &error, &circle) != 0)
        return refuse(FitResult::Status::Failed,
                      "estimation not started: leg " + std::to_string(circle) + ": " + error);

    EstimationHooks hooks;
    // Loaded at most once per covariate flag, so the pre-estimation and the main fit share one
    // library when their flags match.
    std::shared_ptr<EngineLibrary> loaded[2];
    // The hook captures loaded and options by reference and is used only inside estimate_packed
    // below.
    hooks.library = [&](bool with_covariates, std::string* why) {
        std::shared_ptr<EngineLibrary>& l = loaded[with_covariates ? 1 : 0];
        if (!l) l = fit_library(options, with_covariates, why);
        return l;
    };
    hooks.stopped = options.stop;
    hooks.progress = options.progress;
    FitResult fitted =
        estimate_packed(*packing, options.free, options.hazest, options.profile_sd, covariates, 0, hooks);
    // estimate_packed knows nothing of the survey or options; they are set here on every outcome.
    fitted.survey = survey;
    fitted.options = options;
    // Only a successful fit keeps its packing; a failed or cancelled one leaves fitted.packing
    // empty.
    if (fitted.ok()) {
        // The packing at the estimates on the fit's free list: the profile
        // fits of the standard deviations leave it on theirs.
        for (const Parameter p : ALL_PARAMETERS) packing->PARMS[engine_number(p)] = fitted.estimates[p];
        packing->set_free(fitted.free_numbers());
        packing->pack_parameters(0);
        fitted.packing = std::move(packing);
    }
    return fitted;
}

}  // namespace lumbrith::analysis

namespace lumbrith::analysis {

// ------------------------------------------------------ after a fit

std::string StrataOptions::validate() const {
    // A file or a text is needed for each of strata and areas; a text, when given, is read instead
    // of the file, with the path passed along.
    if (!strata_text && strata_path.empty()) return "strata: no strata file or text given";
    if (!areas_text && areas_path.empty()) return "areas: no areas file or text given";
    return {};
}

StrataRead read_strata(const Survey& survey, const StrataOptions& o) {
    StrataRead read;
    if (const std::string refusal = o.validate(); !refusal.empty()) {
        read.error = refusal;
        return read;
    }
    StrataRun& s = read.strata;
    // The legs come from the survey's tables; the strata reader gives each its stratum and unit.
    s.legs = survey_legs(*survey.tables);
    const bool strata_read = o.strata_text
                                 ? read_strata_text(*o.strata_text, o.strata_path, s.legs, s.strata, &read.error)
                                 : read_strata_file(o.strata_path, s.legs, s.strata, &read.error);
    // ok is assigned only from the areas read, so a strata failure returns with the error and ok
    // never set.
    if (!strata_read) return read;
    read.ok = o.areas_text ? read_areas_text(*o.areas_text, o.areas_path, s.strata, s.areas, &read.error)
                           : read_areas_file(o.areas_path, s.strata, s.areas, &read.error);
    return read;
}

AbundanceTable estimate_abundance(const FitResult& fit, const StrataRun& strata) {
    // The table's detection df subtracts the fit's count of estimated parameters.
    return abundance_table(strata, fit, fit.parameters_estimated());
}

// Needs a fit that holds a survey with tables.
GoodnessOfFit goodness_of_fit(const FitResult& fit) { return fit_check(*fit.survey->tables, fit, fit.free); }

std::string CompareOptions::validate(bool covariates) const {
    if (models.empty()) return "models: no model to compare";
    if (labels.size() != models.size()) return "labels: one name is needed for each model";
    // Each model is checked with the shared fit options and its own free set, so one bad model
    // refuses the whole comparison before any fit.
    for (const ParameterSet& free : models) {
        FitOptions one = fit;
        one.free = free;
        if (const std::string refusal = one.validate(covariates); !refusal.empty()) return refusal;
    }
    return {};
}

const FitResult& CompareResult::best() const {
    // After compare_models the rows are in AIC order, so the front row is the best; its label
    // finds the fit, the first match where labels repeat. At least one row is needed.
    const auto at = std::find(labels.begin(), labels.end(), rows.front().free_list);
    return fits[static_cast<std::size_t>(at - labels.begin())];
}

CompareResult compare_models(const std::shared_ptr<const Survey>& survey, const CompareOptions& options) {
    CompareResult c;
    c.labels = options.labels;
    // Without a survey the options are checked as without covariates; fit_survey then refuses.
    if (const std::string refusal = options.validate(survey && survey->has_covariates()); !refusal.empty()) {
        c.error = refusal;
        c.status = FitResult::Status::Refused;
        return c;
    }
    FitOptions fit = options.fit;
    // Every model is fitted with profile standard deviations, which the rows' SDs need.
    fit.profile_sd = true;
    for (std::size_t m = 0; m < options.models.size(); ++m) {
        fit.free = options.models[m];
        if (options.before_model) options.before_model(m);
        FitResult r = fit_survey(survey, fit);
        if (options.after_model) options.after_model(m, r);
        // The first model that does not fit ends the comparison with its error and status; rows of
        // earlier models stay in c, but ok is not set.
        if (!r.ok()) {
            c.error = r.error;
            c.status = r.status;
            return c;
        }
        ModelRow row;
        row.free_list = options.labels[m];
        row.k = r.parameters_estimated();
        row.f = r.fit.f;
        row.esw = r.estimates[Parameter::ESW];
        row.eswmod = r.estimates[Parameter::ESWMOD];
        // An SD is given only when the profile formed it and the width was free; otherwise it is 0
        // with its flag false.
        row.have_sd_esw = r.sd && r.sd->sd_esw_ok && r.free[Parameter::ESW];
        row.have_sd_eswmod = r.sd && r.sd->sd_eswmod_ok && r.free[Parameter::ESWMOD];
        row.sd_esw = row.have_sd_esw ? std::sqrt(r.sd->c11) : 0;
        row.sd_eswmod = row.have_sd_eswmod ? std::sqrt(r.sd->c22) : 0;
        row.ifail = r.fit.ifail;
        c.rows.push_back(row);
        c.fits.push_back(std::move(r));
    }
    // The rows are reordered but fits keep model order; best() joins them by label.
    order_by_aic(c.rows);
    c.ok = true;
    c.status = FitResult::Status::Done;
    return c;
}

std::string BootstrapOptions::validate() const {
    // Ranges: 2 to 1000000 replicates, 1 to 256 threads, shard K of N with 0 ≤ K < N and N at most
    // the replicates, e.g. 5 shards of 3 replicates are refused.
    if (replicates < 2 || replicates > 1000000)
        return "replicates: " + std::to_string(replicates) +
               ": the number of replicates must be a whole number from 2 to 1000000";
    if (threads < 1 || threads > 256)
        return "threads: " + std::to_string(threads) + ": the number of threads must be a whole number from 1 to 256";
    if (shards < 1 || shard < 0 || shard >= shards) return "shard: shard K of N needs 0 <= K < N";
    if (shards > replicates)
        return "shard: " + std::to_string(shards) + " shards of " + std::to_string(replicates) +
               " replicates: every shard needs at least one";
    return {};
}

BootstrapResult bootstrap_units(const Survey& survey, const StrataRun* strata) {
    BootstrapResult b;
    // units_error holds the grouping failure that read_into kept.
    if (!survey.units) {
        b.error = survey.units_error;
        return b;
    }
    b.units = *survey.units;
    // One leg of a kind would be drawn every time: no spread to resample.
    const struct {
        std::size_t legs;
        const char* kind;
        bool needed;
    } kinds[] = {{b.units.circle.size(), "circle-back legs", true}, {b.units.single.size(), "single legs", false}};
    for (const auto& k : kinds)
        if (k.legs == 1 || (k.legs == 0 && k.needed)) {
            // A survey read from files is named by its prefix, one read from texts by its name.
            b.error = (survey.prefix.empty() ? survey.name : survey.prefix) + ".leg: the bootstrap needs at least 2 " +
                      k.kind + " to resample, the survey has " + std::to_string(k.legs);
            b.bad_survey = true;
            return b;
        }
    // Without strata the legs are drawn from the whole survey.
    if (!strata) {
        b.ok = true;
        return b;
    }
    std::string error;
    if (!draw_within_strata(b.units, strata->strata, &error)) {
        b.error = "strata: " + error;
        return b;
    }
    // A stratum with one bundle to draw from is allowed, with a warning.
    for (const DrawPool& pool : b.units.pools)
        if (pool.bundles.size() == 1)
            b.warnings.push_back("stratum " + pool.stratum +
                                 " has one sampling unit to draw from: every replicate holds it once, so the bootstrap "
                                 "spread of its density comes from the detection alone");
    b.ok = true;
    return b;
}

BootstrapResult bootstrap_fit(const FitResult& fit, const BootstrapOptions& options) {
    if (const std::string refusal = options.validate(); !refusal.empty()) {
        BootstrapResult b;
        b.error = refusal;
        return b;
    }
    // The fit must have succeeded and kept its packing and survey, as fit_survey and resume_fit
    // leave them.
    if (!fit.ok() || !fit.packing || !fit.survey) {
        BootstrapResult b;
        b.error = "fit: the bootstrap needs a fit of a survey";
        return b;
    }
    // bootstrap_units fills in the units, warnings and any error; the replicates are added to that
    // same result.
    BootstrapResult b = bootstrap_units(*fit.survey, options.strata);
    if (!b.ok) return b;
    BootstrapSettings settings;
    settings.replicates = options.replicates;
    settings.seed = options.seed;
    settings.threads = options.threads;
    settings.shard = options.shard;
    settings.shards = options.shards;
    settings.library = options.library;
    b.fits = run_bootstrap(b.units, *fit.packing, settings, options.progress);
    // The summary and the strata answers read the fit's packing; answers are formed only with
    // strata.
    b.summary = summarise(b.fits, *fit.packing);
    if (options.strata)
        b.answers = bootstrap_answers(*options.strata, b.units, options.seed, b.fits, fit, fit.packing->N);
    return b;
}

SimulationOptions::SimulationOptions() {
    // truth starts from the default starts; then each parameter in PARAMETERS with a set field
    // takes its panel start text, read in the C locale so '.' is the decimal point.
    truth = default_start_values();
    const PanelValues panel;
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field) read_panel_number(p.start_text, truth[p.parameter], QLocale::c());
}

std::string SimulationOptions::validate() const {
    // ENCP and ENCPSINGLE are not bound-checked.
    for (const Parameter p : ALL_PARAMETERS) {
        if (p == Parameter::ENCP || p == Parameter::ENCPSINGLE) continue;
        const ModelParameter& m = model_parameter(p);
        // Written as a negated range test so that a NaN truth is refused.
        if (!(truth[p] >= m.lower && truth[p] <= m.upper))
            return std::string(m.name) + " = " + text::general(truth[p]) + ": " + m.name +
                   " must lie within its bounds " + text::general(m.lower) + " to " + text::general(m.upper);
    }
    if (runs < 1) return "runs: at least one run is needed";
    // Only finiteness is checked for these five values.
    for (const double v : {hours, empty_percent, dead, lxte, txte})
        if (!std::isfinite(v)) return "hours, empty, dead, lxte and txte must be numbers";
    return {};
}

SimulationResult simulate_survey(const SimulationOptions& options) {
    SimulationResult s;
    if (const std::string refusal = options.validate(); !refusal.empty()) {
        s.error = refusal;
        return s;
    }
    // The window's simulation click, given the values as its fields hold
    // them (every double written so that it reads back exactly).
    const auto field = [](double v) {
        char text[64];
        // %.17g gives enough digits for any double to read back unchanged, e.g. 0.1 becomes
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    PanelValues panel;
    panel.data.clear();
    panel.abort_multi_leading = options.abort_multi_leading;
    panel.hours = field(options.hours);
    panel.empty = field(options.empty_percent);
    panel.dead = field(options.dead);
    panel.lxte = field(options.lxte);
    panel.txte = field(options.txte);
    panel.repeat = std::to_string(options.runs);
    // Without a seed the seed field is left empty.
    panel.seed = options.seed ? std::to_string(*options.seed) : std::string();
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field) panel.type_into(p.field, field(options.truth[p.parameter]));
    auto core = std::make_unique<RunControl>();
    std::string scratch;
    if (options.user_file.empty()) {
        // The scratch name holds the run control's address, so simulations running at once in one
        // process write different files.
        scratch = (std::filesystem::temp_directory_path() /
                   ("lumbrith-simulation-" + std::to_string(reinterpret_cast<std::uintptr_t>(core.get())) + ".txt"))
                      .string();
        core->user_file = scratch;
    } else {
        core->user_file = options.user_file;
    }
    const RunResult r = core->click(Mode::Simulate, panel);
    // The scratch file is removed whatever the outcome, and a failed removal is ignored; a
    // user_file given by the caller is kept.
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove(scratch, ignored);
    }
    // Notices come before warnings.
    s.warnings = r.notices;
    s.warnings.insert(s.warnings.end(), r.warnings.begin(), r.warnings.end());
    if (r.outcome != RunResult::Outcome::Done) {
        s.error = labelled_message(r.message, r.bad_control);
        return s;
    }
    s.summary = r.circle_text;
    // Texts that cannot be formed do not fail the simulation: s is still ok, with the survey empty
    // and the reason in survey_error.
    if (!simulated_survey_texts(core->state, s.survey, &s.survey_error)) s.survey = SurveyTexts{};
    s.ok = true;
    return s;
}

}  // namespace lumbrith::analysis
