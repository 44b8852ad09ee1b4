// The R package's bridge to the analysis program's headless core: the import,
// the estimation click, the profile standard deviations, the bootstrap, the
// AIC comparison, the abundance table and the goodness of fit all run the very
// code that Quorvel runs, so a fit in R and on the command line agree to the
// last digit. Long work runs on a worker thread while the R thread polls for
// Ctrl-C and asks the work to stop; the worker is always joined before
// returning to R.
#include <R_ext/Utils.h>
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/core/abundance_report.h"
#include "analysis/core/analysis.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/detection.h"
#include "analysis/core/gof.h"
#include "analysis/core/model_compare.h"
#include "analysis/core/report.h"
#include "analysis/core/run_control.h"
#include "analysis/core/simulated_survey.h"
#include "analysis/core/strata.h"
#include "analysis/core/stratified_bootstrap.h"
#include "analysis/core/survey_import.h"
#include "common/core/numtext.h"
#include "engine/ifail.h"

namespace la = lumbrith::analysis;

namespace {

void check_interrupt_once(void*) { R_CheckUserInterrupt(); }

// True when the user pressed Ctrl-C; the interrupt is taken here, not raised.
bool interrupt_pending() { return R_ToplevelExec(check_interrupt_once, nullptr) == FALSE; }

// Runs `work` on a worker thread while this (R's) thread waits, polling for
// Ctrl-C every 10 ms; at the first one `stop` is called (from this thread) and
// the wait goes on until the worker has finished. `tick` (may be empty) is
// called on this thread at every poll, where it may use R. True when
// interrupted.
bool run_interruptibly(const std::function<void()>& work, const std::function<void()>& stop,
                       const std::function<void()>& tick = nullptr) {
    std::packaged_task<void()> task(work);
    std::future<void> finished = task.get_future();
    std::thread worker(std::move(task));
    bool interrupted = false;
    while (finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (!interrupted && interrupt_pending()) {
            interrupted = true;
            stop();
        }
        if (tick) tick();
    }
    worker.join();
    finished.get();  // rethrows what the work threw
    return interrupted;
}

[[noreturn]] void raise_interrupt() { throw Rcpp::internal::InterruptedException(); }

// A sighting on a side marked as not surveyed is accepted as the command line
// accepts it (the side then counts as moderate), with an R warning.
la::SideQuestion accepting_question() {
    return [](const std::string& text) {
        Rcpp::warning(text + " (accepted: the side is counted as moderate)");
        return true;
    };
}

// A fit as the package keeps it: the analysis's fit, with its survey and
// the packing at the estimates, behind an external pointer.
struct FitState {
    la::FitResult result;
};

using FitPointer = Rcpp::XPtr<FitState>;

// The parameters of a list of names (ENCP and ENCPSINGLE always free, and
// may be named); an R error names an unknown one.
lumbrith::ParameterSet free_set(const Rcpp::CharacterVector& free) {
    lumbrith::ParameterSet set;
    set[lumbrith::Parameter::ENCP] = set[lumbrith::Parameter::ENCPSINGLE] = true;
    for (R_xlen_t i = 0; i < free.size(); ++i) {
        const std::string name = Rcpp::as<std::string>(free[i]);
        const std::optional<lumbrith::Parameter> p = lumbrith::parameter_named(name);
        if (!p) {
            std::string known;
            for (const lumbrith::Parameter q : lumbrith::ALL_PARAMETERS)
                known += (known.empty() ? "" : ",") + std::string(lumbrith::parameter_name(q));
            Rcpp::stop("free: unknown parameter '" + name + "' (known: " + known + ")");
        }
        set[*p] = true;
    }
    return set;
}

// Start values by parameter name.
void set_start_values(la::FitOptions& options, const Rcpp::NumericVector& start) {
    if (start.size() == 0) return;
    const Rcpp::CharacterVector names = start.names();
    for (R_xlen_t i = 0; i < start.size(); ++i) {
        const std::string name = Rcpp::as<std::string>(names[i]);
        const std::optional<lumbrith::Parameter> p = lumbrith::parameter_named(name);
        if (!p) Rcpp::stop("start: no parameter is called " + name);
        options.start[*p] = start[i];
    }
}

Rcpp::NumericVector estimates(const la::FitResult& r) {
    Rcpp::NumericVector v(lumbrith::PARAMETER_COUNT);
    Rcpp::CharacterVector names(lumbrith::PARAMETER_COUNT);
    R_xlen_t i = 0;
    for (const lumbrith::Parameter p : lumbrith::ALL_PARAMETERS) {
        v[i] = r.estimates[p];
        names[i++] = lumbrith::parameter_name(p);
    }
    v.names() = names;
    return v;
}

Rcpp::CharacterVector free_names(const la::FitResult& r) {
    Rcpp::CharacterVector names;
    for (const lumbrith::Parameter p : lumbrith::ALL_PARAMETERS)
        if (r.free[p]) names.push_back(lumbrith::parameter_name(p));
    return names;
}

// g(0) and the mean detection within the strip by condition, with their SE
// where the standard deviations were formed (NA otherwise).
Rcpp::List trackline(const la::FitResult& r) {
    const std::optional<la::TracklineDetection> fitted = la::fitted_trackline(r);
    if (!fitted) return Rcpp::List();
    const la::TracklineDetection& t = *fitted;
    const auto or_na = [](const std::optional<double>& v) { return v ? *v : NA_REAL; };
    return Rcpp::List::create(
        Rcpp::Named("good") = t.good, Rcpp::Named("moderate") = t.moderate,
        Rcpp::Named("mean_strip_good") = t.mean_good, Rcpp::Named("mean_strip_moderate") = t.mean_moderate,
        Rcpp::Named("se_good") = or_na(t.se_good), Rcpp::Named("se_moderate") = or_na(t.se_moderate));
}

Rcpp::List standard_deviations(const la::FitResult& r) {
    if (!r.sd) return Rcpp::List();
    const la::StandardDeviations& s = *r.sd;
    return Rcpp::List::create(Rcpp::Named("sd_ESW") = s.sd_esw_ok ? std::sqrt(s.c11) : NA_REAL,
                              Rcpp::Named("sd_ESWMOD") = s.sd_eswmod_ok ? std::sqrt(s.c22) : NA_REAL,
                              Rcpp::Named("cov_ESW_ESWMOD") = s.covariance_ok ? s.c12 : NA_REAL,
                              Rcpp::Named("sd_fit_ifail") = s.worst_ifail);
}

// The standard deviations' numbers as the fit formed them, kept with the fit
// so that a fit saved and loaded again gives the same tables to the last digit.
Rcpp::List kept_deviations(const la::FitResult& r) {
    if (!r.sd) return Rcpp::List();
    const la::StandardDeviations& s = *r.sd;
    return Rcpp::List::create(Rcpp::Named("c11") = s.c11, Rcpp::Named("c22") = s.c22, Rcpp::Named("c12") = s.c12,
                              Rcpp::Named("h11") = s.h11, Rcpp::Named("h12") = s.h12, Rcpp::Named("h22") = s.h22,
                              Rcpp::Named("det") = s.det, Rcpp::Named("sd_esw_ok") = s.sd_esw_ok,
                              Rcpp::Named("sd_eswmod_ok") = s.sd_eswmod_ok,
                              Rcpp::Named("covariance_ok") = s.covariance_ok,
                              Rcpp::Named("worst_ifail") = s.worst_ifail, Rcpp::Named("fits") = s.fits);
}

// The fit's result as R values: everything summary() and the other functions
// print, plus the pointer to the state for the bootstrap and the checks.
Rcpp::List fit_result(FitPointer state) {
    const la::FitResult& r = state->result;
    const la::SurveyTables& t = *r.survey->tables;
    return Rcpp::List::create(Rcpp::Named("estimates") = estimates(r), Rcpp::Named("free") = free_names(r),
                              Rcpp::Named("negative_log_likelihood") = r.fit.f, Rcpp::Named("ifail") = r.fit.ifail,
                              Rcpp::Named("ifail_text") = r.ifail_text(), Rcpp::Named("sd") = standard_deviations(r),
                              Rcpp::Named("g0") = trackline(r), Rcpp::Named("warnings") = Rcpp::wrap(r.warnings),
                              Rcpp::Named("hazest_done") = r.hazest_done,
                              Rcpp::Named("counts") = Rcpp::IntegerVector::create(
                                  Rcpp::Named("leading") = t.NL, Rcpp::Named("trailing") = t.NT,
                                  Rcpp::Named("circle_back_legs") = t.NGROUP, Rcpp::Named("single_legs") = t.NSINGLE),
                              Rcpp::Named("kept_sd") = kept_deviations(r), Rcpp::Named("state") = state);
}

// The survey of the texts an R survey object holds; an R error with the
// import's message when it is refused, R warnings for its warnings.
std::shared_ptr<const la::Survey> survey_of_texts(const std::string& leg_text, const std::string& sig_text,
                                                  const std::string& name, const std::string& covariates,
                                                  bool truncate) {
    la::SurveyTextOptions o;
    o.texts = {leg_text, sig_text};
    o.name = name;
    o.covariates = covariates;
    o.truncate = truncate;
    const la::SurveyRead read = la::survey_from_texts(o);
    for (const std::string& w : read.warnings) Rcpp::warning(w);
    if (!read.ok()) Rcpp::stop(read.error);
    return read.survey;
}

FitState& fit_state(SEXP pointer) {
    FitPointer p(pointer);
    if (!p.get()) Rcpp::stop("this fit was made in another R session: take it up again with its survey");
    return *p;
}

}  // namespace

// The survey files' checks and messages, as the import gives them: an error
// for a refused survey, warnings for lines not read.
// [[Rcpp::export(.lumbrith_check_files)]]
void check_files(const std::string& prefix, const std::string& covariates, bool truncate) {
    auto tables = std::make_unique<la::SurveyTables>();
    std::string error;
    std::vector<std::string> warnings;
    la::ImportOptions options;
    options.truncate = truncate;
    const la::ImportStatus status =
        la::import_survey_files(prefix, covariates, *tables, accepting_question(), &error, &warnings, options);
    for (const std::string& w : warnings) Rcpp::warning(w);
    if (status != la::ImportStatus::Ok) Rcpp::stop(error);
}

// The same checks on file texts held in memory, named NAME.leg and NAME.sig.
// [[Rcpp::export(.lumbrith_check_texts)]]
void check_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                 const std::string& covariates, bool truncate) {
    survey_of_texts(leg_text, sig_text, name, covariates, truncate);
}

// The records of a survey file's text cut into fields, as the import reads them.
// [[Rcpp::export(.lumbrith_text_records)]]
Rcpp::List text_records(const std::string& text) {
    Rcpp::List out;
    for (const std::string& line : la::survey_records_of_text(text)) {
        const std::vector<std::string> fields = la::split_on_spaces(line);
        if (!fields.empty()) out.push_back(Rcpp::wrap(fields));
    }
    return out;
}

// Import and estimation, as Quorvel --import PREFIX [--covariates FILE]
// [--free LIST] [--set NAME=VALUE] [--hazest] [--sd] runs them, on the
// survey's file texts held in memory.
// [[Rcpp::export(.lumbrith_fit)]]
Rcpp::List fit(const std::string& leg_text, const std::string& sig_text, const std::string& name,
               const std::string& covariates, bool truncate, Rcpp::CharacterVector free, Rcpp::NumericVector start,
               bool hazest, bool sd) {
    la::FitOptions options;
    options.free = free_set(free);
    set_start_values(options, start);
    options.hazest = hazest;
    options.profile_sd = sd;
    if (const std::string refusal = options.validate(!covariates.empty()); !refusal.empty()) Rcpp::stop(refusal);
    const std::shared_ptr<const la::Survey> survey = survey_of_texts(leg_text, sig_text, name, covariates, truncate);
    std::atomic<bool> stop{false};
    options.stop = [&stop] { return stop.load(); };
    FitPointer state(new FitState, true);
    const bool interrupted =
        run_interruptibly([&] { state->result = la::fit_survey(survey, options); }, [&stop] { stop = true; });
    if (interrupted) raise_interrupt();
    const la::FitResult& r = state->result;
    if (r.library_missing && survey->has_covariates()) {
        Rcpp::warning(r.error + "\nThe estimation with covariates is skipped.");
        Rcpp::stop("no estimate was made");
    }
    if (!r.ok()) Rcpp::stop(r.error);
    return fit_result(state);
}

// A fit kept by R (saved and loaded again, or made in another session) taken
// up again on its survey without fitting.
// [[Rcpp::export(.lumbrith_resume)]]
SEXP resume(const std::string& leg_text, const std::string& sig_text, const std::string& name,
            const std::string& covariates, bool truncate, Rcpp::NumericVector estimates, Rcpp::CharacterVector free,
            bool hazest_done, double negative_log_likelihood, int ifail, Rcpp::CharacterVector warnings,
            Rcpp::List kept_sd) {
    la::KeptFit kept;
    const Rcpp::CharacterVector names = estimates.names();
    for (R_xlen_t i = 0; i < estimates.size(); ++i) {
        const std::optional<lumbrith::Parameter> p = lumbrith::parameter_named(Rcpp::as<std::string>(names[i]));
        if (!p) Rcpp::stop("estimates: no parameter is called " + Rcpp::as<std::string>(names[i]));
        kept.estimates[*p] = estimates[i];
    }
    kept.free = free_set(free);
    kept.hazest_done = hazest_done;
    kept.negative_log_likelihood = negative_log_likelihood;
    kept.ifail = ifail;
    kept.warnings = Rcpp::as<std::vector<std::string>>(warnings);
    if (kept_sd.size() > 0) {
        la::StandardDeviations d;
        d.c11 = kept_sd["c11"], d.c22 = kept_sd["c22"], d.c12 = kept_sd["c12"];
        d.h11 = kept_sd["h11"], d.h12 = kept_sd["h12"], d.h22 = kept_sd["h22"], d.det = kept_sd["det"];
        d.sd_esw_ok = kept_sd["sd_esw_ok"], d.sd_eswmod_ok = kept_sd["sd_eswmod_ok"];
        d.covariance_ok = kept_sd["covariance_ok"];
        d.worst_ifail = kept_sd["worst_ifail"], d.fits = kept_sd["fits"];
        kept.sd = d;
    }
    const std::shared_ptr<const la::Survey> survey = survey_of_texts(leg_text, sig_text, name, covariates, truncate);
    FitPointer state(new FitState, true);
    state->result = la::resume_fit(survey, kept);
    if (!state->result.ok()) Rcpp::stop(state->result.error);
    return state;
}

// True while the pointer holds a fit of this session.
// [[Rcpp::export(.lumbrith_alive)]]
bool alive(SEXP pointer) {
    if (TYPEOF(pointer) != EXTPTRSXP) return false;
    return FitPointer(pointer).get() != nullptr;
}

namespace {

// The survey's legs grouped for resampling, as the program's bootstrap reads
// them; an R error when a kind has one leg (drawn every time: no spread).
la::SurveyUnits resampling_units(const la::FitResult& r) {
    if (!r.survey->units) Rcpp::stop(r.survey->units_error);
    const la::SurveyUnits& units = *r.survey->units;
    if (units.circle.size() < 2 || units.single.size() == 1)
        Rcpp::stop("the bootstrap needs at least 2 circle-back legs (and no single leg alone) to resample");
    return units;
}

// The bootstrap's progress on R's standard error, one line rewritten as the
// groups of replicates finish: done, rate and time left, as the program
// reports it.
class ReplicateProgress {
public:
    ReplicateProgress(int total, bool shown) : total_(total), shown_(shown) {}
    std::atomic<int> done{0};
    void show() {
        const int now = done;
        if (!shown_ || now == printed_) return;
        printed_ = now;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        REprintf("\rbootstrap: %d of %d replicates, %s", now, total_,
                 la::rate_and_time_left(now, total_, seconds).c_str());
    }
    ~ReplicateProgress() {
        if (shown_ && printed_ > 0) REprintf("\n");
    }

private:
    int total_;
    bool shown_;
    int printed_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// B refits of resampled surveys as Quorvel --bootstrap B --seed S runs them, in
// groups of replicates (shards of one run, so the numbers do not depend on the
// grouping) so that Ctrl-C is heard between groups and the progress shown
// after each; result i - 1 is replicate i.
std::vector<la::ReplicateFit> run_replicates(const la::SurveyUnits& units, const la::Packing& full, int replicates,
                                             double seed, int threads, bool progress) {
    la::BootstrapSettings bs;
    bs.replicates = replicates;
    bs.seed = static_cast<std::uint64_t>(seed);
    bs.threads = std::max(1, threads);
    bs.shards = std::clamp(replicates / (4 * bs.threads), 1, replicates);
    std::vector<la::ReplicateFit> fits(static_cast<std::size_t>(replicates));
    std::atomic<bool> stop{false};
    ReplicateProgress shown(replicates, progress);
    const bool interrupted = run_interruptibly(
        [&] {
            for (int shard = 0; shard < bs.shards && !stop; ++shard) {
                la::BootstrapSettings part = bs;
                part.shard = shard;
                const std::vector<la::ReplicateFit> some = la::run_bootstrap(units, full, part);
                for (int i = shard; i < replicates; i += bs.shards) {
                    fits[static_cast<std::size_t>(i)] = some[static_cast<std::size_t>(i)];
                    ++shown.done;
                }
            }
        },
        [&] { stop = true; }, [&] { shown.show(); });
    shown.show();
    if (interrupted) raise_interrupt();
    return fits;
}

}  // namespace

// The bootstrap over effort legs of Quorvel --bootstrap B --seed S.
// [[Rcpp::export(.lumbrith_bootstrap)]]
Rcpp::List bootstrap(SEXP pointer, int replicates, double seed, int threads, bool progress) {
    const FitState& s = fit_state(pointer);
    const la::SurveyUnits units = resampling_units(s.result);
    const la::Packing* full = s.result.packing.get();
    const std::vector<la::ReplicateFit> fits = run_replicates(units, *full, replicates, seed, threads, progress);
    const la::BootstrapSummary summary = la::summarise(fits, *full);
    Rcpp::CharacterVector name;
    Rcpp::NumericVector estimate, se, bias, low, high;
    for (const la::ParameterSummary& p : summary.parameters) {
        name.push_back(lumbrith::parameter_name(p.parameter));
        estimate.push_back(p.estimate);
        se.push_back(p.standard_error);
        bias.push_back(p.bias);
        low.push_back(p.low);
        high.push_back(p.high);
    }
    return Rcpp::List::create(Rcpp::Named("csv") = la::replicate_csv(fits, *full),
                              Rcpp::Named("summary") = Rcpp::DataFrame::create(
                                  Rcpp::Named("name") = name, Rcpp::Named("estimate") = estimate,
                                  Rcpp::Named("se") = se, Rcpp::Named("bias") = bias, Rcpp::Named("low") = low,
                                  Rcpp::Named("high") = high, Rcpp::Named("stringsAsFactors") = false),
                              Rcpp::Named("used") = summary.used, Rcpp::Named("failed") = summary.failed,
                              Rcpp::Named("on_bound") = summary.on_bound);
}

// The rows of Quorvel --compare: one fit with the profile standard deviations
// per free list, ordered by AIC.
// [[Rcpp::export(.lumbrith_model_row)]]
Rcpp::List model_row(SEXP pointer, const std::string& label) {
    const la::FitResult& r = fit_state(pointer).result;
    const bool sd_esw = r.sd && r.sd->sd_esw_ok && r.free[lumbrith::Parameter::ESW];
    const bool sd_eswmod = r.sd && r.sd->sd_eswmod_ok && r.free[lumbrith::Parameter::ESWMOD];
    return Rcpp::List::create(Rcpp::Named("free") = label, Rcpp::Named("k") = r.parameters_estimated(),
                              Rcpp::Named("F") = r.fit.f, Rcpp::Named("ESW") = r.estimates[lumbrith::Parameter::ESW],
                              Rcpp::Named("ESWMOD") = r.estimates[lumbrith::Parameter::ESWMOD],
                              Rcpp::Named("sd_ESW") = sd_esw ? std::sqrt(r.sd->c11) : NA_REAL,
                              Rcpp::Named("sd_ESWMOD") = sd_eswmod ? std::sqrt(r.sd->c22) : NA_REAL,
                              Rcpp::Named("ifail") = r.fit.ifail);
}

namespace {

// The strata and areas given as file texts, over the fit's legs; an R error
// with the readers' message.
la::StrataRun strata_run(const FitState& s, const std::string& strata_text, const std::string& areas_text) {
    la::StrataRun run;
    run.legs = la::survey_legs(*s.result.survey->tables);
    std::string error;
    if (!la::read_strata_text(strata_text, "strata", run.legs, run.strata, &error) ||
        !la::read_areas_text(areas_text, "areas", run.strata, run.areas, &error))
        Rcpp::stop(error);
    return run;
}

}  // namespace

// The abundance table of Quorvel --strata FILE --areas FILE as its CSV (the
// JSON record's keys as header), with its warnings.
// [[Rcpp::export(.lumbrith_abundance)]]
Rcpp::List abundance(SEXP pointer, const std::string& strata_text, const std::string& areas_text) {
    const FitState& s = fit_state(pointer);
    const la::StrataRun run = strata_run(s, strata_text, areas_text);
    const la::AbundanceTable table = la::abundance_table(run, s.result, s.result.parameters_estimated());
    return Rcpp::List::create(Rcpp::Named("csv") = la::abundance_csv(table),
                              Rcpp::Named("warnings") = Rcpp::wrap(table.warnings));
}

// The abundance table of Quorvel --bootstrap B --seed S --strata FILE --areas
// FILE: the sampling units resampled within their strata, every replicate
// refitted, and the bootstrap SE and 95 % percentile interval of D and N beside
// the analytic ones; the replicates with their answers as the program's
// replicate CSV.
// [[Rcpp::export(.lumbrith_abundance_bootstrap)]]
Rcpp::List abundance_bootstrap(SEXP pointer, const std::string& strata_text, const std::string& areas_text,
                               int replicates, double seed, int threads, bool progress) {
    const FitState& s = fit_state(pointer);
    const la::StrataRun run = strata_run(s, strata_text, areas_text);
    la::SurveyUnits units = resampling_units(s.result);
    std::string error;
    if (!la::draw_within_strata(units, run.strata, &error)) Rcpp::stop("strata: " + error);
    std::vector<std::string> warnings;
    for (const la::DrawPool& pool : units.pools)
        if (pool.bundles.size() == 1)
            warnings.push_back("stratum " + pool.stratum +
                               " has one sampling unit to draw from: every replicate holds it once, so the bootstrap "
                               "spread of its density comes from the detection alone");
    const la::Packing* full = s.result.packing.get();
    const std::vector<la::ReplicateFit> fits = run_replicates(units, *full, replicates, seed, threads, progress);
    const la::BootstrapAnswers answers =
        la::bootstrap_answers(run, units, static_cast<std::uint64_t>(seed), fits, s.result, full->N);
    warnings.insert(warnings.end(), answers.table.warnings.begin(), answers.table.warnings.end());
    return Rcpp::List::create(Rcpp::Named("csv") = la::abundance_csv(answers.table),
                              Rcpp::Named("replicates") = la::replicate_csv(fits, *full, &answers.columns),
                              Rcpp::Named("used") = answers.summary.used,
                              Rcpp::Named("warnings") = Rcpp::wrap(warnings));
}

// The simulation's arguments: the model's true values by engine name, and
// the run's hours, share of empty hours, and the three times of the run.
const char* const RUN_ARGUMENTS[] = {"hours", "empty", "dead", "lxte", "txte"};

// One simulated run, as Quorvel --simulate --seed S --set NAME=VALUE ...
// --write-survey PREFIX writes it: the texts of the survey files and the
// run's circling summary. `values` are named by engine parameter name or by
// a run argument; `labels` are the names the user gave them.
// [[Rcpp::export(.lumbrith_simulate)]]
Rcpp::List simulate(Rcpp::NumericVector values, Rcpp::CharacterVector labels, double seed, bool abort_multi_leading) {
    la::SimulationOptions o;
    const Rcpp::CharacterVector names = values.names();
    double* run[] = {&o.hours, &o.empty_percent, &o.dead, &o.lxte, &o.txte};
    for (R_xlen_t i = 0; i < values.size(); ++i) {
        const std::string name = Rcpp::as<std::string>(names[i]);
        const std::string label = Rcpp::as<std::string>(labels[i]);
        const auto known = std::find(std::begin(RUN_ARGUMENTS), std::end(RUN_ARGUMENTS), name);
        if (known != std::end(RUN_ARGUMENTS)) {
            *run[known - std::begin(RUN_ARGUMENTS)] = values[i];
            continue;
        }
        const std::optional<lumbrith::Parameter> p = lumbrith::parameter_named(name);
        if (!p) Rcpp::stop(label + ": no such value of the simulation");
        const lumbrith::ModelParameter& m = lumbrith::model_parameter(*p);
        if (!(values[i] >= m.lower && values[i] <= m.upper)) {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", values[i]);
            Rcpp::stop(label + " = " + text + ": " + m.name + " must lie within its bounds " +
                       lumbrith::text::general(m.lower) + " to " + lumbrith::text::general(m.upper));
        }
        o.truth[*p] = values[i];
    }
    o.seed = static_cast<std::uint64_t>(seed);
    o.abort_multi_leading = abort_multi_leading;
    const la::SimulationResult r = la::simulate_survey(o);
    for (const std::string& w : r.warnings) Rcpp::warning(w);
    if (!r.ok) Rcpp::stop(r.error);
    if (!r.survey_error.empty()) Rcpp::stop(r.survey_error);
    return Rcpp::List::create(Rcpp::Named("legs") = r.survey.legs, Rcpp::Named("sightings") = r.survey.sightings,
                              Rcpp::Named("summary") = r.summary);
}

// The simulation's defaults by engine name and run argument: the analysis
// window's start values.
// [[Rcpp::export(.lumbrith_simulation_defaults)]]
Rcpp::NumericVector simulation_defaults() {
    const la::SimulationOptions o;
    Rcpp::NumericVector out = Rcpp::NumericVector::create(o.hours, o.empty_percent, o.dead, o.lxte, o.txte);
    Rcpp::CharacterVector names(std::begin(RUN_ARGUMENTS), std::end(RUN_ARGUMENTS));
    for (const lumbrith::Parameter p : lumbrith::ALL_PARAMETERS) {
        if (p == lumbrith::Parameter::ENCP || p == lumbrith::Parameter::ENCPSINGLE) continue;
        out.push_back(o.truth[p]);
        names.push_back(lumbrith::parameter_name(p));
    }
    out.names() = names;
    return out;
}

// The goodness of fit of Quorvel --gof: the printed report and its numbers.
// [[Rcpp::export(.lumbrith_gof)]]
Rcpp::List goodness_of_fit(SEXP pointer) {
    const la::FitResult& r = fit_state(pointer).result;
    const la::GoodnessOfFit g = la::fit_check(*r.survey->tables, r, r.free);
    const auto or_na = [](const std::optional<double>& v) { return v ? *v : NA_REAL; };
    Rcpp::NumericVector lower, upper, observed, expected;
    for (const la::ChiSquareBin& b : g.chisq.bins) {
        lower.push_back(b.lower);
        upper.push_back(b.upper);
        observed.push_back(b.observed);
        expected.push_back(b.expected);
    }
    const la::DistanceHistogramFit& h = g.histogram;
    return Rcpp::List::create(
        Rcpp::Named("n") = g.n, Rcpp::Named("beyond") = g.beyond, Rcpp::Named("valid") = g.valid,
        Rcpp::Named("message") = g.message, Rcpp::Named("cvm_w2") = or_na(g.edf.cvm_w2),
        Rcpp::Named("cvm_p") = or_na(g.edf.cvm_p), Rcpp::Named("ks_d") = or_na(g.edf.ks_d),
        Rcpp::Named("ks_p") = or_na(g.edf.ks_p),
        Rcpp::Named("chisq") =
            Rcpp::DataFrame::create(Rcpp::Named("lower_km") = lower, Rcpp::Named("upper_km") = upper,
                                    Rcpp::Named("observed") = observed, Rcpp::Named("expected") = expected),
        Rcpp::Named("chisq_statistic") = g.chisq.statistic, Rcpp::Named("chisq_df") = g.chisq.df,
        Rcpp::Named("chisq_p") = or_na(g.chisq.p), Rcpp::Named("chisq_note") = g.chisq.note,
        Rcpp::Named("text") = la::gof_text(g),
        Rcpp::Named("histogram") = Rcpp::List::create(
            Rcpp::Named("edges") = h.edges, Rcpp::Named("good") = h.good, Rcpp::Named("moderate") = h.moderate,
            Rcpp::Named("curve_x") = h.curve_x, Rcpp::Named("curve_good") = h.curve_good,
            Rcpp::Named("curve_moderate") = h.curve_moderate));
}
