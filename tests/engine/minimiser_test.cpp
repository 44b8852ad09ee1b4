// The bound-constrained minimiser E04JYF and the library entry N2_E04JYF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/ifail.h"
#include "engine/minimiser.h"
#include "tests/support/survey.h"

namespace lumbrith {
namespace {

struct Call {
    int n = 2, ibound = 0, liw = 20, lw = 500, ifail = 1;
    double bl[12]{}, bu[12]{}, x[12]{};
    double f = 0;
    int iw[20]{};
    double w[500]{};
    int iuser[20000]{};
    double user[20000]{};

    void run(const Objective& funct, const MinimiserSettings& settings = {}) {
        ifail = 1;
        E04JYF(n, ibound, funct, bl, bu, x, f, iw, liw, w, lw, iuser, user, ifail, settings);
    }
};

// A smooth bowl with its minimum at (0.3, 2.0, -1.0) and value 1.5.
void bowl(int& n, double* x, double& f, int*, double*) {
    const double c[3] = {0.3, 2.0, -1.0};
    f = 1.5;
    for (int i = 0; i < n; ++i) f += (i + 1) * (x[i] - c[i]) * (x[i] - c[i]);
}

TEST(Minimiser, FindsAnInteriorMinimumToHighAccuracy) {
    auto call = std::make_unique<Call>();
    call->n = 3;
    const double lo[3] = {0, 1, -5}, hi[3] = {1, 10, 5}, start[3] = {0.9, 8, 4};
    for (int i = 0; i < 3; ++i) call->bl[i] = lo[i], call->bu[i] = hi[i], call->x[i] = start[i];
    call->run(bowl);
    EXPECT_EQ(call->ifail, IFAIL_OK);
    EXPECT_NEAR(call->x[0], 0.3, 1e-6);
    EXPECT_NEAR(call->x[1], 2.0, 1e-6);
    EXPECT_NEAR(call->x[2], -1.0, 1e-6);
    EXPECT_NEAR(call->f, 1.5, 1e-11);
    EXPECT_GT(call->iw[0], 0);  // evaluations reported
}

TEST(Minimiser, KeepsEveryTrialPointInsideTheBoundsAndMovesTheStartOntoThem) {
    auto call = std::make_unique<Call>();
    call->n = 3;
    const double lo[3] = {0.5, 2.5, -0.5}, hi[3] = {1, 10, 0.5};
    for (int i = 0; i < 3; ++i) call->bl[i] = lo[i], call->bu[i] = hi[i];
    call->x[0] = -4;   // below its bound
    call->x[1] = 20;   // above
    call->x[2] = 0.5;  // on its upper bound
    bool first = true, outside = false;
    double first_point[3]{};
    call->run([&](int& n, double* x, double& f, int* iu, double* u) {
        for (int i = 0; i < n; ++i)
            if (x[i] < lo[i] || x[i] > hi[i]) outside = true;
        if (first) std::copy(x, x + 3, first_point), first = false;
        bowl(n, x, f, iu, u);
    });
    EXPECT_FALSE(outside);
    EXPECT_EQ(first_point[0], 0.5);
    EXPECT_EQ(first_point[1], 10.0);
    // The minimum lies on two of the bounds.
    EXPECT_EQ(call->ifail, IFAIL_OK);
    EXPECT_NEAR(call->x[0], 0.5, 1e-7);
    EXPECT_NEAR(call->x[1], 2.5, 1e-7);
    EXPECT_NEAR(call->x[2], -0.5, 1e-7);
}

TEST(Minimiser, VariableWithEqualBoundsStaysFixed) {
    auto call = std::make_unique<Call>();
    call->n = 2;
    call->bl[0] = call->bu[0] = 0.7;
    call->bl[1] = 0, call->bu[1] = 5;
    call->x[0] = 0.1, call->x[1] = 4;
    call->run(bowl);
    EXPECT_EQ(call->ifail, IFAIL_OK);
    EXPECT_EQ(call->x[0], 0.7);
    EXPECT_NEAR(call->x[1], 2.0, 1e-6);
}

TEST(Minimiser, ReportsInvalidArgumentsWithoutEvaluating) {
    struct Case {
        const char* what;
        void (*spoil)(Call&);
        int code;
    } cases[] = {
        {"N = 0", [](Call& c) { c.n = 0; }, IFAIL_BAD_N},
        {"N = 12", [](Call& c) { c.n = 12; }, IFAIL_BAD_N},
        {"IBOUND = 1", [](Call& c) { c.ibound = 1; }, IFAIL_BAD_N},
        {"LIW = 3", [](Call& c) { c.liw = 3; }, IFAIL_WORKSPACE},
        {"LW = 1", [](Call& c) { c.lw = 1; }, IFAIL_WORKSPACE},
        {"BL > BU", [](Call& c) { c.bl[1] = 3, c.bu[1] = 2; }, IFAIL_BOUNDS},
        {"BL NaN", [](Call& c) { c.bl[0] = std::nan(""); }, IFAIL_BOUNDS},
    };
    for (const Case& k : cases) {
        auto call = std::make_unique<Call>();
        call->bu[0] = call->bu[1] = 1;
        call->x[0] = call->x[1] = 0.25;
        k.spoil(*call);
        int evaluations = 0;
        call->run([&](int& n, double* x, double& f, int* iu, double* u) {
            ++evaluations;
            bowl(n, x, f, iu, u);
        });
        EXPECT_EQ(call->ifail, k.code) << k.what;
        EXPECT_EQ(evaluations, 0) << k.what;
        EXPECT_EQ(call->x[0], 0.25) << k.what;
    }
}

TEST(Minimiser, EvaluationLimitIsReportedWithTheBestPointSoFar) {
    auto call = std::make_unique<Call>();
    call->n = 3;
    for (int i = 0; i < 3; ++i) call->bl[i] = -5, call->bu[i] = 5, call->x[i] = 4;
    MinimiserSettings few;
    few.max_evaluations = 12;
    double best = 1e300;
    call->run(
        [&](int& n, double* x, double& f, int* iu, double* u) {
            bowl(n, x, f, iu, u);
            best = std::min(best, f);
        },
        few);
    EXPECT_EQ(call->ifail, IFAIL_EVALUATION_LIMIT);
    EXPECT_LE(call->iw[0], 12);
    EXPECT_EQ(call->f, best);
    double at_x = 0;
    int n = 3;
    bowl(n, call->x, at_x, nullptr, nullptr);
    EXPECT_EQ(at_x, call->f);
}

TEST(Minimiser, ObjectiveReturningNaNDoesNotDerailTheSearch) {
    auto call = std::make_unique<Call>();
    call->n = 2;
    for (int i = 0; i < 2; ++i) call->bl[i] = -5, call->bu[i] = 5, call->x[i] = 4;
    call->run([](int& n, double* x, double& f, int* iu, double* u) {
        if (x[0] > 3) {
            f = std::nan("");
            return;
        }
        bowl(n, x, f, iu, u);
    });
    EXPECT_TRUE(std::isfinite(call->f));
    EXPECT_NEAR(call->x[0], 0.3, 1e-5);
}

// --- the library entry on packed surveys ---------------------------------

struct Fit {
    std::unique_ptr<Call> call = std::make_unique<Call>();
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    explicit Fit(const testing::Survey::Packed& p) {
        call->n = p.n;
        for (int i = 0; i < 12; ++i) call->x[i] = p.x[i], call->bl[i] = p.bl[i], call->bu[i] = p.bu[i];
        std::copy(p.iuser.begin(), p.iuser.end(), call->iuser);
        std::copy(p.user.begin(), p.user.end(), call->user);
    }
    void run() {
        Call& c = *call;
        c.ifail = 1;
        N2_E04JYF(*engine, c.n, c.ibound, c.bl, c.bu, c.x, c.f, c.iw, c.liw, c.w, c.lw, c.iuser, c.user, c.ifail);
    }
};

TEST(Entry, RejectsPackingsOutsideTheEngineTablesWithoutMinimising) {
    const testing::Survey s = testing::generate_survey({4, 10, 4, 1, false}, 3);
    const testing::Survey::Packed good = s.pack();
    int with_trailing = 0;  // a circle with trailing sightings
    while (s.igroup[with_trailing][1] <= 0) ++with_trailing;
    const int igroup = 16 + 14 * with_trailing, it = 16 + 14 * 4;  // 0-based places of IGROUP(g,1), IT(1,2)
    struct Case {
        const char* what;
        int place;  // 0-based IUSER place to spoil
        int value;
        int code;
    } cases[] = {
        {"NL above 2000", 12, 2001, IFAIL_PACKING},
        {"NT above 1000", 13, 1001, IFAIL_PACKING},
        {"NGROUP negative", 14, -1, IFAIL_PACKING},
        {"NSINGLE above 2000", 15, 2001, IFAIL_PACKING},
        {"triggering row beyond NL", igroup, 11, IFAIL_PACKING},
        {"triggering row negative", igroup, -3, IFAIL_PACKING},
        {"last trailing row beyond NT", igroup + 2, 5, IFAIL_PACKING},
        {"last leading row beyond NL", igroup + 4, 11, IFAIL_PACKING},
        {"candidate beyond NL", it + 1, 2500, IFAIL_PACKING},
        {"free parameter 12", 1, 12, IFAIL_FREE_LIST},
        {"free parameter listed twice", 1, 1, IFAIL_FREE_LIST},
    };
    for (const Case& c : cases) {
        Fit fit(good);
        fit.call->iuser[c.place] = c.value;
        fit.run();
        EXPECT_EQ(fit.call->ifail, c.code) << c.what;
        EXPECT_EQ(fit.call->x[0], good.x[0]) << c.what;
        EXPECT_EQ(fit.call->iw[0], 0) << c.what;
    }
    Fit zero_scale(good);
    zero_scale.call->user[3 + 4 * 1] = 0.0;  // FACT(2)
    zero_scale.run();
    EXPECT_EQ(zero_scale.call->ifail, IFAIL_FREE_LIST);
    // Doubles beyond 20000 places.
    Fit too_many(good);
    too_many.call->iuser[12] = 2000;
    too_many.call->iuser[13] = 1000;
    too_many.run();
    EXPECT_EQ(too_many.call->ifail, IFAIL_PACKING);
}

// A survey with a circle that cannot happen at any parameter values (its own
// condition code surveys neither side): every point tried has likelihood 0, the
// search says so, and the engine names the circle at the returned point.
TEST(Entry, ReportsACircleThatCannotHappenAnywhere) {
    testing::Survey s = testing::generate_survey({4, 10, 4, 1, true}, 3);
    int g = 0;  // a circle after the first one, with a leading sighting
    for (int k = 1; k < static_cast<int>(s.igroup.size()); ++k)
        if (s.igroup[k][0] > 0) g = k;
    ASSERT_GT(g, 0);
    s.igroup[g][8] = 33;
    const testing::Survey::Packed p = s.pack();
    Fit fit(p);
    fit.run();
    EXPECT_EQ(fit.call->ifail, IFAIL_IMPOSSIBLE);
    EXPECT_EQ(fit.call->f, IMPOSSIBLE_OBJECTIVE);
    EXPECT_EQ(fit.engine->impossible_circle(), g + 1);
    for (int i = 0; i < p.n; ++i) EXPECT_EQ(fit.call->x[i], p.x[i]) << i;  // nothing better than the start
    EXPECT_GT(fit.call->iw[0], 1);                                         // though the search looked

    // Surveyed, the same circle is possible and the search ends as usual,
    // however many impossible points it met on the way.
    s.igroup[g][8] = 11;
    Fit possible(s.pack());
    possible.run();
    EXPECT_EQ(possible.call->ifail, IFAIL_OK);
    EXPECT_LT(possible.call->f, POOREST_POSSIBLE_OBJECTIVE);
}

// Leading-pass distances drawn from a known hazard-rate detection function are
// fitted back close to the truth by the distance-only form (free HAZA, HAZB,
// HAZA_REDU).
TEST(Entry, RecoversTheDetectionFunctionFromDistances) {
    const double haza = 0.26, hazb = 4.5, redu = 0.7;
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> y(-0.5, 0.5), u(0.0, 1.0);
    auto draw = [&](double a) {
        for (;;) {
            const double v = y(rng);
            if (u(rng) < 1 - std::exp(-std::pow(a / std::fabs(v), hazb))) return v;
        }
    };
    testing::Survey s;
    s.ifree = testing::hazard_free_list();
    for (int i = 0; i < 1990; ++i) {
        const bool good = i % 2 == 0;
        s.dl.push_back({0.0, draw(good ? haza : redu * haza), 0, 0, good ? 11.0 : 22.0, 0, 1, 0});
    }
    Fit fit(s.pack());
    fit.run();
    EXPECT_EQ(fit.call->ifail, IFAIL_OK);
    EXPECT_NEAR(fit.call->x[0], haza, 0.03 * haza);
    EXPECT_NEAR(fit.call->x[1], hazb, 0.15 * hazb);
    EXPECT_NEAR(fit.call->x[2], redu, 0.05 * redu);
    // The reported minimum is the objective at the returned point, and no better
    // point lies a small step away.
    double at = 0;
    fit.engine->FUNCT1(fit.call->n, fit.call->x, at, fit.call->iuser, fit.call->user);
    EXPECT_EQ(at, fit.call->f);
    for (int i = 0; i < 3; ++i)
        for (double h : {-1e-3, 1e-3}) {
            double x[3] = {fit.call->x[0], fit.call->x[1], fit.call->x[2]}, fh = 0;
            x[i] += h;
            fit.engine->FUNCT1(3, x, fh, fit.call->iuser, fit.call->user);
            EXPECT_GE(fh, fit.call->f - 1e-9);
        }
}

}  // namespace
}  // namespace lumbrith

namespace lumbrith {
namespace {

// Same data, same result whatever the start inside the bounds: from random
// starts on several simulated surveys every fit ends at the best minimum found.
// Starts far out (high densities with wide strips) lie where some circle has no
// positive probability; a single local search from there stalls on the plateau
// of the impossible objective, the spread starts lead out of it.
TEST(Entry, FitsFromRandomStartsInsideTheBoundsAgree) {
    for (std::uint64_t seed : {1, 2, 3}) {
        testing::SimulationSettings settings;
        settings.circles = 40;
        settings.own_values = seed == 3;
        const testing::Survey::Packed p = testing::simulate_survey(settings, seed).pack();
        std::mt19937_64 rng(seed * 977);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> f, esw;
        for (int start = 0; start < 20; ++start) {
            Fit fit(p);
            for (int i = 0; i < p.n; ++i) fit.call->x[i] = p.bl[i] + u(rng) * (p.bu[i] - p.bl[i]);
            fit.run();
            EXPECT_EQ(fit.call->ifail, IFAIL_OK) << "survey " << seed << " start " << start;
            f.push_back(fit.call->f);
            esw.push_back(fit.call->x[1]);
        }
        const double best = *std::min_element(f.begin(), f.end());
        for (std::size_t k = 0; k < f.size(); ++k) {
            EXPECT_LT(f[k] - best, 1e-6) << "survey " << seed << " start " << k;
            EXPECT_NEAR(esw[k], esw[0], 1e-3) << "survey " << seed << " start " << k;
        }
    }
}

}  // namespace
}  // namespace lumbrith
