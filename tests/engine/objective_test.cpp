// The objective FUNCT1 against the plain transcription in oracle.cpp, and its
// edge cases in both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

#include "engine/engine.h"
#include "tests/engine/oracle.h"
#include "tests/support/survey.h"

namespace lumbrith {
namespace {

using testing::Survey;

double fast_funct1(Engine& e, const Survey::Packed& p, const std::vector<double>& x) {
    double fc = 0;
    e.FUNCT1(p.n, x.data(), fc, p.iuser.data(), p.user.data());
    return fc;
}

double oracle_funct1(const Survey::Packed& p, const std::vector<double>& x) {
    return oracle::funct1(p.n, x.data(), p.iuser.data(), p.user.data());
}

// A point drawn uniformly inside the bounds of the free parameters.
std::vector<double> random_point(const Survey::Packed& p, std::mt19937_64& rng) {
    std::vector<double> x(12, 0.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < p.n; ++i) x[i] = p.bl[i] + u(rng) * (p.bu[i] - p.bl[i]);
    return x;
}

void expect_close(double fast, double slow, const std::string& what) {
    ASSERT_TRUE(std::isfinite(slow)) << what;
    EXPECT_NEAR(fast, slow, 1e-12 * std::max(1.0, std::fabs(slow))) << what;
}

struct ShapeCase {
    const char* name;
    testing::SurveyShape shape;
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

class ObjectiveAgainstOracle : public ::testing::TestWithParam<ShapeCase> {};

// The objective and the circle it finds impossible (if any) agree with the oracle.
void expect_as_oracle(Engine& e, const Survey::Packed& p, const std::vector<double>& x, const std::string& what) {
    int circle = -1;
    const double slow = oracle::funct1(p.n, x.data(), p.iuser.data(), p.user.data(), &circle);
    expect_close(fast_funct1(e, p, x), slow, what);
    EXPECT_EQ(e.impossible_circle(), circle) << what;
}

// Random points within the bounds include points where a circle cannot happen
// (wide strips with ALERT near 2): a fifth or so of them.
TEST_P(ObjectiveAgainstOracle, FullAndDistanceOnlyFormsAgreeAtDefaultsAndRandomPoints) {
    const ShapeCase& c = GetParam();
    Engine e;
    std::mt19937_64 rng(7);
    int impossible = 0, points = 0;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        Survey s = testing::generate_survey(c.shape, seed);
        for (const auto& free : {testing::full_free_list(), testing::hazard_free_list(),
                                 std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, std::vector<int>{2, 5, 6}}) {
            s.ifree = free;
            const Survey::Packed p = s.pack();
            expect_as_oracle(e, p, p.x, std::string(c.name) + " seed " + std::to_string(seed) + " defaults");
            for (int k = 0; k < 3; ++k) {
                const std::vector<double> x = random_point(p, rng);
                expect_as_oracle(e, p, x, std::string(c.name) + " seed " + std::to_string(seed) + " random point");
                impossible += e.impossible_circle() > 0;
                ++points;
            }
        }
    }
    // Both kinds of point were compared.
    EXPECT_GT(impossible, 0);
    EXPECT_LT(impossible, points);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ObjectiveAgainstOracle,
                         ::testing::Values(ShapeCase{"default widths", {12, 30, 14, 2, false}},
                                           ShapeCase{"own values", {12, 30, 14, 2, true}},
                                           ShapeCase{"busy circles", {4, 20, 14, 1, true}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// The engine keeps its state between calls; a result must never depend on the
// survey evaluated before.
TEST(Objective, DoesNotDependOnTheSurveyEvaluatedBefore) {
    Survey big = testing::generate_survey({10, 25, 12, 2, true}, 3);
    Survey small;
    small.ifree = testing::full_free_list();
    small.dl.push_back({0.5, 0.1, 0.0, 0.0, 11, 0, 1, 0});
    small.isingle.push_back({1000, 33, 0, 0, 0, 0});  // reuses P: none set yet
    const Survey::Packed pb = big.pack(), ps = small.pack();
    Engine fresh, used;
    const double first = fast_funct1(fresh, ps, ps.x);
    fast_funct1(used, pb, pb.x);
    EXPECT_EQ(fast_funct1(used, ps, ps.x), first);
    expect_close(first, oracle_funct1(ps, ps.x), "survey without trailing rows");
}

TEST(Objective, EmptySurveyGivesZeroInBothForms) {
    Survey s;
    Engine e;
    for (const auto& free : {testing::full_free_list(), testing::hazard_free_list()}) {
        s.ifree = free;
        const Survey::Packed p = s.pack();
        EXPECT_EQ(fast_funct1(e, p, p.x), 0.0);
    }
}

// Effort legs: expected count ENCPSINGLE·P·length, with P by the sides surveyed.
TEST(Objective, EffortLegsContributeTheirExpectedCount) {
    struct Case {
        int code;
        double p;  // width in force, with ESW 0.2 and ESWMOD 0.1
    } cases[] = {{11, 0.2}, {22, 0.1}, {12, 0.15}, {21, 0.15}, {13, 0.1}, {31, 0.1}, {23, 0.05}, {32, 0.05}};
    Engine e;
    for (const Case& c : cases) {
        Survey s;
        s.ifree = testing::full_free_list();
        s.parms[Parameter::ENCPSINGLE].start = 1.7;
        s.isingle.push_back({1000, c.code, 0, 0, 0, 0});
        s.isingle.push_back({2500, 33, 0, 0, 0, 0});  // no side surveyed: keeps P of the leg before
        s.isingle.push_back({0, 11, 0, 0, 0, 0});     // no length: skipped
        const Survey::Packed p = s.pack();
        EXPECT_NEAR(fast_funct1(e, p, p.x), 1.7 * c.p * 3.5, 1e-14) << "code " << c.code;
    }
}

// Distance-only form: the digit of the sighting's own side decides good or moderate.
TEST(Objective, DistanceOnlyFormUsesTheConditionOfTheSightingsSide) {
    const double haza = 0.23, hazb = 6.3, redu = 0.8;
    auto g = [&](double a, double y) { return 1 - std::exp(-std::pow(a / std::fabs(y), hazb)); };
    auto strip = [&](double a) {  // with both halves equal the blend is the identity
        double sum = STEP_S * g(a, -0.5);
        for (int i = -49; i <= 50; ++i) sum += STEP_S * (i == 0 ? 1.0 : g(a, i * STEP_S));
        return sum;
    };
    struct Case {
        double y;
        int code;
        bool good;
    } cases[] = {{-0.12, 12, true}, {0.12, 12, false}, {0.12, 21, true},  {-0.12, 21, false},
                 {0.0, 11, true},   {0.0, 12, false},  {-0.3, 33, false}, {0.3, 22, false}};
    Engine e;
    for (const Case& c : cases) {
        Survey s;
        s.ifree = testing::hazard_free_list();
        s.dl.push_back({1.0, c.y, 0, 0, static_cast<double>(c.code), 0, 1, 0});
        const Survey::Packed p = s.pack();
        const double a = c.good ? haza : redu * haza;
        const double expected = -std::log((c.y == 0 ? 1.0 : g(a, c.y)) / strip(a));
        EXPECT_NEAR(fast_funct1(e, p, p.x), expected, 1e-12) << "y " << c.y << " code " << c.code;
    }
}

TEST(Objective, FreeListNotStartingWithEncpSelectsTheDistanceOnlyForm) {
    Survey s = testing::generate_survey({6, 15, 6, 1, false}, 5);
    Engine e;
    s.ifree = {5, 6, 11};
    const Survey::Packed hazard = s.pack();
    s.ifree = {2, 5, 6, 11};
    Survey::Packed with_esw = s.pack();
    // ESW moves, but the distance-only form does not read it.
    with_esw.x = {0.7, 0.23, 6.3, 0.8};
    EXPECT_EQ(fast_funct1(e, with_esw, with_esw.x), fast_funct1(e, hazard, hazard.x));
}

// Cases where the likelihood has a factor 0: the one objective worse than every
// other, finite for the minimiser, and the circle at fault named.
TEST(Objective, ZeroProbabilitiesGiveTheImpossibleObjective) {
    Engine e;
    auto value = [&](Survey s) {
        const Survey::Packed p = s.pack();
        return fast_funct1(e, p, p.x);
    };
    Survey single;  // a single sighting where neither side is surveyed
    single.ifree = testing::full_free_list();
    single.dl.push_back({1.0, 0.1, 0, 0, 33, 0, 1, 0});
    EXPECT_EQ(value(single), IMPOSSIBLE_OBJECTIVE);
    EXPECT_EQ(e.impossible_circle(), 0);  // no circle at fault

    Survey circle;  // the second circle's own condition code surveys neither side: P = 0
    circle.ifree = testing::full_free_list();
    circle.dl.push_back({1.0, 0.1, 0, 0, 11, 1, 1, 0});
    circle.dl.push_back({4.0, 0.1, 0, 0, 11, 2, 1, 0});
    circle.igroup.push_back({1, 0, 0, 1, 1, 1, 3000, 300, 11, 0, 0, 0, 0, 0});
    circle.igroup.push_back({2, 0, 0, 2, 2, 1, 3000, 300, 33, 0, 0, 0, 0, 0});
    EXPECT_EQ(value(circle), IMPOSSIBLE_OBJECTIVE);
    EXPECT_EQ(e.impossible_circle(), 2);
    circle.igroup[1][8] = 11;  // surveyed after all
    EXPECT_LT(value(circle), 100.0);
    EXPECT_EQ(e.impossible_circle(), 0);

    Survey far;  // distance-only: a sighting so far out that the detection function is 0
    far.ifree = testing::hazard_free_list();
    far.dl.push_back({1.0, 1e6, 0, 0, 11, 0, 1, 0});
    EXPECT_EQ(value(far), IMPOSSIBLE_OBJECTIVE);

    Survey wild = testing::generate_survey({4, 8, 4, 1, true}, 2);  // parameters far outside their bounds
    wild.parms[Parameter::DSD].start = 0.0;                         // DSD 0: no movement density
    const Survey::Packed p = wild.pack();
    expect_as_oracle(e, p, p.x, "DSD 0");
    EXPECT_EQ(fast_funct1(e, p, p.x), IMPOSSIBLE_OBJECTIVE);
}

// However large the survey, a point where the likelihood is positive rates
// better than one where it is 0: the objective of a possible point never
// reaches the impossible one, even with densities far beyond their bounds.
TEST(Objective, PossiblePointsRateBetterThanImpossibleOnesWhateverTheirValue) {
    Survey s;
    s.ifree = testing::full_free_list();
    for (int i = 0; i < 2000; ++i) s.isingle.push_back({2000000000, 11, 0, 0, 0, 0});
    Engine e;
    const Survey::Packed p = s.pack();
    std::vector<double> x = p.x;
    x[3] = 1e10;  // ENCPSINGLE: 8·10^18 animals expected on the legs
    const double huge = fast_funct1(e, p, x);
    EXPECT_NEAR(huge, 2000 * 2e6 * 0.2 * 1e10, 1e-12 * huge);
    x[3] = 1e22;  // −logL 8·10^30: beyond the impossible objective, so held below it
    EXPECT_EQ(fast_funct1(e, p, x), POOREST_POSSIBLE_OBJECTIVE);
    EXPECT_LT(POOREST_POSSIBLE_OBJECTIVE, IMPOSSIBLE_OBJECTIVE);
}

// Wide strips: the detection heights are cut back to 1 in the both-pass widths
// too, so more animals can never mean fewer expected sightings and the
// likelihood does not run away towards the upper bounds.
TEST(Objective, WideStripsDoNotMakeTheLikelihoodUnbounded) {
    Survey s = testing::simulate_survey({}, 1);
    Engine e;
    const Survey::Packed p = s.pack();
    std::vector<double> x = p.x;  // 1, 2, 3, 4, 7, 8, 9, 10
    x[1] = x[2] = 2.0;            // ESW, ESWMOD at their upper bound
    double previous = 0;
    for (double encp : {5.0, 10.0, 50.0, 100.0}) {
        x[0] = encp;
        const double f = fast_funct1(e, p, x);
        if (encp > 5) {
            EXPECT_GT(f, previous) << encp;
        }
        previous = f;
        expect_close(f, oracle_funct1(p, x), "wide strips");
    }
}

// A circle without its own values after one with them takes over its straight
// length (and time between passes): with the survey's default time equal to the
// first circle's, that is the same as giving the second circle those values.
TEST(Objective, DefaultCircleInheritsTheStraightOfTheCircleBefore) {
    Survey s = testing::generate_survey({2, 4, 2, 0, true}, 11);
    for (auto& row : s.dl) row[2] = row[3] = 0, row[4] = 11;
    for (auto& row : s.dt) row[2] = row[3] = 0;
    s.igroup[0][8] = 11;
    s.igroup[1][5] = 0;  // second circle: defaults
    s.delt = s.igroup[0][7];
    Survey own = s;
    own.igroup[1][5] = 1;
    own.igroup[1][6] = s.igroup[0][6];
    own.igroup[1][7] = s.igroup[0][7];
    own.igroup[1][8] = 11;
    own.igroup[1][9] = 0;
    Engine e;
    const Survey::Packed a = s.pack(), b = own.pack();
    EXPECT_NEAR(fast_funct1(e, a, a.x), fast_funct1(e, b, b.x), 1e-12);

    // With a different default time the second circle's matches use the first
    // circle's time while its both-pass width uses the default: the oracle knows.
    s.delt = 200;
    const Survey::Packed c = s.pack();
    expect_close(fast_funct1(e, c, c.x), oracle_funct1(c, c.x), "inherited time between passes");
}

}  // namespace
}  // namespace lumbrith

namespace lumbrith {
namespace {

// A tiny survey worked through by hand in tests/engine/tiny_survey_reference.py
// (an independent transcription in Python): three leading sightings, two of them
// in one circle with two trailing sightings that may re-sight either, one effort leg.
Survey tiny_survey(bool own_values) {
    Survey s;
    s.ifree = testing::full_free_list();
    s.dl = {{0.5, 0.12, 0.01, -0.02, 11, 1, 0.8, 0.6},
            {0.9, -0.25, 0.01, -0.02, 11, 1, 0.6, -0.8},
            {2.0, 0.30, 0.0, 0.0, 12, 0, 1.0, 0.0}};
    s.dt = {{0.55, 0.10, -0.02, 0.01, 0.8, 0.6}, {1.3, 0.40, -0.02, 0.01, 0.0, 1.0}};
    s.it = {{1, 2, 0}, {1, 2, 0}};
    s.igroup = {{1, 1, 2, 1, 2, own_values ? 1 : 0, 2500, 240, 12, 50, 0, 0, 0, 0}};
    s.isingle = {{5000, 11, 0, 0, 0, 0}};
    return s;
}

TEST(TinySurvey, MatchesTheValuesWorkedOutIndependently) {
    Engine e;
    {
        const Survey::Packed p = tiny_survey(false).pack();
        EXPECT_NEAR(fast_funct1(e, p, p.x), 12.738270668954863, 1e-12);
        std::vector<double> x = {2.5, 0.3, 0.15, 0.7, 0.1, 1.2, 0.2, 1.4};
        EXPECT_NEAR(fast_funct1(e, p, x), 13.19612055451659, 1e-12);
    }
    {
        const Survey::Packed p = tiny_survey(true).pack();
        EXPECT_NEAR(fast_funct1(e, p, p.x), 14.469300761502652, 1e-12);
    }
    {
        Survey s = tiny_survey(false);
        s.ifree = testing::hazard_free_list();
        const Survey::Packed p = s.pack();
        EXPECT_NEAR(fast_funct1(e, p, p.x), 1.6927861705569596, 1e-13);
    }
}

// A trailing sighting without a leading one nearby carries the candidate range
// 0..0: "no match" is then offered twice, which doubles the circle's probability
// whatever the parameters: the objective moves by the constant ln 2, the
// estimates not at all.
TEST(TinySurvey, CandidateRangeOfRowZeroOffersNoMatchTwice) {
    Engine e;
    Survey s = tiny_survey(true);
    s.it[1] = {0, 0, 0};
    const Survey::Packed zero = s.pack();
    s.it[1] = {1, 0, 0};  // an empty range: "no match" once
    const Survey::Packed empty = s.pack();
    for (const std::vector<double>& x : {zero.x, std::vector<double>{2.5, 0.3, 0.15, 0.7, 0.1, 1.2, 0.2, 1.4}}) {
        const double f_zero = fast_funct1(e, zero, x);
        expect_close(f_zero, oracle_funct1(zero, x), "candidate range 0..0");
        EXPECT_NEAR(f_zero, fast_funct1(e, empty, x) - std::log(2.0), 1e-12);
    }
}

// The objective reads scaled parameters: X = PARMS·FACT.
TEST(TinySurvey, ScaleFactorsAreUndone) {
    Engine e;
    Survey s = tiny_survey(false);
    const Survey::Packed plain = s.pack();
    s.parms[Parameter::ESW].fact = 2.0;
    s.parms[Parameter::HAZB].fact = 0.1;
    const Survey::Packed scaled = s.pack();
    EXPECT_DOUBLE_EQ(scaled.x[1], 0.4);
    EXPECT_EQ(fast_funct1(e, scaled, scaled.x), fast_funct1(e, plain, plain.x));
}

}  // namespace
}  // namespace lumbrith

namespace lumbrith {
namespace {

// Surveys with more than 1000 leading sightings: circles whose rows lie beyond
// 1000 are enumerated like any other.
TEST(LargeSurvey, CirclesBeyondTheThousandthLeadingRowAreEstimated) {
    const Survey s = testing::generate_survey({300, 1900, 300, 2, false}, 17);
    ASSERT_GT(s.igroup.back()[4], 1000);
    const Survey::Packed p = s.pack();
    Engine e;
    expect_close(fast_funct1(e, p, p.x), oracle_funct1(p, p.x), "1900 leading sightings");
}

}  // namespace
}  // namespace lumbrith
