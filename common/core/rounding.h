// Rounding to a whole number with halves to the even neighbour, as the 16-bit
// conversions of the survey programs round (2.5 -> 2, 3.5 -> 4, -2.5 -> -2),
// whatever rounding mode the processor is in.
#pragma once

#include <cmath>

namespace lumbrith {

inline double round_half_even(double v) {
    if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
    return std::round(v);
}

}  // namespace lumbrith
