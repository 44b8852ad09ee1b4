// The analysis window's detection function detect_prob (its simulation and its
// detection plot) against the engine's scalar form of the same function, Sides
// with both sides alike, over the strip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/core/detection.h"
#include "engine/engine.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {
namespace {

// How closely detect_prob follows the engine, as a difference in detection
// probability (the scale times the unit-height function; scales at most 1).
// The two differ only in rounding:
//  - the engine raises a/|x| to the power b as exp(b·(ln a − ln|x|)), detect_prob
//    by pow. Over the strip and the bounds (|ln| ≤ 10, b ≤ 10) the rounding of
//    the two logarithms and their difference is at most about 2e-15 absolute,
//    b times that in the exponent: the power t is off by at most 2e-14 relative,
//    and 1 − e^(−t) by t·e^(−t) ≤ 0.37 times that, 7.4e-15;
//  - each forms 1 − e^(−t) and the product with the scale with its own
//    rounding, half an ulp of 1 each.
// The worst measured over the cases below is 1.1e-15; a fault in the shape, the
// scale or the cut shows as 1e-3 and more.
constexpr double DETECT_PROB_TOLERANCE = 1e-14;

// The scale (height), the hazard scale a and shape b of one condition: the
// defaults (good and moderate), and the corners of the bounds of HAZA·HAZA_REDU
// and HAZB.
struct Case {
    double scale, a, b;
};
std::vector<Case> cases() {
    const ModelParameter &haza = model_parameter(Parameter::HAZA), &hazb = model_parameter(Parameter::HAZB),
                         &redu = model_parameter(Parameter::HAZA_REDU);
    return {{1.0, haza.start, hazb.start},
            {0.62, haza.start * redu.start, hazb.start},
            {0.35, haza.lower * redu.lower, hazb.lower},
            {1.0, haza.lower * redu.lower, hazb.upper},
            {0.8, haza.upper * redu.upper, hazb.lower},
            {0.5, haza.upper * redu.upper, hazb.upper}};
}

TEST(DetectProb, FollowsTheEnginesDetectionFunctionOverTheStrip) {
    for (const Case& c : cases()) {
        const Sides engine(c.a, c.a, c.scale, c.scale, c.b);
        double worst = 0;
        for (int k = -5000; k <= 5000; ++k) {
            const double x = k / 10000.0;
            const double mine = detect_prob(x, c.scale, c.a, c.b), its = engine(x);
            worst = std::max(worst, std::fabs(mine - its));
            ASSERT_NEAR(mine, its, DETECT_PROB_TOLERANCE) << "x " << x << " a " << c.a << " b " << c.b;
        }
        RecordProperty("worst_difference_a" + std::to_string(c.a) + "_b" + std::to_string(c.b), std::to_string(worst));
    }
}

// Within 1 m of the track detect_prob gives the scale itself, while the engine
// evaluates the function down to 1e-50 km. Within the bounds (a ≥ 0.05 km,
// b ≥ 3) the function is 1 to the last bit there, (a/|x|)^b ≥ 125000, so the
// cut changes nothing; with a hazard scale far below the bounds it would.
TEST(DetectProb, CutOnTheTrackChangesNothingWithinTheBounds) {
    for (const Case& c : cases())
        for (double x : {0.0, 1e-9, -1e-6, 0.000999, -0.000999, 0.001, -0.001}) {
            EXPECT_EQ(detect_prob(x, c.scale, c.a, c.b), c.scale) << x;
            EXPECT_EQ(Sides(c.a, c.a, c.scale, c.scale, c.b)(x), c.scale) << x;
        }
    const double a = 0.0005, b = 3;  // a tenth of HAZA's lower bound times HAZA_REDU's
    EXPECT_EQ(detect_prob(0.0009, 1, a, b), 1.0);
    EXPECT_NEAR(Sides(a, a, 1, 1, b)(0.0009), 1 - std::exp(-std::pow(a / 0.0009, b)), 1e-15);
    EXPECT_LT(Sides(a, a, 1, 1, b)(0.0009), 0.2);
}

}  // namespace
}  // namespace lumbrith::analysis
