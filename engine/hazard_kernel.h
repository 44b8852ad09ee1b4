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

// How closely hazard_parts agrees with HAZ: each part lies in [0, 1] and is
// within this absolute difference of HAZ with heights 1 and 0 (a) or 0 and 1 (b)
// (both 1 when `same`), for scales 0.05 to 1 km, shapes 3 to 10 and |y| up to
// 3 km; the worst measured is 2e-15. The vector exp, log and erfc differ from
// the scalar ones in the last bits, and where 1 − exp(−t) cancels (values near
// 1e-6) that is a relative difference of up to about 2e-10. The exact values
// of the description above hold exactly: 1/2 on the track line, b = 0 beyond
// 1 km on the left and with `same`, a = 0 beyond 1 km on the right.
inline constexpr double HAZARD_PARTS_TOLERANCE = 1e-14;

// a[k], b[k] for y[k], k < n; nothing past a[n - 1], b[n - 1] is written.
// Vectorised; agrees with HAZ within HAZARD_PARTS_TOLERANCE.
void hazard_parts(const SideShape& s, const double* y, double* a, double* b, int n);

}  // namespace lumbrith
