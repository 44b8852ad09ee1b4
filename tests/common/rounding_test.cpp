// Rounding with halves to the even neighbour: one table, and the same result
// in every rounding mode of the processor.
#include "common/core/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace {

struct RoundCase {
    double value, expected;
};

const RoundCase CASES[] = {{0.0, 0.0},   {0.4, 0.0},       {0.5, 0.0},         {0.6, 1.0},   {1.5, 2.0},
                           {2.5, 2.0},   {3.5, 4.0},       {-0.5, -0.0},       {-1.5, -2.0}, {-2.5, -2.0},
                           {-2.6, -3.0}, {1e9 + 0.5, 1e9}, {12345.49, 12345.0}};

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbourInEveryRoundingMode) {
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const RoundCase& c : CASES)
            EXPECT_EQ(lumbrith::round_half_even(c.value), c.expected) << c.value << " in rounding mode " << mode;
    }
    std::fesetround(FE_TONEAREST);
}

}  // namespace
