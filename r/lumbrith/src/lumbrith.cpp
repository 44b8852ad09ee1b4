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
#include "analysis/core/bootstrap.h"
#include "analysis/core/detection.h"
#include "analysis/core/gof.h"
#include "analysis/core/model_compare.h"
#include "analysis/core/run_control.h"
#include "analysis/core/simulated_survey.h"
#include "analysis/core/strata.h"
#include "analysis/core/stratified_bootstrap.h"
#include "analysis/core/survey_import.h"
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

// The state behind one fitted model: the run control with the imported tables
// and the packing of the fit, the click's result and the free list.
struct FitState {
    la::RunControl core;
    la::RunResult result;
    la::FreeChoice choice;
    std::atomic<bool> stop{false};
};

using FitPointer = Rcpp::XPtr<FitState>;

// The check boxes of a list of parameter names as --free takes them; ENCP and
// ENCPSINGLE are always free and may be named.
la::FreeChoice free_choice(const Rcpp::CharacterVector& free) {
    std::string list;
    for (R_xlen_t i = 0; i < free.size(); ++i) {
        std::string name = Rcpp::as<std::string>(free[i]);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "encp" || name == "encpsingle") continue;
        list += (list.empty() ? "" : ",") + name;
    }
    la::FreeChoice choice{};
    // An empty list frees only ENCP and ENCPSINGLE: every box off.
    for (const la::ParameterInfo& p : la::PARAMETERS)
        if (bool* box = choice.box(p.k)) *box = false;
    std::string error;
    if (!list.empty() && !la::FreeChoice::parse(list, choice, &error)) Rcpp::stop("free: " + error);
    return choice;
}

// Start values by parameter name into the panel's fields, as --set types them.
void set_start_values(la::PanelValues& panel, const Rcpp::NumericVector& start) {
    if (start.size() == 0) return;
    const Rcpp::CharacterVector names = start.names();
    for (R_xlen_t i = 0; i < start.size(); ++i) {
        const std::string name = Rcpp::as<std::string>(names[i]);
        const la::ParameterInfo* p = la::parameter_by_key(name);
        if (!p) Rcpp::stop("start: no parameter with a start value is called " + name);
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", start[i]);
        panel.type_into(p->field, text);
    }
}

// One click of the run control; an R error with the program's message when it
// stops, R warnings for its notices and warnings.
void click(FitState& s, la::Mode mode, const la::PanelValues& panel) {
    s.result = s.core.click(mode, panel);
    for (const std::string& n : s.result.notices) Rcpp::warning(n);
    if (s.result.outcome != la::RunResult::Outcome::Done) Rcpp::stop(s.result.message);
}

Rcpp::NumericVector estimates(const la::RunResult& r) {
    Rcpp::NumericVector v(11);
    Rcpp::CharacterVector names(11);
    for (const la::ParameterInfo& p : la::PARAMETERS) {
        v[p.k - 1] = r.parms[static_cast<std::size_t>(p.k)];
        names[p.k - 1] = p.name;
    }
    v.names() = names;
    return v;
}

Rcpp::CharacterVector free_names(const FitState& s) {
    Rcpp::CharacterVector names;
    for (const int k : s.core.packing.free_list(s.choice)) names.push_back(la::parameter(k).name);
    return names;
}

// g(0) and the mean detection within the strip by condition, with their SE
// where the standard deviations were formed (NA otherwise).
Rcpp::List trackline(const la::RunResult& r) {
    const std::array<double, 12>& x = r.parms;
    const la::DetectionCurves c = la::scale_detection_functions(x[2], x[3], x[5], x[6], x[11]);
    if (!c.valid) return Rcpp::List();
    std::optional<double> sd_esw, sd_eswmod;
    if (r.have_sd && r.sd.sd_esw_ok) sd_esw = std::sqrt(r.sd.c11);
    if (r.have_sd && r.sd.sd_eswmod_ok) sd_eswmod = std::sqrt(r.sd.c22);
    const la::TracklineDetection t = la::trackline_detection(c, sd_esw, sd_eswmod);
    const auto or_na = [](const std::optional<double>& v) { return v ? *v : NA_REAL; };
    return Rcpp::List::create(
        Rcpp::Named("good") = t.good, Rcpp::Named("moderate") = t.moderate,
        Rcpp::Named("mean_strip_good") = t.mean_good, Rcpp::Named("mean_strip_moderate") = t.mean_moderate,
        Rcpp::Named("se_good") = or_na(t.se_good), Rcpp::Named("se_moderate") = or_na(t.se_moderate));
}

Rcpp::List standard_deviations(const la::RunResult& r) {
    if (!r.have_sd) return Rcpp::List();
    const la::StandardDeviations& s = r.sd;
    return Rcpp::List::create(Rcpp::Named("sd_ESW") = s.sd_esw_ok ? std::sqrt(s.c11) : NA_REAL,
                              Rcpp::Named("sd_ESWMOD") = s.sd_eswmod_ok ? std::sqrt(s.c22) : NA_REAL,
                              Rcpp::Named("cov_ESW_ESWMOD") = s.covariance_ok ? s.c12 : NA_REAL,
                              Rcpp::Named("sd_fit_ifail") = s.worst_ifail);
}

// The fit's result as R values: everything summary() and the other functions
// print, plus the pointer to the state for the bootstrap and the checks.
Rcpp::List fit_result(FitPointer state) {
    const FitState& s = *state;
    const la::RunResult& r = s.result;
    const la::SurveyTables& t = s.core.state.tables;
    return Rcpp::List::create(Rcpp::Named("estimates") = estimates(r), Rcpp::Named("free") = free_names(s),
                              Rcpp::Named("negative_log_likelihood") = r.fit.f, Rcpp::Named("ifail") = r.fit.ifail,
                              Rcpp::Named("ifail_text") = lumbrith::ifail_text(r.fit.ifail),
                              Rcpp::Named("sd") = standard_deviations(r), Rcpp::Named("g0") = trackline(r),
                              Rcpp::Named("warnings") = Rcpp::wrap(r.warnings),
                              Rcpp::Named("hazest_done") = r.hazest_done,
                              Rcpp::Named("counts") = Rcpp::IntegerVector::create(
                                  Rcpp::Named("leading") = t.NL, Rcpp::Named("trailing") = t.NT,
                                  Rcpp::Named("circle_back_legs") = t.NGROUP, Rcpp::Named("single_legs") = t.NSINGLE),
                              Rcpp::Named("state") = state);
}

FitState& fit_state(SEXP pointer) {
    FitPointer p(pointer);
    if (!p.get()) Rcpp::stop("this fit was made in another R session; fit the survey again");
    return *p;
}

bool is_shape_parameter(int k) { return k == 5 || k == 6 || k == 11; }

}  // namespace

// The survey files' checks and messages, as the import gives them: an error
// for a refused survey, warnings for lines not read.
// [[Rcpp::export(.lumbrith_check_files)]]
void check_files(const std::string& prefix, const std::string& covariates) {
    auto tables = std::make_unique<la::SurveyTables>();
    std::string error;
    std::vector<std::string> warnings;
    const la::ImportStatus status =
        la::import_survey_files(prefix, covariates, *tables, accepting_question(), &error, &warnings);
    for (const std::string& w : warnings) Rcpp::warning(w);
    if (status != la::ImportStatus::Ok) Rcpp::stop(error);
}

// The same checks on file texts held in memory, named NAME.leg and NAME.sig.
// [[Rcpp::export(.lumbrith_check_texts)]]
void check_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name) {
    auto tables = std::make_unique<la::SurveyTables>();
    std::string error;
    if (la::import_survey_texts(leg_text, sig_text, name, *tables, accepting_question(), &error) !=
        la::ImportStatus::Ok)
        Rcpp::stop(error);
}

// The records of a survey file cut into fields, as the import reads them.
// [[Rcpp::export(.lumbrith_records)]]
Rcpp::List records(const std::string& path) {
    std::vector<std::string> lines;
    std::string error;
    if (!la::read_survey_records(path, lines, &error)) Rcpp::stop(error);
    Rcpp::List out;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = la::split_on_spaces(line);
        if (!fields.empty()) out.push_back(Rcpp::wrap(fields));
    }
    return out;
}

// Import and estimation, as Quorvel --import PREFIX [--covariates FILE]
// [--free LIST] [--set NAME=VALUE] [--hazest] [--sd] runs them.
// [[Rcpp::export(.lumbrith_fit)]]
Rcpp::List fit(const std::string& prefix, const std::string& covariates, Rcpp::CharacterVector free,
               Rcpp::NumericVector start, bool hazest, bool sd, const std::string& user_file) {
    FitPointer state(new FitState, true);
    FitState& s = *state;
    s.core.user_file = user_file;
    s.core.ask = accepting_question();
    s.choice = free_choice(free);
    la::PanelValues panel;
    set_start_values(panel, start);
    for (const la::ParameterInfo& p : la::PARAMETERS)
        if (bool* box = s.choice.box(p.k)) panel.free[static_cast<std::size_t>(p.k)] = *box;
    if (!covariates.empty() && (hazest || s.choice.haza || s.choice.hazb || s.choice.haza_redu))
        Rcpp::stop("haza, hazb, haza_redu and hazest need the estimation without covariates file");
    panel.data = prefix;
    panel.covariates = covariates;
    click(s, la::Mode::Import, panel);
    panel.hazest = hazest;
    panel.covariance = sd;
    // The estimation stops at its next evaluation once asked; the progress
    // report is where the engine's own thread hears it.
    s.core.progress = [&s](int, double) {
        if (s.stop) s.core.cancel();
    };
    la::RunResult r;
    const bool interrupted =
        run_interruptibly([&] { r = s.core.click(la::Mode::Estimate, panel); }, [&s] { s.stop = true; });
    s.core.progress = nullptr;
    if (interrupted) raise_interrupt();
    s.result = r;
    for (const std::string& n : r.notices) Rcpp::warning(n);
    if (r.outcome != la::RunResult::Outcome::Done) Rcpp::stop(r.message);
    if (!r.estimated) Rcpp::stop("no estimate was made");
    return fit_result(state);
}

namespace {

// The survey's legs grouped for resampling, as the program's bootstrap reads
// them; an R error when a kind has one leg (drawn every time: no spread).
la::SurveyUnits resampling_units(const std::string& prefix) {
    la::SurveyUnits units;
    std::string error;
    if (!la::read_survey_units(prefix, units, &error)) Rcpp::stop(error);
    if (units.circle.size() < 2 || units.single.size() == 1)
        Rcpp::stop("the bootstrap needs at least 2 circle-back legs (and no single leg alone) to resample");
    return units;
}

// The full-data estimate on the estimation's free list (the profile fits of
// the standard deviations leave the packing on theirs).
std::unique_ptr<la::Packing> full_data_packing(const FitState& s) {
    auto full = std::make_unique<la::Packing>(s.core.packing);
    for (int k = 1; k <= 11; ++k) full->PARMS[k] = s.result.parms[static_cast<std::size_t>(k)];
    full->set_free(full->free_list(s.choice));
    full->pack_parameters(static_cast<int>(full->USER[0]));
    return full;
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
Rcpp::List bootstrap(SEXP pointer, const std::string& prefix, int replicates, double seed, int threads, bool progress) {
    const FitState& s = fit_state(pointer);
    const la::SurveyUnits units = resampling_units(prefix);
    const std::unique_ptr<la::Packing> full = full_data_packing(s);
    const std::vector<la::ReplicateFit> fits = run_replicates(units, *full, replicates, seed, threads, progress);
    const la::BootstrapSummary summary = la::summarise(fits, *full);
    Rcpp::CharacterVector name;
    Rcpp::NumericVector estimate, se, bias, low, high;
    for (const la::ParameterSummary& p : summary.parameters) {
        name.push_back(la::parameter(p.k).name);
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
    const FitState& s = fit_state(pointer);
    const la::RunResult& r = s.result;
    const bool sd_esw = r.have_sd && r.sd.sd_esw_ok && s.choice.esw;
    const bool sd_eswmod = r.have_sd && r.sd.sd_eswmod_ok && s.choice.eswmod;
    return Rcpp::List::create(
        Rcpp::Named("free") = label, Rcpp::Named("k") = static_cast<int>(s.core.packing.free_list(s.choice).size()),
        Rcpp::Named("F") = r.fit.f, Rcpp::Named("ESW") = r.parms[2], Rcpp::Named("ESWMOD") = r.parms[3],
        Rcpp::Named("sd_ESW") = sd_esw ? std::sqrt(r.sd.c11) : NA_REAL,
        Rcpp::Named("sd_ESWMOD") = sd_eswmod ? std::sqrt(r.sd.c22) : NA_REAL, Rcpp::Named("ifail") = r.fit.ifail);
}

namespace {

// The strata and areas given as file texts, over the fit's legs; an R error
// with the readers' message.
la::StrataRun strata_run(const FitState& s, const std::string& strata_text, const std::string& areas_text) {
    la::StrataRun run;
    run.legs = la::survey_legs(s.core.state.tables);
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
    const int free = static_cast<int>(s.core.packing.free_list(s.choice).size());
    const la::AbundanceTable table = la::abundance_table(run, s.result, free);
    return Rcpp::List::create(Rcpp::Named("csv") = la::abundance_csv(table),
                              Rcpp::Named("warnings") = Rcpp::wrap(table.warnings));
}

// The abundance table of Quorvel --bootstrap B --seed S --strata FILE --areas
// FILE: the sampling units resampled within their strata, every replicate
// refitted, and the bootstrap SE and 95 % percentile interval of D and N beside
// the analytic ones; the replicates with their answers as the program's
// replicate CSV.
// [[Rcpp::export(.lumbrith_abundance_bootstrap)]]
Rcpp::List abundance_bootstrap(SEXP pointer, const std::string& prefix, const std::string& strata_text,
                               const std::string& areas_text, int replicates, double seed, int threads, bool progress) {
    const FitState& s = fit_state(pointer);
    const la::StrataRun run = strata_run(s, strata_text, areas_text);
    la::SurveyUnits units = resampling_units(prefix);
    std::string error;
    if (!la::draw_within_strata(units, run.strata, &error)) Rcpp::stop("strata: " + error);
    std::vector<std::string> warnings;
    for (const la::DrawPool& pool : units.pools)
        if (pool.bundles.size() == 1)
            warnings.push_back("stratum " + pool.stratum +
                               " has one sampling unit to draw from: every replicate holds it once, so the bootstrap "
                               "spread of its density comes from the detection alone");
    const std::unique_ptr<la::Packing> full = full_data_packing(s);
    const std::vector<la::ReplicateFit> fits = run_replicates(units, *full, replicates, seed, threads, progress);
    const la::BootstrapAnswers answers =
        la::bootstrap_answers(run, units, static_cast<std::uint64_t>(seed), fits, s.result, full->N);
    warnings.insert(warnings.end(), answers.table.warnings.begin(), answers.table.warnings.end());
    return Rcpp::List::create(Rcpp::Named("csv") = la::abundance_csv(answers.table),
                              Rcpp::Named("replicates") = la::replicate_csv(fits, *full, &answers.columns),
                              Rcpp::Named("used") = answers.summary.used,
                              Rcpp::Named("warnings") = Rcpp::wrap(warnings));
}

// One simulated run of the panel's values, as Quorvel --simulate --seed S
// --set NAME=VALUE ... --write-survey PREFIX writes it: the texts of the
// survey files and the run's circling summary. `controls` are the panel
// fields of `values`, `labels` the names the user gave them.
// [[Rcpp::export(.lumbrith_simulate)]]
Rcpp::List simulate(Rcpp::CharacterVector controls, Rcpp::CharacterVector labels, Rcpp::NumericVector values,
                    double seed, bool abort_multi_leading, const std::string& user_file) {
    auto core = std::make_unique<la::RunControl>();
    core->user_file = user_file;
    la::PanelValues panel;
    panel.data.clear();
    panel.abort_multi_leading = abort_multi_leading;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", seed);
    panel.seed = text;
    for (R_xlen_t i = 0; i < values.size(); ++i) {
        const std::string control = Rcpp::as<std::string>(controls[i]);
        const std::string label = Rcpp::as<std::string>(labels[i]);
        std::snprintf(text, sizeof text, "%.17g", values[i]);
        if (const std::string refusal = la::outside_parameter_bounds(control, values[i]); !refusal.empty())
            Rcpp::stop(label + " = " + text + ": " + refusal);
        if (!panel.type_into(control, text)) Rcpp::stop(label + ": no such panel field");
    }
    const la::RunResult r = core->click(la::Mode::Simulate, panel);
    for (const std::string& n : r.notices) Rcpp::warning(n);
    if (r.outcome != la::RunResult::Outcome::Done) Rcpp::stop(la::labelled_message(r.message, r.bad_control));
    la::SurveyTexts texts;
    std::string error;
    if (!la::simulated_survey_texts(core->state, texts, &error)) Rcpp::stop(error);
    return Rcpp::List::create(Rcpp::Named("legs") = texts.legs, Rcpp::Named("sightings") = texts.sightings,
                              Rcpp::Named("summary") = r.circle_text);
}

// The panel's fields at start-up by control name: the simulation's defaults.
// [[Rcpp::export(.lumbrith_panel_defaults)]]
Rcpp::CharacterVector panel_defaults() {
    la::PanelValues panel;
    std::vector<std::string> controls, texts;
    for (const char* control : {"txtHours", "txtEmpty", "txtDead", "txtLxte", "txtTxte"}) {
        controls.push_back(control);
        texts.push_back(*panel.field(control));
    }
    for (const la::ParameterInfo& p : la::PARAMETERS)
        if (*p.field) {
            controls.push_back(p.field);
            texts.push_back(panel.value[static_cast<std::size_t>(p.k)]);
        }
    Rcpp::CharacterVector out = Rcpp::wrap(texts);
    out.names() = Rcpp::wrap(controls);
    return out;
}

// The goodness of fit of Quorvel --gof: the printed report and its numbers.
// [[Rcpp::export(.lumbrith_gof)]]
Rcpp::List goodness_of_fit(SEXP pointer) {
    const FitState& s = fit_state(pointer);
    const la::RunResult& r = s.result;
    const std::vector<int> free = s.core.packing.free_list(s.choice);
    const int shape_free =
        r.hazest_done ? 3 : static_cast<int>(std::count_if(free.begin(), free.end(), is_shape_parameter));
    int beyond = 0;
    const std::vector<la::GofSighting> sightings = la::strip_sightings(s.core.state.tables, &beyond);
    const la::DetectionFit fit = {r.parms[2], r.parms[3], r.parms[5], r.parms[6], r.parms[11]};
    const la::GoodnessOfFit g = la::goodness_of_fit(sightings, fit, shape_free, beyond);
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
