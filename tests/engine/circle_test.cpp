// The match enumeration of one circle (RECUR and GROUPLIK).
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "tests/engine/moving_engine.h"

namespace lumbrith {
namespace {

// An engine with movement tables and side values in force, and a few sightings.
std::unique_ptr<Engine> circle_engine() {
    auto e = testing::moving_engine(1.1, 0.23, 0.23, 0.39, 0.39);
    // Three leading rows of 8 columns and two trailing rows of 6, copied into the engine's 1-based
    // DL and DT tables.
    double dl[3][8] = {{0.5, 0.12, 0.01, -0.02, 11, 1, 0.8, 0.6},
                       {0.9, -0.25, 0.01, -0.02, 11, 1, 0.6, -0.8},
                       {1.7, 0.05, 0.0, 0.01, 11, 1, -1, 0}};
    double dt[2][6] = {{0.55, 0.10, -0.02, 0.01, 0.8, 0.6}, {1.3, 0.40, -0.02, 0.01, 0.0, 1.0}};
    for (int l = 1; l <= 3; ++l)
        for (int c = 1; c <= 8; ++c) e->DL(l, c) = dl[l - 1][c - 1];
    for (int t = 1; t <= 2; ++t)
        for (int c = 1; c <= 6; ++c) e->DT(t, c) = dt[t - 1][c - 1];
    return e;
}

// The three kinds of factor, written out from their definitions.
double s_of(const Engine& e) { return e.SWIM * e.DELT / 1000; }
double alone_leading(const Engine& e, int l) {
    const double ex = e.DL(l, 3) + e.DL(l, 2) - e.DL(l, 4) + e.DL(l, 8) * s_of(e);
    return e.ENCP * e.HAZ(e.DL(l, 2)) * (1 - e.ALERT * e.H(ex));
}
double alone_trailing(const Engine& e, int t) {
    const double f = e.DT(t, 3) + e.DT(t, 2) - e.DT(t, 4) - e.DT(t, 6) * s_of(e);
    return e.ENCP * e.ALERT * e.HAZ(e.DT(t, 2)) * (1 - e.H(f));
}
// The pair factor offsets the leading sighting by DL columns 7 and 8 times s_of, takes DELAY off
// dx, and weights the RM term by the HAZ of both sightings.
double pair(const Engine& e, int t, int l) {
    const double dx = e.DL(l, 1) - e.DT(t, 1) + e.DL(l, 7) * s_of(e) - e.DELAY;
    const double dy = e.DL(l, 3) + e.DL(l, 2) - e.DT(t, 3) - e.DT(t, 2) + e.DL(l, 8) * s_of(e);
    return e.ENCP * e.ALERT * e.HAZ(e.DL(l, 2)) * e.HAZ(e.DT(t, 2)) * e.RM(dx, dy);
}

// SUMGROUPLIK is reset first, since the enumeration adds each matching into it.
double enumerate(Engine& e, int tfirst, int tlast, int lfirst, int llast) {
    e.SUMGROUPLIK = 0;
    e.RECUR(tfirst, tfirst, tlast, lfirst, llast);
    return e.SUMGROUPLIK;
}

TEST(Circle, WithoutTrailingSightingsIsTheProductOfLeadingOnes) {
    auto e = circle_engine();
    // tfirst = tlast = 0 and llast < lfirst: with no sighting at all the sum is exactly 1.
    EXPECT_EQ(enumerate(*e, 0, 0, 1, 0), 1.0);  // nothing seen at all
    EXPECT_DOUBLE_EQ(enumerate(*e, 0, 0, 1, 2), alone_leading(*e, 1) * alone_leading(*e, 2));
}

TEST(Circle, OnePairSumsTheResightingAndTheTwoAnimalCase) {
    auto e = circle_engine();
    // IT(t, 2) and IT(t, 3) give the candidate leading rows of trailing sighting t, here row 1
    // only, and IT(t, 4) holds the row currently matched.
    e->IT(1, 2) = 1;
    e->IT(1, 3) = 1;
    e->IT(1, 4) = 7;  // packed value: overwritten before it is read
    const double expected = pair(*e, 1, 1) + alone_trailing(*e, 1) * alone_leading(*e, 1);
    EXPECT_NEAR(enumerate(*e, 1, 1, 1, 1), expected, 1e-15 * expected);
    // The enumeration leaves IT(1, 4) at 0, the no-match value.
    EXPECT_EQ(e->IT(1, 4), 0);
}

TEST(Circle, TwoTrailingSightingsCannotBothResightTheSameAnimal) {
    auto e = circle_engine();
    for (int t = 1; t <= 2; ++t) e->IT(t, 2) = e->IT(t, 3) = 1;
    // Three matchings: trailing 1 takes row 1, trailing 2 takes row 1, or neither does, in which
    // case leading row 1 is alone too.
    const double expected = pair(*e, 1, 1) * alone_trailing(*e, 2) + alone_trailing(*e, 1) * pair(*e, 2, 1) +
                            alone_trailing(*e, 1) * alone_trailing(*e, 2) * alone_leading(*e, 1);
    EXPECT_NEAR(enumerate(*e, 1, 2, 1, 1), expected, 1e-15 * expected);
    // With both trailing sightings on leading row 1, GROUPLIK must give 0.
    e->IT(1, 4) = e->IT(2, 4) = 1;
    EXPECT_EQ(e->GROUPLIK(1, 2, 1, 1), 0.0);
}

TEST(Circle, EmptyCandidateRangeLeavesOnlyTheUnmatchedChoice) {
    auto e = circle_engine();
    // The range 3..2 is empty, so the only choice is no match.
    e->IT(1, 2) = 3;
    e->IT(1, 3) = 2;
    const double expected = alone_trailing(*e, 1) * alone_leading(*e, 1) * alone_leading(*e, 2);
    EXPECT_NEAR(enumerate(*e, 1, 1, 1, 2), expected, 1e-15 * expected);
}

TEST(Circle, EveryMatchingOfTwoByThreeIsCounted) {
    auto e = circle_engine();
    for (int t = 1; t <= 2; ++t) {
        e->IT(t, 2) = 1;
        e->IT(t, 3) = 3;
    }
    // Each of the two trailing sightings picks a row 1..3 or none (0), which gives 16 pairs;
    // dropping the 3 where both take the same row leaves 13 matchings.
    double expected = 0;
    for (int a = 0; a <= 3; ++a)
        for (int b = 0; b <= 3; ++b) {
            if (a > 0 && a == b) continue;
            double v = (a ? pair(*e, 1, a) : alone_trailing(*e, 1)) * (b ? pair(*e, 2, b) : alone_trailing(*e, 2));
            for (int l = 1; l <= 3; ++l)
                if (l != a && l != b) v *= alone_leading(*e, l);
            expected += v;
        }
    EXPECT_NEAR(enumerate(*e, 1, 2, 1, 3), expected, 1e-14 * expected);
}

}  // namespace
}  // namespace lumbrith
