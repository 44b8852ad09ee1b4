// The run control without a window: panel numbers, clicks that must not run on
// a misread value or an unwritable user.txt, the warnings beside the estimates,
// the pre-estimation and the progress of an estimation, driven through an
// estimation library made of test functions.
#include "analysis/core/run_control.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using lumbrith::testing::TempDir;

TEST(PanelNumber, CFormOrTheLocaleFormAndNothingElse) {
    const QLocale c = QLocale::c(), german(QLocale::German, QLocale::Germany);
    const struct {
        const char* text;
        const QLocale* locale;
        bool ok;
        double value;
    } cases[] = {
        {"0.3", &c, true, 0.3},         {" 0.3 ", &c, true, 0.3},    {"1e-3", &c, true, 0.001},
        {"-2", &c, true, -2},           {"0,3", &c, false, 0},       {"1/2", &c, false, 0},
        {"12abc", &c, false, 0},        {"1,000", &c, false, 0},     {"", &c, false, 0},
        {"inf", &c, false, 0},          {"0,3", &german, true, 0.3}, {"0.3", &german, true, 0.3},
        {"1.000,5", &german, false, 0}, {"0,3x", &german, false, 0},
    };
    for (const auto& k : cases) {
        double v = -99;
        EXPECT_EQ(read_panel_number(k.text, v, *k.locale), k.ok) << k.text;
        if (k.ok)
            EXPECT_DOUBLE_EQ(v, k.value) << k.text;
        else
            EXPECT_EQ(v, -99) << k.text;  // nothing is written on a misread
    }
}

TEST(ParameterTable, NamesBoundsAndFieldsOfTheElevenParameters) {
    for (const Parameter p : ALL_PARAMETERS) EXPECT_EQ(parameter_info(p).parameter, p) << parameter_name(p);
    EXPECT_STREQ(parameter_info(Parameter::ESW).field, "txtESW");
    EXPECT_STREQ(parameter_info(Parameter::HAZA_REDU).name, "HAZA_REDU");
    EXPECT_STREQ(parameter_info(Parameter::ENCPSINGLE).box, "");
    EXPECT_EQ(parameter_info(Parameter::HAZB).lower, 3);
    EXPECT_EQ(parameter_info(Parameter::HAZB).upper, 10);
    EXPECT_EQ(parameter_by_key("HAZA_redu"), &parameter_info(Parameter::HAZA_REDU));
    EXPECT_EQ(parameter_by_key("encp"), nullptr);  // no panel field
    Packing p;
    WindowState s;
    ASSERT_TRUE(p.pack(s, 0, nullptr));
    for (const ParameterInfo& q : PARAMETERS) {  // at the engine's number of each
        EXPECT_EQ(p.BL[engine_number(q.parameter)], q.lower) << q.name;
        EXPECT_EQ(p.BU[engine_number(q.parameter)], q.upper) << q.name;
    }
}

// ---------------------------------------------------------------------------
// An estimation library of test functions. The entry records its calls, sets
// the free parameters named in `answer` (others stay at their start values)
// and reports progress when a report function is set.

struct FakeEngine {
    static inline int calls = 0;
    static inline std::vector<std::vector<int>> free_lists;
    static inline std::vector<std::pair<int, double>> answer;  // k, value
    static inline ProgressFunction report = nullptr;
    static inline void* context = nullptr;
    static inline std::function<void()> during;  // runs inside every call
    static inline int cancels = 0;

    static void reset() {
        calls = 0;
        free_lists.clear();
        answer.clear();
        report = nullptr;
        context = nullptr;
        during = nullptr;
        cancels = 0;
    }
    static void cancel() { ++cancels; }
    static void entry(int* n, int*, double*, double*, double* x, double* f, int*, int*, double*, int*, int* iuser,
                      double*, int* ifail) {
        ++calls;
        free_lists.emplace_back(iuser, iuser + *n);
        for (int i = 0; i < *n; ++i)
            for (const auto& [k, v] : answer)
                if (iuser[i] == k) x[i] = v;
        if (report) {
            report(100, 12.5, context);
            report(137, 11.25, context);
        }
        if (during) during();
        *f = 11.25;
        *ifail = 0;
    }
    static void set_progress(ProgressFunction fn, void* ctx) {
        report = fn;
        context = ctx;
    }
};

class Core : public ::testing::Test {
protected:
    void SetUp() override {
        FakeEngine::reset();
        core.user_file = dir.file("user.txt");
        core.load_library = [this](const std::string&, const std::string&, std::string*) {
            return EngineLibrary::from_functions(
                &FakeEngine::entry, with_progress ? &FakeEngine::set_progress : nullptr, &FakeEngine::cancel);
        };
        panel.data.clear();  // simulation: no files needed
        panel.seed = "7";
        panel.hours = "5";
        panel.empty = "0";
    }
    RunResult simulate_and_estimate() {
        panel.estimate = true;
        return core.click(Mode::Simulate, panel);
    }
    TempDir dir;
    RunControl core;
    PanelValues panel;
    bool with_progress = true;
};

TEST_F(Core, FieldThatIsNotANumberStopsTheClickBeforeAnythingRuns) {
    const struct {
        const char* control;
        const char* text;
    } cases[] = {{"txtDsd", "0,3"},  {"txtSwim", "1/2"}, {"txtESW", "0,3"},    {"txtHours", "50h"},
                 {"txtEmpty", "7O"}, {"txtDead", ""},    {"txtTxte", "0.0.1"}, {"txtRepeat", "1x"}};
    for (const auto& c : cases) {
        RunControl fresh;
        fresh.user_file = dir.file("user.txt");
        PanelValues p = panel;
        p.estimate = true;
        *p.field(c.control) = c.text;
        const RunResult r = fresh.click(Mode::Simulate, p);
        EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped) << c.control;
        EXPECT_TRUE(r.bad_field) << c.control;
        EXPECT_EQ(r.message, std::string(c.control) + ": '" + c.text + "' is not a number");
        EXPECT_EQ(fresh.state.true_ESW, -1.0) << c.control;  // nothing latched
        EXPECT_TRUE(r.fields.empty()) << c.control;
        EXPECT_EQ(fresh.state.tables.NL, 0) << c.control;
        EXPECT_FALSE(std::filesystem::exists(dir.file("user.txt"))) << c.control;
    }
}

TEST_F(Core, UnwritableUserFileStopsTheClickWithOneMessageAndNoDriver) {
    std::filesystem::create_directory(dir.file("user.txt"));  // a folder where the file should go
    panel.repeat = "3";
    RunResult r = core.click(Mode::Simulate, panel);
    EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped);
    EXPECT_EQ(r.message.find(dir.file("user.txt") + ": cannot be written: "), 0u) << r.message;
    EXPECT_FALSE(r.start_driver);
    EXPECT_EQ(core.state.run_index, 1);  // the first run stopped there

    panel.repeat = "1";
    r = simulate_and_estimate();
    EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped);
    EXPECT_EQ(FakeEngine::calls, 0);  // the engine is not started on a stale file
    EXPECT_FALSE(r.estimated);
}

TEST_F(Core, SeveralRunsAskForTheDriver) {
    panel.repeat = "2";
    const RunResult r = core.click(Mode::Simulate, panel);
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_TRUE(r.start_driver);
    EXPECT_EQ(FakeEngine::calls, 0);
}

TEST_F(Core, ProgressOfTheLibraryReachesTheCallback) {
    std::vector<std::pair<int, double>> seen;
    core.progress = [&](int n, double f) { seen.emplace_back(n, f); };
    RunResult r = simulate_and_estimate();
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_EQ(seen, (std::vector<std::pair<int, double>>{{100, 12.5}, {137, 11.25}}));
    EXPECT_EQ(FakeEngine::report, nullptr);  // unset after the minimisation

    // A library without the report estimates all the same, silently.
    RunControl silent;
    silent.user_file = dir.file("user2.txt");
    silent.load_library = [](const std::string&, const std::string&, std::string*) {
        return EngineLibrary::from_functions(&FakeEngine::entry, nullptr);
    };
    silent.progress = core.progress;
    seen.clear();
    PanelValues p = panel;
    p.estimate = true;
    r = silent.click(Mode::Simulate, p);
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_TRUE(r.estimated);
    EXPECT_TRUE(seen.empty());
}

// A latched field is read in every click: a text that is no number stops the
// click with the field's name, nothing runs; a number the user changed since
// (relatch) is latched anew, one the program wrote is not.
TEST_F(Core, LatchedFieldsAreReadInEveryClick) {
    RunResult r = simulate_and_estimate();
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    ASSERT_TRUE(r.latched);
    const int calls = FakeEngine::calls;
    for (const char* text : {"abc", "0.01,3", ""}) {
        PanelValues p = panel;
        p.value[Parameter::ESW] = text;
        r = core.click(Mode::Simulate, p);
        EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped) << text;
        EXPECT_EQ(r.bad_control, "txtESW") << text;
        EXPECT_EQ(r.message, std::string("txtESW: '") + text + "' is not a number");
        EXPECT_FALSE(r.latched);
        EXPECT_EQ(FakeEngine::calls, calls) << text;
    }
    panel.value[Parameter::ESW] = "0.35";
    r = simulate_and_estimate();
    EXPECT_EQ(core.state.true_ESW, 0.2);  // written by the program: the latched value stays
    panel.relatch[Parameter::ESW] = true;
    r = simulate_and_estimate();
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_EQ(core.state.true_ESW, 0.35);
    EXPECT_EQ(core.state.true_ESWmod, 0.1);  // not relatched
    EXPECT_EQ(r.fields[0].field, "txtESW");
    EXPECT_EQ(r.fields[0].text, "0.35");
}

// The progress line counts the profile fits of the standard deviations.
TEST_F(Core, ProgressLineCountsTheProfileFits) {
    std::vector<std::string> lines;
    core.progress = [&](int n, double f) { lines.push_back(core.progress_line(n, f)); };
    panel.covariance = true;
    const RunResult r = simulate_and_estimate();
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    ASSERT_EQ(lines.size(), 2u * (1 + PROFILE_FITS));
    EXPECT_EQ(lines[0], "estimating: 100 evaluations, best F = 12.5");
    EXPECT_EQ(lines[1], "estimating: 137 evaluations, best F = 11.25");
    for (int k = 1; k <= PROFILE_FITS; ++k)
        EXPECT_EQ(lines[static_cast<std::size_t>(2 * k + 1)],
                  "standard deviations: fit " + std::to_string(k) + " of 12, 137 evaluations, best F = 11.25");
    EXPECT_EQ(core.progress_line(5, 1), "estimating: 5 evaluations, best F = 1");  // after the click
}

TEST(WindowTitle, NamesTheSurveyOrTheSimulation) {
    EXPECT_EQ(window_title("data/porpoise"), "Quorvel \u2014 data/porpoise");
    EXPECT_EQ(window_title("  data/porpoise "), "Quorvel \u2014 data/porpoise");
    EXPECT_EQ(window_title(""), "Quorvel \u2014 simulation");
    EXPECT_EQ(window_title(std::string(12, ' ')), "Quorvel \u2014 simulation");
}

TEST_F(Core, ClickDuringAClickIsIgnored) {
    RunResult inner;
    FakeEngine::during = [&] { inner = core.click(Mode::Simulate, panel); };
    const RunResult r = simulate_and_estimate();
    EXPECT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_EQ(inner.outcome, RunResult::Outcome::Stopped);
    EXPECT_TRUE(inner.message.empty());
    EXPECT_EQ(FakeEngine::calls, 1);
}

TEST_F(Core, WarnsOfEstimatesOnABoundAndDetectionHeightsAboveOne) {
    const struct {
        const char* what;
        std::vector<std::pair<int, double>> answer;
        std::vector<std::string> warnings;
    } cases[] = {
        {"inside", {{2, 0.2}, {3, 0.1}}, {}},
        {"ESW on its lower bound, SWIM on its upper",
         {{2, 0.01}, {3, 0.1}, {8, 3}},
         {"ESW = 0.01 is on its lower bound 0.01", "SWIM = 3 is on its upper bound 3"}},
        // HZGOOD of haza 0.23, hazb 6.3 is about 0.51: ESW 0.8 gives a height of 1.56.
        {"ESW above its height",
         {{2, 0.8}, {3, 0.1}},
         {"ESW = 0.8 gives a detection height ESW/HZGOOD = 1.56 above 1; the circles cut it back to 1, so the "
          "fitted detection function is not the one that ESW calibrates"}},
        // HZMOD with haza 0.23 * 0.8 is about 0.41: ESWMOD 0.5 gives 1.21.
        {"ESWMOD above its height",
         {{2, 0.2}, {3, 0.5}},
         {"ESWMOD = 0.5 gives a detection height ESWMOD/HZMOD = 1.21 above 1; the circles cut it back to 1, so the "
          "fitted detection function is not the one that ESWMOD calibrates"}},
    };
    for (const auto& c : cases) {
        // Every free parameter inside its bounds, then the case's values (the last value of k counts).
        FakeEngine::answer = {{1, 1.0}, {4, 1.0}, {7, 0.2}, {8, 0.5}, {9, 0.1}, {10, 1.5}};
        FakeEngine::answer.insert(FakeEngine::answer.end(), c.answer.begin(), c.answer.end());
        const RunResult r = simulate_and_estimate();
        ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
        EXPECT_EQ(r.warnings, c.warnings) << c.what;
    }
}

TEST_F(Core, PreEstimationFeedsTheEstimationOfItsClick) {
    panel.hazest = true;
    RunResult r = core.click(Mode::Simulate, panel);  // no estimation: nothing to feed
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_FALSE(r.hazest_done);
    EXPECT_EQ(FakeEngine::calls, 0);

    FakeEngine::answer = {{5, 0.3}, {6, 4.5}, {11, 1.25}};
    r = simulate_and_estimate();
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_TRUE(r.hazest_done);
    ASSERT_EQ(FakeEngine::free_lists.size(), 2u);
    EXPECT_EQ(FakeEngine::free_lists[0], (std::vector<int>{5, 6, 11}));
    EXPECT_EQ(FakeEngine::free_lists[1], (std::vector<int>{1, 2, 3, 4, 7, 8, 9, 10}));
    // HAZA, HAZB and HAZA_REDU are not free in the estimation: they keep the pre-estimates.
    EXPECT_EQ(r.estimation.estimates[Parameter::HAZA], 0.3);
    EXPECT_EQ(r.estimation.estimates[Parameter::HAZB], 4.5);
    EXPECT_EQ(r.estimation.estimates[Parameter::HAZA_REDU], 1.25);
    EXPECT_EQ(core.state.true_haza, 0.23);  // the latched value stays
}

TEST_F(Core, ImportWarningsAndRefusalsComeBackAsData) {
    // One circle-back leg with one leading sighting, then an empty line and a
    // sighting that is not read.
    std::string leg = "1 8 0 0 8 10 0 11 50 10000";
    for (int k = 11; k <= 30; ++k) leg += k == 20 ? " 1" : " 0";
    leg += " 20 2\n";
    dir.write("s.leg", leg);
    dir.write("s.sig", "1 'L' 8 0 10 -100 0 0 0 0 0 -1\n\n1 'L' 8 0 20 100 0 0 0 0 0 -1\n");
    panel.data = dir.file("s");
    RunResult r = core.click(Mode::Import, panel);
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    EXPECT_EQ(r.next_mode, Mode::Estimate);
    EXPECT_EQ(r.notices,
              std::vector<std::string>{dir.file("s.sig") + ":2: reading stopped at this empty line; 1 line after it "
                                                           "was not read"});

    dir.write("s.sig", "\n1 'L' 8 0 20 100 0 0 0 0 0 -1\n");
    RunControl fresh;
    fresh.user_file = dir.file("user.txt");
    r = fresh.click(Mode::Import, panel);
    EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped);
    EXPECT_EQ(r.message, dir.file("s.sig") + ":1: no sighting is read before this empty line");
    EXPECT_EQ(r.next_mode, Mode::Import);
}

// Contents of a file, empty when there is none.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An imported circle-back leg whose sighting lines were repeated (twenty
// leading and twenty trailing sightings, each trailing one a candidate
// re-sighting of every leading one) would keep the library summing for hours:
// the estimation click stops before any fit with the leg and the circle's size,
// and leaves user.txt and the estimation summary as they were.
TEST_F(Core, ImportedCircleTooLargeToSumIsRefusedBeforeAnyFit) {
    std::string leg = "3 8 0 0 8 10 0 11 50 10000";
    for (int k = 11; k <= 30; ++k) leg += k == 20 ? " 1" : " 0";
    leg += " 20 2\n";
    dir.write("s.leg", leg);
    std::string sig;
    for (int i = 0; i < 20; ++i) sig += "3 'L' 8 0 10 -100 0 0 0 0 0 -1\n";
    for (int i = 0; i < 20; ++i) sig += "3 'T' 8 5 0 80 0 8 0 12 0 -1\n";
    dir.write("s.sig", sig);
    panel.data = dir.file("s");
    RunResult r = core.click(Mode::Import, panel);
    ASSERT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    ASSERT_EQ(core.state.tables.NGROUP, 3);
    const std::string user_before = slurp(dir.file("user.txt"));

    panel.hazest = true;
    panel.covariance = true;
    r = core.click(Mode::Estimate, panel);
    EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped);
    EXPECT_EQ(r.message.rfind("estimation not started: leg 3: circle 3 (20 x 20 sightings, leading x trailing) "
                              "needs about ",
                              0),
              0u)
        << r.message;
    EXPECT_EQ(FakeEngine::calls, 0);
    EXPECT_FALSE(r.estimated);
    EXPECT_EQ(core.state.n_estimates, 0);
    EXPECT_EQ(slurp(dir.file("user.txt")), user_before);
}

// What a cancelled click must leave as it was.
struct Snapshot {
    int run_index, n_estimates, ngroup, nl, nt;
    double sum_esw, surf_good, haza;
    std::string user_txt;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const RunControl& core, const std::string& user_file) {
    const WindowState& s = core.state;
    return {s.run_index,     s.n_estimates, s.tables.NGROUP, s.tables.NL,
            s.tables.NT,     s.sum_ESW_est, s.surf_good,     core.packing.value(Parameter::HAZA),
            slurp(user_file)};
}

// A cancel asked for while a fit runs (the window's button or Esc, through the
// events the progress report processes) stops the click: the library is told,
// no further fit starts, the click says "cancelled", and the window state, the
// packing and user.txt are as before the click. The next click runs in full.
TEST_F(Core, CancelDuringAFitStopsTheClickAndChangesNothing) {
    struct Case {
        const char* what;
        bool hazest, covariance;
        int cancel_at_call;  // 1-based call of the entry during which the cancel comes
    } cases[] = {
        {"during the pre-estimation", true, false, 1},
        {"during the estimation", false, false, 1},
        {"during the first standard-deviation fit", false, true, 2},
        {"during a later standard-deviation fit", false, true, 5},
    };
    for (const Case& c : cases) {
        FakeEngine::reset();
        RunControl fresh;
        fresh.user_file = dir.file("user.txt");
        fresh.load_library = core.load_library;
        panel.hazest = c.hazest;
        panel.covariance = c.covariance;
        panel.estimate = true;
        ASSERT_EQ(fresh.click(Mode::Simulate, panel).outcome, RunResult::Outcome::Done) << c.what;
        const int calls_of_a_click = FakeEngine::calls;
        const Snapshot before = snapshot(fresh, fresh.user_file);

        FakeEngine::reset();
        FakeEngine::answer = {{2, 0.9}, {5, 0.31}};
        FakeEngine::during = [&] {
            if (FakeEngine::calls == c.cancel_at_call) fresh.cancel();
        };
        const RunResult r = fresh.click(Mode::Simulate, panel);
        EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped) << c.what;
        EXPECT_EQ(r.message, "cancelled") << c.what;
        EXPECT_FALSE(r.estimated) << c.what;
        EXPECT_TRUE(r.fields.empty()) << c.what;
        EXPECT_EQ(FakeEngine::calls, c.cancel_at_call) << c.what;
        EXPECT_EQ(FakeEngine::cancels, 1) << c.what;
        EXPECT_TRUE(snapshot(fresh, fresh.user_file) == before) << c.what;

        FakeEngine::reset();
        const RunResult again = fresh.click(Mode::Simulate, panel);
        EXPECT_EQ(again.outcome, RunResult::Outcome::Done) << c.what << ": " << again.message;
        EXPECT_EQ(FakeEngine::calls, calls_of_a_click) << c.what;
        EXPECT_EQ(fresh.state.n_estimates, before.n_estimates + 1) << c.what;
    }
}

// A multi-run simulation cancelled between its runs (from the repaint after a
// run) starts no further run and leaves everything as before; a cancel while no
// click runs does nothing.
TEST_F(Core, CancelBetweenTheRunsOfASimulationChangesNothing) {
    panel.repeat = "3";
    ASSERT_EQ(core.click(Mode::Simulate, panel).outcome, RunResult::Outcome::Done);
    const Snapshot before = snapshot(core, core.user_file);
    core.cancel();  // nothing runs: no effect on the next click

    int shown = 0;
    core.show = [&](const RunResult&) {
        if (++shown == 2) core.cancel();
    };
    const RunResult r = core.click(Mode::Simulate, panel);
    EXPECT_EQ(r.outcome, RunResult::Outcome::Stopped);
    EXPECT_EQ(r.message, "cancelled");
    EXPECT_FALSE(r.start_driver);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(snapshot(core, core.user_file) == before);
}

}  // namespace
}  // namespace lumbrith::analysis
