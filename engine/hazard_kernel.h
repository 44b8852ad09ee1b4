// The two-sided hazard-rate detection function over many points at once.
//
// For given side scales and shape, HAZ(y) is linear in the two heights:
//   HAZ(y) = SURF_L·a(y) + SURF_R·b(y)
// with a(y) = (1 − Φ(y/0.1))·g_L(y) and b(y) = Φ(y/0.1)·g_R(y) within 1 km of
// the track, a = g_L, b = 0 beyond 1 km on the left, a = 0, b = g_R on the
// right, and a = b = 1/2 on the track line (g the unit-height hazard-rate half).
// When both sides share scale and height (`same`), a(y) = g(y) and b(y) = 0.
// Splitting off the heights lets the objective keep these parts while only
// heights and movement weights change between evaluations.
#pragma once

namespace lumbrith {

struct SideShape {
    double log_haza_l = 0, log_haza_r = 0, hazb = 0;
    bool same = false;  // both halves equal: no blend across the track line
};

// a[k], b[k] for y[k], k < n. Vectorised; agrees with HAZ to rounding.
void hazard_parts(const SideShape& s, const double* y, double* a, double* b, int n);

}  // namespace lumbrith
