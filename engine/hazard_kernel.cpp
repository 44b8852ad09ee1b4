// Built with -ffast-math so that the compiler can call the vector forms of
// exp, log and erfc; one clone per instruction set, chosen when loaded. Only
// element-wise work happens here (no sums whose order could change), and no
// infinity is produced: the exponent is capped before exp.
#include "engine/hazard_kernel.h"

#include <cmath>

namespace lumbrith {

namespace {

constexpr double BLEND_SD = static_cast<double>(0.1f);
constexpr double EXPONENT_CAP = 700.0;  // exp(700) is finite; exp(−exp(700)) is 0

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(LUMBRITH_NO_CLONES)
#define LUMBRITH_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define LUMBRITH_CLONES
#endif

LUMBRITH_CLONES
void same_sides(double log_a, double b, const double* __restrict y, double* __restrict a, double* __restrict bb,
                int n) {
#pragma omp simd
    for (int k = 0; k < n; ++k) {
        const double ay = std::fmax(std::fabs(y[k]), 1e-300);
        const double t = std::exp(std::fmin(b * (log_a - std::log(ay)), EXPONENT_CAP));
        a[k] = 1 - std::exp(-t);
        bb[k] = 0;
    }
}

LUMBRITH_CLONES
void blended_sides(double log_al, double log_ar, double b, const double* __restrict y, double* __restrict a,
                   double* __restrict bb, int n) {
    const double to_erfc = -1.0 / (BLEND_SD * 1.4142135623730951);
#pragma omp simd
    for (int k = 0; k < n; ++k) {
        const double v = y[k];
        const double ay = std::fmax(std::fabs(v), 1e-300);
        const double ly = std::log(ay);
        const double gl = 1 - std::exp(-std::exp(std::fmin(b * (log_al - ly), EXPONENT_CAP)));
        const double gr = 1 - std::exp(-std::exp(std::fmin(b * (log_ar - ly), EXPONENT_CAP)));
        const double w = 0.5 * std::erfc(v * to_erfc);
        double ak = (1 - w) * gl, bk = w * gr;
        ak = v < -1.0 ? gl : ak;
        bk = v < -1.0 ? 0.0 : bk;
        ak = v > 1.0 ? 0.0 : ak;
        bk = v > 1.0 ? gr : bk;
        const bool on_track = std::fabs(v) < 1e-50;
        a[k] = on_track ? 0.5 : ak;
        bb[k] = on_track ? 0.5 : bk;
    }
}

}  // namespace

void hazard_parts(const SideShape& s, const double* y, double* a, double* b, int n) {
    if (s.same)
        same_sides(s.log_haza_l, s.hazb, y, a, b, n);
    else
        blended_sides(s.log_haza_l, s.log_haza_r, s.hazb, y, a, b, n);
}

}  // namespace lumbrith
