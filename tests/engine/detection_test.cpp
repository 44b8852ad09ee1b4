// The two-sided hazard-rate detection function HAZ, its fast form, and Φ.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/minimiser.h"
#include "tests/engine/oracle.h"

namespace lumbrith {
namespace {

TEST(NormalCdf, MatchesKnownValuesIntoTheFarTail) {
    struct Case {
        double x, phi;
    } cases[] = {{0.0, 0.5},
                 {1.0, 0.84134474606854293},
                 {-1.96, 0.024997895148220435},
                 {-8.0, 6.2209605742717839e-16},
                 {-10.0, 7.6198530241605255e-24},
                 {-20.0, 2.7536241186062337e-89},
                 {-37.0, 5.7255712225245771e-300}};  // continued fraction of the Mills ratio, 60 digits
    for (const Case& c : cases) {
        EXPECT_NEAR(normal_cdf(c.x), c.phi, 1e-14 * c.phi) << c.x;
        int ifail = 0;
        EXPECT_EQ(S15ABF(c.x, ifail), normal_cdf(c.x));
    }
    for (double x : {0.3, 1.7, 4.2, 7.9}) EXPECT_NEAR(normal_cdf(-x), 1 - normal_cdf(x), 1e-16) << x;
    EXPECT_EQ(normal_cdf(300.0), 1.0);
    EXPECT_EQ(normal_cdf(-300.0), 0.0);
}

Engine sided(double a_l, double a_r, double s_l, double s_r, double b) {
    Engine e;
    e.HAZA_L = a_l;
    e.HAZA_R = a_r;
    e.SURF_L = s_l;
    e.SURF_R = s_r;
    e.HAZB = b;
    return e;
}

double half(double surf, double a, double b, double y) { return surf * (1 - std::exp(-std::pow(a / std::fabs(y), b))); }

TEST(Haz, EqualSidesAreSymmetricWithTheHeightOnTheTrackLine) {
    const Engine e = sided(0.23, 0.23, 0.7, 0.7, 6.3);
    EXPECT_EQ(e.HAZ(0.0), 0.7);
    for (double y : {0.01, 0.1, 0.23, 0.5, 0.99, 1.0, 1.5, 3.0}) {
        EXPECT_DOUBLE_EQ(e.HAZ(y), e.HAZ(-y)) << y;
        EXPECT_NEAR(e.HAZ(y), half(0.7, 0.23, 6.3, y), 1e-15) << y;
    }
}

TEST(Haz, OneSideNotSurveyedFadesAcrossTheTrackLine) {
    const Engine e = sided(0.23, 0.184, 0.9, 0.0, 6.3);
    EXPECT_EQ(e.HAZ(2.0), 0.0);
    EXPECT_NEAR(e.HAZ(-2.0), half(0.9, 0.23, 6.3, -2.0), 1e-20);
    EXPECT_DOUBLE_EQ(e.HAZ(0.0), 0.45);
    // Falls smoothly from the left half to 0 over a few tenths of a kilometre.
    for (int i = -40; i < 40; ++i) EXPECT_LT(std::fabs(e.HAZ((i + 1) * 0.01) - e.HAZ(i * 0.01)), 0.1) << i;
    EXPECT_LT(e.HAZ(0.3), 0.01 * e.HAZ(-0.3));
    EXPECT_LT(e.HAZ(0.4), 1e-4);
}

// Within 1 km of the track the halves are blended by Φ(y/0.1), and y = ±1 still
// belongs to the blend: with the left side not surveyed the right half leaks a
// tiny amount to y = −1, but nothing beyond.
TEST(Haz, PlusMinusOneKilometreBelongToTheBlend) {
    const Engine e = sided(0.23, 0.23, 0.0, 0.9, 6.3);
    EXPECT_GT(e.HAZ(-1.0), 0.0);
    EXPECT_NEAR(e.HAZ(-1.0), normal_cdf(-1.0 / BLEND_SD_S) * half(0.9, 0.23, 6.3, 1.0), 1e-36);
    EXPECT_EQ(e.HAZ(-1.0000001), 0.0);
    EXPECT_EQ(e.HAZ(1.0000001), half(0.9, 0.23, 6.3, 1.0000001));
}

// HAZ, evaluated by Sides with the power taken through logarithms, against the
// plain transcription of the definition (powers by pow) in the oracle.
TEST(Haz, AgreesWithTheDefinitionAsWritten) {
    struct Case {
        double a_l, a_r, s_l, s_r, b;
    } cases[] = {{0.23, 0.23, 1, 1, 6.3}, {0.23, 0.184, 0.39, 0.52, 6.3}, {0.1, 0.5, 1, 0, 3},
                 {0.5, 0.1, 0, 1, 10},    {0.3, 0.3, 0.4, 0.8, 4.5},      {0.23, 0.23, 0, 0, 6.3}};
    auto definition = std::make_unique<oracle::State>();
    for (const Case& c : cases) {
        const Engine e = sided(c.a_l, c.a_r, c.s_l, c.s_r, c.b);
        definition->HAZA_L = c.a_l, definition->HAZA_R = c.a_r, definition->HAZB = c.b;
        definition->SURF_L = c.s_l, definition->SURF_R = c.s_r;
        for (double y : {-3.0, -1.0000001, -1.0, -0.5, -0.23, -0.01, -1e-60, 0.0, 1e-60, 1e-7, 0.05, 0.2, 0.7, 1.0,
                         1.0000001, 2.5}) {
            const double exact = oracle::haz(*definition, y);
            EXPECT_NEAR(e.HAZ(y), exact, 1e-13 * std::fabs(exact) + 1e-300) << y;
        }
    }
}

TEST(Haz, StripIntegralCalibratesTheHeightToTheStripWidth) {
    auto strip = [](const Engine& e) {
        double s = STEP_S * e.HAZ(-0.5);
        for (int i = -49; i <= 50; ++i) s = s + STEP_S * e.HAZ(i * STEP_S);
        return s;
    };
    const double s = strip(sided(0.23, 0.23, 1, 1, 6.3));
    EXPECT_LT(s, 1.0);
    EXPECT_NEAR(s, 0.51427873293801996, 1e-14);  // worked out by the independent transcriptions
    const double esw = 0.2;
    EXPECT_NEAR(strip(sided(0.23, 0.23, esw / s, esw / s, 6.3)), esw, 1e-15);
    EXPECT_EQ(STEP_S, 0.009999999776482582);
}

}  // namespace
}  // namespace lumbrith
