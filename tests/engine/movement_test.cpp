// Speed-class tables and the movement-averaged functions H, H1 and RM.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/engine.h"

namespace lumbrith {
namespace {

double sum(const double* t) { return std::accumulate(t + 1, t + N_CLASSES + 1, 0.0); }

TEST(Movement, UndirectedClassesAreHalfNormalMassesWithoutRenormalising) {
    Engine e;
    e.DSD = 1.0;  // sigma 5 m/s: the 100 classes (to 7.5 m/s) hold 2(Φ(1.5) − 0.5)
    e.CALC_YMOVE();
    EXPECT_EQ(e.DELY, 7.500000356230885e-05);
    const double sigma = 1.0 / 200;
    EXPECT_NEAR(sum(e.YMOVE), 2 * (normal_cdf(100 * e.DELY / sigma) - 0.5), 1e-14);
    for (int i : {1, 37, 100})
        EXPECT_NEAR(e.YMOVE[i], 2 * (normal_cdf(i * e.DELY / sigma) - normal_cdf((i - 1) * e.DELY / sigma)), 1e-15);
    for (int i = 2; i <= N_CLASSES; ++i) EXPECT_LT(e.YMOVE[i], e.YMOVE[i - 1]);
}

TEST(Movement, DirectedTableWithoutSwimmingIsTheUndirectedOneNormalised) {
    Engine e;
    e.DSD = 0.2;
    e.SWIM = 0;
    e.CALC_YMOVE();
    e.CALC_YMOVE1();
    EXPECT_NEAR(sum(e.YMOVE1), 1.0, 1e-15);
    const double total = sum(e.YMOVE);
    for (int i = 1; i <= N_CLASSES; ++i) EXPECT_NEAR(e.YMOVE1[i], e.YMOVE[i] / total, 1e-15) << i;
    // Built afresh: a second call does not accumulate.
    e.CALC_YMOVE1();
    EXPECT_NEAR(sum(e.YMOVE1), 1.0, 1e-15);
}

// With little random movement the directed table has a third of its mass at
// each heading's lateral speed: cos 15°, cos 45° and cos 75° of SWIM.
TEST(Movement, DirectedSwimmingPutsMassAtTheThreeHeadings) {
    Engine e;
    e.DSD = 0.004;  // sigma 2 cm/s
    e.SWIM = 2.0;
    e.CALC_YMOVE1();
    for (double deg : {15.0, 45.0, 75.0}) {
        const double lateral = std::cos(deg * 3.14159 / 180) * 2.0 / 1000;  // km/s
        const int centre = static_cast<int>(lateral / e.DELY) + 1;
        double mass = 0;
        for (int i = centre - 3; i <= centre + 3; ++i) mass += e.YMOVE1[i];
        EXPECT_NEAR(mass, 1.0 / 3, 0.01) << deg;
    }
}

TEST(Movement, AveragedDetectionWithoutTimeIsTheDetectionTimesTheTableMass) {
    Engine e;
    e.DSD = 1.0;
    e.SWIM = 0.4;
    e.CALC_YMOVE();
    e.CALC_YMOVE1();
    e.HAZA_L = e.HAZA_R = 0.23;
    e.SURF_L = e.SURF_R = 0.39;
    e.HAZB = 6.3;
    e.DELT = 0;
    for (double y : {-0.3, 0.0, 0.12, 0.6}) {
        EXPECT_NEAR(e.H(y), e.HAZ(y) * sum(e.YMOVE), 1e-15) << y;
        EXPECT_NEAR(e.H1(y), e.HAZ(y), 1e-15) << y;
    }
    // Movement spreads the animals: on the track line detection drops, far out it rises.
    e.DELT = 300;
    EXPECT_LT(e.H1(0.0), e.HAZ(0.0));
    EXPECT_GT(e.H1(0.45), e.HAZ(0.45));
}

TEST(Movement, DisplacementDensityIsACircularNormal) {
    Engine e;
    e.DSD = 0.2;
    EXPECT_DOUBLE_EQ(e.RM(0, 0), 1 / (6.283180236816406 * 0.04));
    EXPECT_DOUBLE_EQ(e.RM(0.1, -0.2), e.RM(-0.2, 0.1));
    EXPECT_NEAR(e.RM(0.2, 0) / e.RM(0, 0), std::exp(-0.5), 1e-15);
}

}  // namespace
}  // namespace lumbrith
