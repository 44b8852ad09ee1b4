// The two-sided hazard-rate detection function of the engine (HAZ, its side
// values) and the normal distribution function it uses.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>

#include "engine/hazard_kernel.h"

namespace lumbrith {

// Φ(x) = erfc(−x/√2)/2. In the lower tail erfc falls so steeply that the
// rounding of −x/√2 alone would cost a relative error of about x²·1e-16; there
// the argument is carried in two parts and erfc corrected to first order.
double normal_cdf(double x) {
    constexpr double r_hi = 0.70710678118654757;      // 1/√2 rounded
    constexpr double r_lo = -4.8336466567264567e-17;  // 1/√2 − r_hi
    const double z = -x * r_hi;
    const double e = std::erfc(z);
    if (x > -3.0) return 0.5 * e;
    const double dz = std::fma(-x, r_hi, -z) + (-x) * r_lo;
    constexpr double two_over_sqrt_pi = 1.1283791670955126;
    return 0.5 * (e - two_over_sqrt_pi * std::exp(-z * z) * dz);
}

// ---------------------------------------------------------------------------
// Two-sided hazard-rate detection function
// ---------------------------------------------------------------------------

// HAZ(y) with the side values in force: on the track line the mean of the two
// heights; beyond 1 km on either side only that side's half
// SURF·(1 − exp(−(HAZA/|y|)^HAZB)); within 1 km the two halves blended by
// Φ(y/0.1), the right half's weight. Evaluated by Sides, the one scalar form of
// the detection function, which the batch form hazard_parts follows.
double Engine::HAZ(double y) const { return sides()(y); }

SideShape Sides::shape() const { return SideShape{log_haza_l, log_haza_r, hazb, same}; }

Sides::Sides(double a_l, double a_r, double s_l, double s_r, double b)
    : haza_l(a_l),
      haza_r(a_r),
      surf_l(s_l),
      surf_r(s_r),
      hazb(b),
      log_haza_l(std::log(a_l)),
      log_haza_r(std::log(a_r)),
      same(a_l == a_r && s_l == s_r) {}

// HAZ with (a/|y|)^b taken as exp(b·(ln a − ln|y|)): one logarithm serves both
// halves, and a half of height 0 costs nothing (and is 0 even where the other
// factor would not be a number). With both halves equal the blend, which would
// only round them, is skipped.
double Sides::operator()(double y) const {
    const double ay = std::fabs(y);
    if (ay < 1e-50) return (surf_r + surf_l) / 2;
    const double ly = std::log(ay);
    auto half = [&](double surf, double log_a) {
        return surf == 0 ? 0.0 : surf * (1 - std::exp(-std::exp(hazb * (log_a - ly))));
    };
    if (same) return half(surf_l, log_haza_l);
    if (y < -1.0) return half(surf_l, log_haza_l);
    if (y > 1.0) return half(surf_r, log_haza_r);
    const double gl = half(surf_l, log_haza_l);
    const double gr = half(surf_r, log_haza_r);
    const double w = normal_cdf(y / BLEND_SD_S);
    return (1 - w) * gl + w * gr;
}

}  // namespace lumbrith
