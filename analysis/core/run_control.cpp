/*
 * Runs one click of the window's run button, from reading the panel to the fitted estimates. A
 * click goes read_click_fields, then latch_parameters, then for each repeat start_new_run plus
 * simulate_one or import_survey, then estimation_stage and write_user. All steps share the member
 * state, packing and random_, and the busy_ flag turns away a second click while one runs. Before
 * a click runs, click snapshots the state, packing, generator and user file, and puts them all
 * back when cancel was asked for, so a cancelled click leaves nothing behind.
 */
#include "analysis/core/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <QString>

#include "analysis/core/detection.h"
#include "common/core/numtext.h"
#include "common/core/rounding.h"
#include "common/core/user_file.h"
#include "engine/ifail.h"
#include "engine/packing.h"

namespace lumbrith::analysis {

// Caption of the run button for each mode; a value outside the three cases gives an empty text.
const char* mode_caption(Mode mode) {
    switch (mode) {
        case Mode::Import:
            return "import data";
        case Mode::Estimate:
            return "start estimation";
        case Mode::Simulate:
            return "run simulation";
    }
    return "";
}

// The data text chooses the simulation when sorts_before_blanks holds for it against PATH_BLANKS;
// any other text is a survey to import.
Mode mode_for_data(const std::string& data) {
    return sorts_before_blanks(data, PATH_BLANKS) ? Mode::Simulate : Mode::Import;
}

// A simulation is titled as such; otherwise the title is the data text with its surrounding
// whitespace trimmed by QString.
std::string window_title(const std::string& data) {
    const std::string dash = "Quorvel \u2014 ";
    if (mode_for_data(data) == Mode::Simulate) return dash + "simulation";
    return dash + QString::fromStdString(data).trimmed().toStdString();
}

namespace {

// Halves to the even neighbour, as the 16-bit conversion of a number does.
int round_even(double v) { return static_cast<int>(round_half_even(std::clamp(v, -1e9, 1e9))); }

// The latched value of parameter p; null for ENCP and ENCPSINGLE.
double* latched(WindowState& s, Parameter p) {
    // Maps each parameter to the WindowState field that holds its latched value; callers skip the
    // null returned for ENCP and ENCPSINGLE, so those two are never read or latched.
    switch (p) {
        case Parameter::ESW:
            return &s.true_ESW;
        case Parameter::ESWMOD:
            return &s.true_ESWmod;
        case Parameter::HAZA:
            return &s.true_haza;
        case Parameter::HAZB:
            return &s.true_hazb;
        case Parameter::DSD:
            return &s.true_dsd;
        case Parameter::SWIM:
            return &s.true_swim;
        case Parameter::DELAY:
            return &s.true_delay;
        case Parameter::ALERT:
            return &s.true_alert;
        case Parameter::HAZA_REDU:
            return &s.true_haza_redu;
        case Parameter::ENCP:
        case Parameter::ENCPSINGLE:
            break;
    }
    return nullptr;
}

// Reuses the mapping of the non-const overload and hands back a pointer to const, so reading code
// gets the same fields.
const double* latched(const WindowState& s, Parameter p) { return latched(const_cast<WindowState&>(s), p); }

// Marks the click as stopped with `message`; false, for returning at once.
bool stopped(RunResult& r, const std::string& message) {
    r.outcome = RunResult::Outcome::Stopped;
    r.message = message;
    return false;
}

// Contents of a file and whether it was there, to put it back as it was.
struct FileCopy {
    // False when the file could not be opened; put_back then deletes the path instead of writing
    // it.
    bool exists = false;
    std::string bytes;
};

// Reads the whole file as raw bytes; a file that cannot be opened counts as absent.
FileCopy copy_of(const std::string& path) {
    FileCopy c;
    std::ifstream in(path, std::ios::binary);
    if (!in) return c;
    c.exists = true;
    std::ostringstream text;
    text << in.rdbuf();
    c.bytes = text.str();
    return c;
}

// The bytes go to path + ".restore" first and are renamed over path only after a good flush, so
// path never holds a half-written copy; when the flush fails, path is left as it is. Filesystem
// errors are ignored.
void put_back(const std::string& path, const FileCopy& c) {
    std::error_code ignored;
    if (!c.exists) {
        std::filesystem::remove(path, ignored);
        return;
    }
    const std::string temporary = path + ".restore";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << c.bytes;
        if (!out.flush()) return;
    }
    std::filesystem::rename(temporary, path, ignored);
}

// A survey whose circles the library could not sum in reasonable time is never
// handed to it: the click stops before the first fit, naming the circle-back
// leg (circles carry the leg numbers of the import) and the circle's size.
bool work_affordable(const Packing& packing, RunResult& r) {
    std::string why;
    int circle = 0;
    // A nonzero check_work result stops the click, e.g. "estimation not started: leg 12: "
    // followed by the reason check_work gave.
    if (check_work(packing.IUSER.data(), &why, &circle) == 0) return true;
    r.outcome = RunResult::Outcome::Stopped;
    r.message = "estimation not started: leg " + std::to_string(circle) + ": " + why;
    return false;
}

}  // namespace

RunControl::RunControl() {
    // The default loader; load_library is a replaceable function, and library() calls it only
    // through this member.
    load_library = [](const std::string& name, const std::string& entry, std::string* error) {
        return EngineLibrary::load(name, entry, error);
    };
    ParameterValues v;
    // The start texts are read with the C locale, only for parameters that have a field, and the
    // curves are scaled from them so surf_good and surf_moderate hold values before the first
    // click.
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field) read_panel_number(p.start_text, v[p.parameter], QLocale::c());
    const DetectionValues d = DetectionValues::of(v);
    set_detection_scales(d.esw, d.eswmod, d.haza, d.hazb, d.haza_redu);
}

// The result keeps pointers into state and r, so both must outlive it; an estimated result plots
// the fitted values, otherwise the latched true values.
PlotInput RunControl::plot_input(const RunResult& r, const std::string& prefix) const {
    PlotInput in;
    in.prefix = prefix;
    in.tables = &state.tables;
    in.timeline = &r.timeline;
    if (r.estimated) {
        in.detection = DetectionValues::of(r.estimation.estimates);
        in.swim = r.estimation.estimates[Parameter::SWIM];
    } else {
        in.detection = {state.true_ESW, state.true_ESWmod, state.true_haza, state.true_hazb, state.true_haza_redu};
        in.swim = state.true_swim;
    }
    return in;
}

void RunControl::set_detection_scales(double esw, double eswmod, double haza, double hazb, double haza_redu) {
    const DetectionCurves c = scale_detection_functions(esw, eswmod, haza, hazb, haza_redu);
    // Invalid curves keep the previous surf_good and surf_moderate rather than storing unusable
    // scales.
    if (!c.valid) return;
    state.surf_good = c.surf_good;
    state.surf_moderate = c.surf_moderate;
}

RunResult RunControl::click(Mode mode, const PanelValues& panel) {
    RunResult r;
    r.next_mode = mode;
    // A click arriving while one runs returns Stopped with no message and touches nothing.
    if (busy_) {
        r.outcome = RunResult::Outcome::Stopped;
        return r;
    }
    busy_ = true;
    cancel_requested_ = false;
    // Release clears busy_, the cancel request and the profile fit counter on every way out of
    // click.
    struct Release {
        bool& flag;
        bool& cancel;
        int& fit;
        ~Release() {
            flag = cancel = false;
            fit = 0;
        }
    } release{busy_, cancel_requested_, profile_fit_};
    // What a cancelled click puts back.
    const WindowState state_before = state;
    const Packing packing_before = packing;
    const Generator random_before = random_;
    // The user file is saved as bytes so that put_back can restore its contents or remove it if it
    // did not exist.
    const FileCopy user_before = copy_of(user_file);
    // A step that returned false without setting an outcome becomes Stopped; outcomes such as
    // Cancelled from the import are kept.
    if (!run_click(mode, panel, r) && r.outcome == RunResult::Outcome::Done) r.outcome = RunResult::Outcome::Stopped;
    // A cancel request overrides whatever the run produced: the whole result is replaced and every
    // snapshot is restored.
    if (cancel_requested_) {
        state = state_before;
        packing = packing_before;
        random_ = random_before;
        put_back(user_file, user_before);
        r = RunResult{};
        r.next_mode = mode;
        r.outcome = RunResult::Outcome::Stopped;
        r.message = "cancelled";
        r.cancelled = true;
        r.tables_changed = true;  // the plots show the tables as they were again
    }
    return r;
}

void RunControl::cancel() {
    // Ignored when idle; otherwise it sets the flag that run_click and hooks.stopped poll, and
    // calls the loaded library's cancel callback when it has one.
    if (!busy_) return;
    cancel_requested_ = true;
    if (current_ && current_->cancel()) current_->cancel()();
}

std::string RunControl::progress_line(int evaluations, double best_f) const {
    // For example, profile_fit_ = 2 with 120 evaluations gives "standard deviations: fit 2 of
    // <PROFILE_FITS>, 120 evaluations, best F = ..."; at 0 the line starts "estimating: ".
    std::string line = profile_fit_ > 0 ? "standard deviations: fit " + std::to_string(profile_fit_) + " of " +
                                              std::to_string(PROFILE_FITS) + ", "
                                        : std::string("estimating: ");
    return line + std::to_string(evaluations) + " evaluations, best F = " + text::general(best_f);
}

// The numbers of the panel that a click reads, all read before anything runs.
struct RunControl::ClickFields {
    ParameterValues values;  // the parameter fields
    ParameterSet latch;      // the fields to latch: none latched yet, or changed by the user
    // Raw panel numbers: repeat is rounded for the run count but compared exactly with 1 and with
    // run_index.
    double repeat = 0, hours = 0, empty = 0, dead = 0, lxte = 0, txte = 0;
    bool simulate = false;  // the data field selects the simulation
    // Empty when the seed field is blank, which starts the generator unseeded.
    std::optional<std::uint64_t> seed;
};

bool RunControl::read_click_fields(Mode mode, const PanelValues& panel, ClickFields& f, RunResult& r) const {
    // Marks the offending control in bad_field and bad_control so the window can point at it, and
    // stops the click with the text quoted.
    const auto number = [&](const char* control, const std::string& text, double& v) {
        if (read_panel_number(text, v)) return true;
        r.bad_field = true;
        r.bad_control = control;
        return stopped(r, std::string(control) + ": '" + text + "' is not a number");
    };
    // Every parameter field is read, latched or not: a text that is no number
    // is refused in every click, never replaced without a word.
    for (const ParameterInfo& p : PARAMETERS) {
        const double* value = latched(state, p.parameter);
        if (!value) continue;
        if (!number(p.field, panel.value[p.parameter], f.values[p.parameter])) return false;
        // A negative stored value counts as not latched yet, so the first click latches every
        // field; later clicks latch only fields flagged in relatch.
        f.latch[p.parameter] = *value < 0 || panel.relatch[p.parameter];
    }
    if (!number("txtRepeat", panel.repeat, f.repeat) || !number("txtHours", panel.hours, f.hours)) return false;
    // An Estimate click uses no % empty, so f.empty stays 0 there.
    if (mode != Mode::Estimate && !number("txtEmpty", panel.empty, f.empty)) return false;
    f.simulate = mode_for_data(panel.data) == Mode::Simulate;
    // Dead time, the two lxte/txte values and the seed matter only to the simulation and are read
    // only for it.
    if (!f.simulate) return true;
    if (!number("txtDead", panel.dead, f.dead) || !number("txtLxte", panel.lxte, f.lxte) ||
        !number("txtTxte", panel.txte, f.txte))
        return false;
    const QString seed_text = QString::fromStdString(panel.seed).trimmed();
    if (seed_text.isEmpty()) return true;
    bool ok = false;
    // toULongLong refuses negatives, fractions and overflow, each of which stops the click below.
    f.seed = seed_text.toULongLong(&ok);
    if (ok) return true;
    r.bad_field = true;
    r.bad_control = "txtSeed";
    return stopped(r, "txtSeed: '" + panel.seed + "' is not a whole number");
}

void RunControl::latch_parameters(const ClickFields& f, RunResult& r) {
    for (const ParameterInfo& p : PARAMETERS) {
        double* value = latched(state, p.parameter);
        if (!value) continue;
        // Only flagged fields take the panel value, yet every field gets its latched text written
        // back, so the panel always shows what the run uses.
        if (f.latch[p.parameter]) *value = f.values[p.parameter];
        r.fields.push_back({p.field, text::general(*value)});
    }
    r.latched = true;
    // The detection curves are rescaled from the latched values, which the encounter rate and
    // simulation then use.
    set_detection_scales(state.true_ESW, state.true_ESWmod, state.true_haza, state.true_hazb, state.true_haza_redu);
}

void RunControl::start_new_run(const ClickFields& f) {
    SurveyTables& t = state.tables;
    // Clears, for rows 1 to TABLE_ROWS, the first column of DL and DT and of the trailing
    // sightings, columns 1 to 6 and 1 to 4 and 1 to 5 as written, and zeroes the three counts.
    for (int row = 1; row <= TABLE_ROWS; ++row) {
        t.DL(row, 1) = t.DL(row, 6) = 0;
        t.DT(row, 1) = 0;
        state.trailing_sightings(row, 1) = 0;
        for (int c = 1; c <= 4; ++c) t.IT(row, c) = 0;
        for (int c = 1; c <= 5; ++c) t.IGROUP(row, c) = 0;
    }
    t.NL = state.n_trailing = t.NGROUP = 0;
    const int whole_hours = round_even(f.hours);
    // E.g. hours 2, empty 10: whole_hours 2, rate = 20 / (0.9 * 7200 * surf_good); run_click has
    // already refused a zero or non-finite denominator.
    state.encounter_rate = (whole_hours * 10.0) / ((1 - f.empty / 100) * (whole_hours * 3600.0) * state.surf_good);
}

bool RunControl::simulate_one(const ClickFields& f, int delt, bool abort_multi_leading, RunResult& r) {
    SimulationInputs sim;
    sim.dead = f.dead, sim.lxte = f.lxte, sim.txte = f.txte, sim.delay = state.true_delay;
    sim.dsd = state.true_dsd, sim.swim = state.true_swim, sim.haza = state.true_haza, sim.hazb = state.true_hazb;
    sim.alert = state.true_alert;
    // round_even halves to even: 2.5 hours gives 2, 3.5 gives 4, both as whole seconds.
    sim.seconds = round_even(f.hours) * 3600;
    state.run_seconds = sim.seconds;
    sim.empty = f.empty;
    sim.surf_good = state.surf_good;
    sim.surf_moderate = state.surf_moderate;
    sim.encounter_rate = state.encounter_rate;
    sim.delt = delt;
    // Only the last run collects timeline marks; with repeat 3, run 3 is the last.
    const bool last_run = f.repeat == state.run_index;
    std::vector<TimelineMark> marks;
    // Each run gets its own reproducible seed: seed 7 on run 2 starts at 7 * 1000003 + 2 =
    // 7000023, with unsigned wrap for large seeds.
    random_.start(f.seed ? std::optional<std::uint64_t>(*f.seed * 1000003ULL + state.run_index) : std::nullopt);
    std::string error;
    // Circles are assembled only after the simulation succeeds.
    const bool ok = simulate_run(sim, random_, state, last_run ? &marks : nullptr, &error) &&
                    assemble_circles(state, sim.seconds, abort_multi_leading, &error);
    if (last_run) r.timeline = std::move(marks);
    // Set before the success check, so the window redraws the tables even after a failed run.
    r.tables_changed = true;
    if (!ok) return stopped(r, "run " + std::to_string(state.run_index) + ": " + error);
    return true;
}

ImportStatus RunControl::import_survey(const PanelValues& panel, RunResult& r) {
    std::string error;
    // The covariates path is passed only when has_covariates holds; otherwise the import gets an
    // empty path.
    const std::string covariates = has_covariates(panel.covariates) ? panel.covariates : std::string();
    std::vector<std::string> warnings;
    const ImportStatus status =
        import_survey_files(panel.data, covariates, state.tables, ask, &error, &warnings, import_options);
    r.notices.insert(r.notices.end(), warnings.begin(), warnings.end());
    if (status == ImportStatus::Cancelled) {  // the user chose to end the program
        r.outcome = RunResult::Outcome::Cancelled;
        r.message = error;
        return status;
    }
    // Every non-Ok status stops; run_click restores the survey only on Failed.
    if (status != ImportStatus::Ok) {
        stopped(r, error);
        return status;
    }
    // The import's totals feed the mean % of circles with more than one leading sighting shown at
    // the end of run_click.
    state.total_groups = state.tables.NGROUP;
    state.sum_multi_L = static_cast<float>(state.tables.multi_L_groups);
    return status;
}

namespace {

// The survey as it was before a click: a failed import puts it back, also the
// columns that a new run clears first.
class SurveyBackup {
public:
    // Deep-copies the tables onto the heap; only the tables and n_trailing are kept, and restore
    // flags the tables as changed so the plots redraw.
    explicit SurveyBackup(const WindowState& s)
        : tables_(std::make_unique<SurveyTables>(s.tables)), n_trailing_(s.n_trailing) {}
    void restore(WindowState& s, RunResult& r) const {
        s.tables = *tables_;
        s.n_trailing = n_trailing_;
        r.tables_changed = true;
    }

private:
    std::unique_ptr<SurveyTables> tables_;
    int n_trailing_;
};

}  // namespace

bool RunControl::run_click(Mode mode, const PanelValues& panel, RunResult& r) {
    ClickFields f;
    if (!read_click_fields(mode, panel, f, r)) return false;
    // Latch the parameter values at the first click, then write them all back.
    latch_parameters(f, r);
    // The window sees the latched fields before anything long runs.
    if (show) show(r);

    const bool estimate_click = mode == Mode::Estimate;
    if (!estimate_click) {
        // The same denominator start_new_run divides by; !(x > 0) also catches NaN, and 100 %
        // empty gives 0 and stops the click.
        const double denominator = (1 - f.empty / 100) * (round_even(f.hours) * 3600.0) * state.surf_good;
        if (!(denominator > 0) || !std::isfinite(denominator))
            return stopped(r,
                           "the encounter rate cannot be formed: survey hours and % empty must leave some surveyed "
                           "time, and the detection function must not vanish");
    }
    // The background is cleared only for a single run, repeat exactly 1.
    r.clear_background = f.repeat == 1;
    const int runs = round_even(f.repeat);
    if (!estimate_click) {
        // Import and simulation count their totals afresh; an Estimate click keeps those of the
        // last import.
        state.total_groups = 0;
        state.sum_multi_L = 0;
    }
    // 0 for a click that only estimates, 200 once a run has been started; it goes to the
    // simulation and to packing.
    int delt = 0;
    const SurveyBackup before(state);
    Mode current = mode;
    // The loop counter lives in state so that simulate_one, write_user and the fit hooks see the
    // current run.
    for (state.run_index = 1; state.run_index <= runs; ++state.run_index) {
        if (cancel_requested_) return false;
        if (current != Mode::Estimate) {
            start_new_run(f);
            delt = 200;
        }
        if (f.simulate) {
            if (!simulate_one(f, delt, panel.abort_multi_leading, r)) return false;
        } else {
            // Only the first pass imports; current then becomes Estimate, so later repeats skip
            // start_new_run and re-estimate the same tables.
            if (current == Mode::Import) {
                const ImportStatus status = import_survey(panel, r);
                if (status == ImportStatus::Failed) before.restore(state, r);
                if (status != ImportStatus::Ok) return false;
            }
            current = r.next_mode = Mode::Estimate;
        }
        const SurveyTables& t = state.tables;
        r.tables_changed = true;
        // Hours used adds NGROUP / 15 to the survey hours: 2 hours and 30 circles show 4 hours.
        r.circle_text = "Circling results: " + text::pattern(f.hours + t.NGROUP / 15.0, "#.#") + " hours used, " +
                        std::to_string(t.NGROUP) + " circles, potential resights = " + std::to_string(t.NT);
        if (show) show(r);
        if (cancel_requested_) return false;
        // The full estimation runs only for a single run with the estimate box ticked or an
        // Estimate click; otherwise the stage only packs.
        if (!estimation_stage(panel, delt, f.repeat == 1 && (panel.estimate || estimate_click) ? 1 : 0, r)) {
            if (mode == Mode::Import) {  // a survey the engine cannot take is not kept
                before.restore(state, r);
                r.next_mode = Mode::Import;
            }
            return false;
        }
        // The user file is written after every run, with run 1 flagged to write_user_file.
        if (!write_user(r)) return false;
    }
    if (state.total_groups > 0) {
        // E.g. sum_multi_L 3 of 40 groups shows 7.5%.
        const float percent = state.sum_multi_L * 100.0f / static_cast<float>(state.total_groups);
        r.circle_text += "; mean % quorvels with >1 L: " + text::pattern(percent, "##.#") + "%";
    }
    r.start_driver = f.repeat > 1;
    return true;
}

bool RunControl::write_user(RunResult& r) {
    std::string error;
    if (packing.write_user_file(user_file, state.run_index == 1, &error)) return true;
    r.outcome = RunResult::Outcome::Stopped;
    r.message = error + "; the run stops here";
    return false;
}

std::shared_ptr<EngineLibrary> RunControl::library(bool covariates, std::string* error) {
    // One library per kind, loaded at the first need and kept; current_ follows the last request
    // even when loading failed and left it null.
    std::shared_ptr<EngineLibrary>& l = covariates ? tessamyr_ : lumbrith_;
    if (!l)
        l = covariates ? load_library("Tessamyr", "N1_E04JYF", error) : load_library("Lumbrith", "N2_E04JYF", error);
    current_ = l;
    return l;
}

bool RunControl::estimation_stage(const PanelValues& panel, int delt, int estimate, RunResult& r) {
    std::string error;
    if (!packing.pack(state, delt, &error)) {
        r.outcome = RunResult::Outcome::Stopped;
        r.message = error;
        return false;
    }
    // The work check guards only a real estimation, not plain packing.
    if (estimate && !work_affordable(packing, r)) return false;
    const ParameterSet free = panel.free_set();
    // Without estimation the free set still goes into the packing.
    if (!estimate) {
        packing.set_free_parameters(free);
        return true;
    }

    EstimationHooks hooks;
    hooks.library = [this](bool covariates, std::string* why) { return library(covariates, why); };
    // Writes the user file before each fit, with the same message write_user gives.
    hooks.before_fit = [this](std::string* why) {
        if (packing.write_user_file(user_file, state.run_index == 1, why)) return true;
        *why += "; the run stops here";
        return false;
    };
    // Counts the profile fits for progress_line; reset below and again by Release.
    hooks.before_profile_fit = [this] { ++profile_fit_; };
    hooks.stopped = [this] { return cancel_requested_; };
    hooks.progress = [this](int evaluations, double best_f) {
        if (progress) progress(evaluations, best_f);
    };
    // The pre-estimates go into their fields at once; the window shows them
    // while the estimation runs.
    hooks.after_pre_estimation = [&](const FitResult& pre) {
        for (const Parameter p : {Parameter::HAZA, Parameter::HAZB, Parameter::HAZA_REDU})
            r.fields.push_back({parameter_info(p).field, text::general(pre.estimates[p])});
        r.hazest_done = true;
        r.warnings = pre.warnings;
        if (show) show(r);
    };
    hooks.after_fit = [&](const FitResult& fitted) {
        // Running count, sum and sum of squares of ESW give the mean and SD shown in the result
        // line.
        r.estimated = true;
        r.estimation = fitted;
        const ParameterValues& x = fitted.estimates;
        state.n_estimates += 1;
        state.sum_ESW_est += x[Parameter::ESW];
        state.sumsq_ESW_est += x[Parameter::ESW] * x[Parameter::ESW];
        for (const ParameterInfo& p : PARAMETERS)
            if (*p.field) r.fields.push_back({p.field, text::fixed_named(x[p.parameter])});
        r.warnings = fitted.warnings;
        r.log_likelihood = "logL: " + text::pattern(fitted.fit.f, "#.#####");
        if (show) show(r);
    };
    const bool covariates = has_covariates(panel.covariates);
    const FitResult fitted = estimate_packed(packing, free, panel.hazest, panel.covariance, covariates, delt, hooks);
    // Only a missing library with covariates is skipped: a notice, and the click goes on returning
    // true.
    const bool skipped = covariates && fitted.library_missing;
    profile_fit_ = 0;
    if (cancel_requested_) return false;
    if (skipped) {
        // The estimation with covariates needs a library that is not part of
        // this system; the click goes on without it.
        r.notices.push_back(fitted.error + "\nThe estimation with covariates is skipped.");
        return true;
    }
    r.hazest_done = fitted.hazest_done;
    if (!fitted.ok()) {
        r.outcome = RunResult::Outcome::Stopped;
        r.message = fitted.error;
        return false;
    }
    r.estimation = fitted;
    r.warnings = fitted.warnings;
    if (fitted.sd) r.sd_text = fitted.sd->caption();
    // The result line shows the estimate as the panel shows it.
    const double esw = fitted.estimates[Parameter::ESW];
    double shown = esw;
    // Parses back the panel's text of the estimate so the line matches the field; if parsing
    // fails, shown keeps the exact value.
    userfile::parse_double(text::fixed_named(esw), shown);
    std::string line = r.circle_text + ";  estmated ESW = " + text::pattern(shown, "#.###");
    if (state.n_estimates > 1) {
        const int n = state.n_estimates;
        // Rounding can leave the sum of squares a hair below zero for equal estimates.
        const double sd =
            std::sqrt(std::max(0.0, (state.sumsq_ESW_est - state.sum_ESW_est * state.sum_ESW_est / n) / (n - 1)));
        line += " (" + text::pattern(state.sum_ESW_est / n, "#.##") + "," + text::pattern(sd, "#.##") + ")";
    }
    r.circle_text = line;
    return true;
}

}  // namespace lumbrith::analysis
