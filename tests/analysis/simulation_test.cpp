// The simulated survey run and the assembly of its circle-backs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/core/simulation.h"
#include "analysis/render/detection_plot.h"

namespace lumbrith::analysis {
namespace {

// Leading sightings at the given along-track positions (km), circle-backs
// started at the given rows, trailing sightings at the given positions.
std::unique_ptr<WindowState> raw_run(const std::vector<double>& leading, const std::vector<int>& starts,
                                     const std::vector<double>& trailing) {
    auto s = std::make_unique<WindowState>();
    SurveyTables& t = s->tables;
    for (double x : leading) {
        ++t.NL;
        t.DL(t.NL, 1) = x;
        t.DL(t.NL, 2) = 0.1;
        t.DL(t.NL, 5) = x < 10 ? 11 : 22;
    }
    for (int r : starts) {
        ++t.NGROUP;
        t.IGROUP(t.NGROUP, 1) = r;
        t.IGROUP(t.NGROUP, 8) = 200;
    }
    for (double x : trailing) {
        ++s->n_trailing;
        s->trailing_sightings(s->n_trailing, 1) = x;
        s->trailing_sightings(s->n_trailing, 2) = -0.1;
    }
    return s;
}

TEST(Assembly, AbortRuleDropsCircleBacksFollowedByASightingWithinOnePointFiveKm) {
    // Starts at 1.0 (next sighting 1.2 km on), 5.0 (next 1.6 km on), 6.6 (the last sighting).
    const std::vector<double> leading = {1.0, 2.2, 5.0, 6.6};
    {
        auto s = raw_run(leading, {1, 3, 4}, {});
        ASSERT_TRUE(assemble_circles(*s, 900, true, nullptr));
        EXPECT_EQ(s->tables.NGROUP, 2);
        EXPECT_EQ(s->tables.IGROUP(1, 1), 3);
        EXPECT_EQ(s->tables.IGROUP(2, 1), 4);
    }
    {
        auto s = raw_run(leading, {1, 3, 4}, {});
        ASSERT_TRUE(assemble_circles(*s, 900, false, nullptr));
        const SurveyTables& t = s->tables;
        EXPECT_EQ(t.NGROUP, 3);
        EXPECT_EQ(t.IGROUP(1, 4), 1);
        EXPECT_EQ(t.IGROUP(1, 5), 2);  // spans the sighting 1.2 km on
        EXPECT_EQ(t.IGROUP(2, 4), 3);
        EXPECT_EQ(t.IGROUP(2, 5), 3);
        EXPECT_EQ(t.IGROUP(3, 4), 4);  // 5.0 lies 1.6 km before 6.6
        EXPECT_EQ(t.multi_L_groups, 1);
        EXPECT_EQ(s->total_groups, 3);
        EXPECT_EQ(s->sum_multi_L, 1.0f);
        EXPECT_EQ(t.DL(2, 6), 1);
        EXPECT_EQ(t.IGROUP(1, 9), 11);
    }
}

TEST(Assembly, ResightingsWithinOnePointFiveKmAndTheirLinks) {
    // One circle-back at 4.0 km; trailing sightings at 2.5 (exactly 1.5 km back),
    // 4.2, 5.5 (exactly 1.5 on) and 5.5000001 (beyond).
    auto s = raw_run({3.0, 4.0, 5.2, 7.0}, {2}, {2.5, 4.2, 5.5, 5.5000001});
    ASSERT_TRUE(assemble_circles(*s, 900, false, nullptr));
    const SurveyTables& t = s->tables;
    EXPECT_EQ(t.NT, 3);
    EXPECT_EQ(t.IGROUP(1, 2), 1);
    EXPECT_EQ(t.IGROUP(1, 3), 3);
    EXPECT_EQ(t.DT(1, 1), 2.5);
    EXPECT_EQ(t.DT(3, 1), 5.5);
    EXPECT_EQ(t.DT(2, 2), -0.1);
    // The circle holds the leading sightings within 1.5 km of its start: 3.0, 4.0, 5.2.
    EXPECT_EQ(t.IGROUP(1, 4), 1);
    EXPECT_EQ(t.IGROUP(1, 5), 3);
    // Links: leading sightings within 1.5 km of both the re-sighting and the start.
    EXPECT_EQ(t.IT(1, 2), 1);  // 2.5: only 3.0 (4.0 is 1.5 away: included)
    EXPECT_EQ(t.IT(1, 3), 2);
    EXPECT_EQ(t.IT(2, 2), 1);  // 4.2: 3.0, 4.0, 5.2
    EXPECT_EQ(t.IT(2, 3), 3);
    EXPECT_EQ(t.IT(3, 2), 2);  // 5.5: 4.0, 5.2 (7.0 is beyond the start's reach)
    EXPECT_EQ(t.IT(3, 3), 3);
    // Effort legs for S = 900 and one circle: 45 − 3 = 42 km, two thirds good.
    EXPECT_EQ(t.ISINGLE(1, 1), 28000);
    EXPECT_EQ(t.ISINGLE(2, 1), 14000);
    EXPECT_EQ(t.ISINGLE(1, 2), 11);
    EXPECT_EQ(t.ISINGLE(2, 2), 22);
    EXPECT_EQ(t.NSINGLE, 2);

    auto lonely = raw_run({1.0, 9.0}, {1, 2}, {9.2});
    ASSERT_TRUE(assemble_circles(*lonely, 900, false, nullptr));
    EXPECT_EQ(lonely->tables.IGROUP(1, 2), 0);  // nothing near the first start
    EXPECT_EQ(lonely->tables.IGROUP(1, 3), 0);
    EXPECT_EQ(lonely->tables.IGROUP(2, 2), 1);
    EXPECT_EQ(lonely->tables.ISINGLE(1, 1), 26000);  // 45 − 6 = 39 km
    EXPECT_EQ(lonely->tables.ISINGLE(2, 1), 13000);
}

SimulationInputs busy_inputs(int seconds) {
    SimulationInputs in;
    in.seconds = seconds;
    in.empty = 0;
    in.dead = 300;
    in.delay = 0.05, in.dsd = 0.2, in.swim = 0.4, in.haza = 0.23, in.hazb = 6.3, in.alert = 1.1;
    in.surf_good = 0.39, in.surf_moderate = 0.24;
    in.encounter_rate = 0.05;
    return in;
}

TEST(Simulation, RunFollowsSegmentsDeadTimeAndStripRules) {
    auto s = std::make_unique<WindowState>();
    s->encounter_rate = 0.05;
    Generator g;
    g.start(7);
    std::vector<TimelineMark> marks;
    ASSERT_TRUE(simulate_run(busy_inputs(3 * 3600), g, *s, &marks, nullptr));
    const SurveyTables& t = s->tables;
    ASSERT_GT(t.NL, 20);
    ASSERT_GT(t.NGROUP, 5);
    int segments = 0;
    for (const TimelineMark& m : marks) segments += m.kind == TimelineMark::Segment;
    EXPECT_EQ(segments, 18);  // 3 h with no empty segment: 18 bars
    int last_start = 0, g_row = 1;
    for (int l = 1; l <= t.NL; ++l) {
        const int i = static_cast<int>(std::lround(t.DL(l, 1) * 20));
        EXPECT_LT(std::fabs(t.DL(l, 2)), 0.5);                          // strictly inside the strip
        EXPECT_EQ(t.DL(l, 5), 2.0 * 10800 / 3 > i ? 11.0 : 22.0) << i;  // moderate from 2S/3
        const bool starts = g_row <= t.NGROUP && t.IGROUP(g_row, 1) == l;
        EXPECT_EQ(starts, i - last_start > 300) << "sighting at second " << i;
        if (starts) {
            last_start = i;
            EXPECT_EQ(t.IGROUP(g_row, 8), 200);
            ++g_row;
        }
    }
    for (int r = 1; r <= s->n_trailing; ++r) {
        EXPECT_EQ(s->trailing_sightings(r, 5), 0.0);
        EXPECT_LT(std::fabs(s->trailing_sightings(r, 2)), 0.5);
    }

    // The same seed gives the same run.
    auto again = std::make_unique<WindowState>();
    again->encounter_rate = 0.05;
    g.start(7);
    ASSERT_TRUE(simulate_run(busy_inputs(3 * 3600), g, *again, nullptr, nullptr));
    EXPECT_EQ(again->tables.NL, t.NL);
    EXPECT_EQ(again->n_trailing, s->n_trailing);
    EXPECT_EQ(again->tables.DL(t.NL, 2), t.DL(t.NL, 2));
}

TEST(Simulation, NineHundredSecondsAreOneGoodAndOneModerateSegment) {
    auto s = std::make_unique<WindowState>();
    s->encounter_rate = 0.5;  // an animal every second
    Generator g;
    g.start(3);
    std::vector<TimelineMark> marks;
    ASSERT_TRUE(simulate_run(busy_inputs(900), g, *s, &marks, nullptr));
    for (int l = 1; l <= s->tables.NL; ++l) {
        const int i = static_cast<int>(std::lround(s->tables.DL(l, 1) * 20));
        EXPECT_EQ(s->tables.DL(l, 5), i <= 600 ? 11.0 : 22.0) << i;
    }
    ASSERT_EQ(marks.front().kind, TimelineMark::Segment);
    EXPECT_EQ(s->surf_current, 0.24);  // the last segment is moderate
}

TEST(Simulation, TablesNeverPassTwoThousandRows) {
    auto s = std::make_unique<WindowState>();
    s->encounter_rate = 0.5;
    SimulationInputs in = busy_inputs(200 * 3600);
    in.surf_good = in.surf_moderate = 1.0;
    Generator g;
    g.start(1);
    std::string error;
    EXPECT_FALSE(simulate_run(in, g, *s, nullptr, &error));
    EXPECT_NE(error.find("2000"), std::string::npos) << error;
    EXPECT_LE(s->tables.NL, 2000);
    EXPECT_LE(s->n_trailing, 2000);
}

TEST(Generator, UniformStaysInsideTheOpenInterval) {
    Generator g;
    g.start(11);
    double lo = 1, hi = 0, sum = 0;
    for (int k = 0; k < 100000; ++k) {
        const double u = g.uniform();
        lo = std::min(lo, u), hi = std::max(hi, u), sum += u;
    }
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_NEAR(sum / 100000, 0.5, 0.005);
}

}  // namespace
}  // namespace lumbrith::analysis

#include "analysis/core/estimation.h"
#include "engine/engine.h"
#include "engine/entry.h"

namespace lumbrith::analysis {
namespace {

// The whole chain: simulated 50-hour surveys with the panel's default values,
// assembled, packed and estimated by the engine with the default free list.
// Over 24 runs the mean ESW estimate lies close to the true 0.2 km: the
// spread of one run's estimate is about 35 %, so the mean of 24 has a standard
// error of about 7 %; the tolerance of 25 % is three and a half of those.
TEST(SimulationChain, MeanEstimateOfTheStripWidthIsCloseToTheTruth) {
    const DetectionCurves scales = scale_detection_functions(0.2, 0.1, 0.23, 6.3, 0.8);
    ASSERT_TRUE(scales.valid);
    Generator g;
    auto engine = std::make_unique<Engine>();
    double sum = 0;
    const int runs = 24;
    for (int run = 1; run <= runs; ++run) {
        auto s = std::make_unique<WindowState>();
        s->true_ESW = 0.2, s->true_ESWmod = 0.1, s->true_haza = 0.23, s->true_hazb = 6.3, s->true_haza_redu = 0.8;
        s->true_dsd = 0.2, s->true_swim = 0.4, s->true_delay = 0.05, s->true_alert = 1.1;
        s->surf_good = scales.surf_good, s->surf_moderate = scales.surf_moderate;
        s->encounter_rate = (50 * 10.0) / ((1 - 70 / 100.0) * (50 * 3600.0) * s->surf_good);
        SimulationInputs in;
        in.seconds = 50 * 3600, in.empty = 70, in.dead = 300, in.delay = 0.05, in.dsd = 0.2, in.swim = 0.4;
        in.haza = 0.23, in.hazb = 6.3, in.alert = 1.1, in.surf_good = s->surf_good, in.surf_moderate = s->surf_moderate;
        in.encounter_rate = s->encounter_rate;
        g.start(1000 + run);
        std::string error;
        ASSERT_TRUE(simulate_run(in, g, *s, nullptr, &error)) << error;
        ASSERT_TRUE(assemble_circles(*s, in.seconds, false, &error)) << error;
        auto p = std::make_unique<Packing>();
        ASSERT_TRUE(p->pack(*s, 200, &error)) << error;
        p->set_free(p->free_list(FreeChoice{}));
        double x[PARAMETER_COUNT] = {}, bl[PARAMETER_COUNT] = {}, bu[PARAMETER_COUNT] = {}, w[500] = {}, f = 0;
        int iw[20] = {}, n = p->N, ibound = 0, liw = 20, lw = 500, ifail = 1;
        p->start_vector(x, bl, bu);
        N2_E04JYF(*engine, n, ibound, bl, bu, x, f, iw, liw, w, lw, p->IUSER.data(), p->USER.data(), ifail);
        EXPECT_EQ(ifail, 0) << "run " << run;
        p->take_estimates(x);
        sum += p->value(Parameter::ESW);
    }
    EXPECT_NEAR(sum / runs / 0.2, 1.0, 0.25);
}

}  // namespace
}  // namespace lumbrith::analysis
