// A simulated run written as survey files and imported again: the same
// circles, sightings, links and effort, to the precision the files hold.
#include "analysis/core/simulated_survey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "analysis/core/run_control.h"
#include "analysis/core/survey_import.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using lumbrith::testing::TempDir;

struct RunCase {
    const char* hours;
    const char* empty;
    const char* dead;
    const char* lxte;
    const char* txte;
    bool abort_rule;
};

// One simulated run of the panel's true values with a seed.
std::unique_ptr<RunControl> simulated(const RunCase& c, const TempDir& dir) {
    auto core = std::make_unique<RunControl>();
    core->user_file = dir.file("user.txt");
    PanelValues panel;
    panel.data.clear();
    panel.seed = "17";
    panel.hours = c.hours;
    panel.empty = c.empty;
    panel.dead = c.dead;
    panel.lxte = c.lxte;
    panel.txte = c.txte;
    panel.abort_multi_leading = c.abort_rule;
    const RunResult r = core->click(Mode::Simulate, panel);
    EXPECT_EQ(r.outcome, RunResult::Outcome::Done) << r.message;
    return core;
}

int effort_m(const SurveyTables& t, int code) {
    int sum = 0;
    for (int s = 1; s <= t.NSINGLE; ++s)
        if (t.ISINGLE(s, 2) == code) sum += t.ISINGLE(s, 1);
    return sum;
}

constexpr double HALF_METRE = 0.0005 + 1e-12;  // km: distances and offsets are whole metres
constexpr double HALF_SECOND = 0.025 + 1e-9;   // km at 50 m/s: times are whole seconds

TEST(SimulatedSurvey, ImportsBackIntoTheRunsCirclesSightingsLinksAndEffort) {
    const RunCase cases[] = {
        {"5", "0", "300", "0.0", "0.0", false},
        // Circle starts 0 s apart: straights overlap and share leading sightings.
        {"20", "40", "0", "0.05", "-0.03", false},
        {"20", "40", "0", "0.0", "0.02", true},
        // 60 hours: effort legs longer than 10 hours are cut.
        {"60", "60", "300", "-0.04", "0.0", false},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(std::string("hours ") + c.hours + ", dead " + c.dead + ", lxte " + c.lxte + ", txte " + c.txte);
        TempDir dir;
        const std::unique_ptr<RunControl> core = simulated(c, dir);
        const SurveyTables& sim = core->state.tables;
        ASSERT_GT(sim.NGROUP, 3);
        ASSERT_EQ(core->state.run_seconds, std::stoi(c.hours) * 3600);
        SurveyTexts texts;
        std::string error;
        ASSERT_TRUE(simulated_survey_texts(core->state, texts, &error)) << error;
        auto back = std::make_unique<SurveyTables>();
        ASSERT_EQ(import_survey_texts(texts.legs, texts.sightings, "simulation", *back, nullptr, &error),
                  ImportStatus::Ok)
            << error;
        const SurveyTables& t = *back;

        ASSERT_EQ(t.NGROUP, sim.NGROUP);
        EXPECT_EQ(t.multi_L_groups, sim.multi_L_groups);
        const int offset_m = static_cast<int>(std::lround(std::stod(c.lxte) * 1000 - std::stod(c.txte) * 1000));
        for (int g = 1; g <= t.NGROUP; ++g) {
            SCOPED_TRACE("circle " + std::to_string(g));
            EXPECT_GT(t.IGROUP(g, 6), 0);  // carries its own values
            EXPECT_EQ(t.IGROUP(g, 7), 3000);
            EXPECT_EQ(t.IGROUP(g, 8), sim.IGROUP(g, 8));
            EXPECT_EQ(t.IGROUP(g, 9), sim.IGROUP(g, 9));
            EXPECT_EQ(t.IGROUP(g, 10), offset_m);
            // Positions along the leg start 1.5 km before the circle's start.
            const double origin = sim.DL(sim.IGROUP(g, 1), 1) - 1.5;
            const int sl = sim.IGROUP(g, 4), l = t.IGROUP(g, 4);
            ASSERT_EQ(t.IGROUP(g, 5) - l, sim.IGROUP(g, 5) - sl);
            for (int k = 0; k <= t.IGROUP(g, 5) - l; ++k) {
                EXPECT_NEAR(t.DL(l + k, 1), sim.DL(sl + k, 1) - origin, 1e-9);
                EXPECT_NEAR(t.DL(l + k, 2), sim.DL(sl + k, 2), HALF_METRE);
                EXPECT_NEAR(t.DL(l + k, 3), sim.DL(sl + k, 3), HALF_METRE);
                EXPECT_NEAR(t.DL(l + k, 4), sim.DL(sl + k, 4), HALF_METRE);
                EXPECT_EQ(t.DL(l + k, 5), sim.DL(sl + k, 5));
                // Whole degrees: within half a degree on the unit circle.
                EXPECT_NEAR(t.DL(l + k, 7), sim.DL(sl + k, 7), 0.009);
                EXPECT_NEAR(t.DL(l + k, 8), sim.DL(sl + k, 8), 0.009);
            }
            ASSERT_EQ(t.IGROUP(g, 2) > 0, sim.IGROUP(g, 2) > 0);
            if (sim.IGROUP(g, 2) <= 0) continue;
            const int st = sim.IGROUP(g, 2), r0 = t.IGROUP(g, 2);
            ASSERT_EQ(t.IGROUP(g, 3) - r0, sim.IGROUP(g, 3) - st);
            for (int k = 0; k <= t.IGROUP(g, 3) - r0; ++k) {
                EXPECT_NEAR(t.DT(r0 + k, 1), sim.DT(st + k, 1) - origin, HALF_SECOND);
                EXPECT_NEAR(t.DT(r0 + k, 2), sim.DT(st + k, 2), HALF_METRE);
                EXPECT_NEAR(t.DT(r0 + k, 3), sim.DT(st + k, 3), HALF_METRE);
                EXPECT_NEAR(t.DT(r0 + k, 4), sim.DT(st + k, 4), HALF_METRE);
                EXPECT_EQ(t.DT(r0 + k, 5), 0.0);
                EXPECT_EQ(t.DT(r0 + k, 6), 0.0);
                // The same candidate leading sightings, counted from the circle's first.
                const auto candidates = [](const SurveyTables& u, int r, int first) {
                    return u.IT(r, 2) == 0 ? std::pair(-1, -1) : std::pair(u.IT(r, 2) - first, u.IT(r, 3) - first);
                };
                EXPECT_EQ(candidates(t, r0 + k, l), candidates(sim, st + k, sl));
            }
        }
        EXPECT_EQ(effort_m(t, 11), sim.ISINGLE(1, 1));
        EXPECT_EQ(effort_m(t, 22), sim.ISINGLE(2, 1));
        // The leading sightings outside every circle, in order.
        int s = 0;
        for (int p = 1; p <= sim.NL; ++p) {
            if (sim.DL(p, 6) > 0) continue;
            while (++s <= t.NL && t.DL(s, 6) > 0) {
            }
            ASSERT_LE(s, t.NL);
            EXPECT_NEAR(t.DL(s, 2), sim.DL(p, 2), HALF_METRE);
            EXPECT_EQ(t.DL(s, 5), sim.DL(p, 5));
        }
        while (++s <= t.NL) EXPECT_GT(t.DL(s, 6), 0) << "a single sighting the run does not have";
    }
}

// A run of one circle at 1 km (its sighting in good conditions) and one
// sighting outside it at 20 km in moderate conditions.
std::unique_ptr<WindowState> one_circle_and_a_single_sighting() {
    auto state = std::make_unique<WindowState>();
    state->run_seconds = 3600;
    SurveyTables& t = state->tables;
    t.NL = 2;
    t.DL(1, 1) = 1.0, t.DL(1, 2) = -0.1, t.DL(1, 5) = 11, t.DL(1, 6) = 1;
    t.DL(2, 1) = 20.0, t.DL(2, 2) = 0.1, t.DL(2, 5) = 22;
    t.NGROUP = 1;
    t.IGROUP(1, 1) = t.IGROUP(1, 4) = t.IGROUP(1, 5) = 1;
    t.IGROUP(1, 8) = 200, t.IGROUP(1, 9) = 11;
    t.NSINGLE = 2;
    t.ISINGLE(1, 1) = 40000, t.ISINGLE(1, 2) = 11;
    t.ISINGLE(2, 1) = 17000, t.ISINGLE(2, 2) = 22;
    return state;
}

TEST(SimulatedSurvey, RunsThatNoSurveyFileCanHoldAreRefused) {
    SurveyTexts texts;
    std::string error;
    auto state = one_circle_and_a_single_sighting();
    ASSERT_TRUE(simulated_survey_texts(*state, texts, &error)) << error;

    state->tables.ISINGLE(2, 1) = -300;  // circle-backs took more than the moderate track
    EXPECT_FALSE(simulated_survey_texts(*state, texts, &error));
    EXPECT_EQ(error,
              "the circle-backs cover the whole track of condition 22: no effort is left for a single leg to hold its "
              "single sightings");

    state = one_circle_and_a_single_sighting();
    state->tables.NGROUP = 0;
    EXPECT_FALSE(simulated_survey_texts(*state, texts, &error));
    EXPECT_EQ(error,
              "the run has no circle-back, and a survey without circle-back legs cannot be imported; simulate more "
              "hours or fewer empty segments");
}

}  // namespace
}  // namespace lumbrith::analysis
