// The batch detection function hazard_parts (built with -ffast-math, vector
// exp, log and erfc) against the engine's scalar HAZ at random points over the
// parameter ranges of the model: each part alone, with the side values of every
// condition pairing, within the tolerance its header gives.
#include "engine/hazard_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/parameters.h"

namespace {

using namespace lumbrith;

// Random perpendicular distances, km: most across the 3 km either side of the
// track that moved positions reach, a share within the blend of the two sides
// near the track, a share very close to the track line, and the places where
// the function changes form (the track line, 1 km either side).
std::vector<double> distances(std::mt19937_64& rng, int n) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> y(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        double v = -3 + 6 * unit(rng);
        if (k % 4 == 1) v = 0.4 * (2 * unit(rng) - 1);
        if (k % 8 == 3) v = std::ldexp(2 * unit(rng) - 1, -static_cast<int>(60 * unit(rng)));
        y[static_cast<std::size_t>(k)] = v;
    }
    const double edges[] = {0.0, -0.0, 1.0, -1.0, std::nextafter(1.0, 2.0), std::nextafter(-1.0, -2.0), 1e-51, -1e-51};
    for (std::size_t k = 0; k < std::size(edges); ++k) y[k * 7] = edges[k];
    return y;
}

// The scales and shape of one side pairing, drawn inside the bounds of HAZA,
// HAZB and HAZA_REDU: each side good (HAZA) or moderate (HAZA_REDU·HAZA).
struct Shape {
    double scale_l, scale_r, hazb;
};
Shape draw_shape(std::mt19937_64& rng, bool alike) {
    auto within = [&](int k) {
        const ModelParameter& p = model_parameter(k);
        return std::uniform_real_distribution<double>(p.lower, p.upper)(rng);
    };
    const double haza = within(5), hazb = within(6), redu = within(11);
    std::bernoulli_distribution good(0.5);
    const double l = good(rng) ? haza : redu * haza;
    double r = good(rng) ? haza : redu * haza;
    if (alike) {
        r = l;
    } else if (r == l) {
        r = l == haza ? redu * haza : haza;
    }
    return {l, r, hazb};
}

class HazardKernel : public ::testing::Test {
protected:
    // HAZ with the side scales and shape of `s` and the given heights.
    double haz(const Shape& s, double surf_l, double surf_r, double y) {
        engine_.HAZA_L = s.scale_l;
        engine_.HAZA_R = s.scale_r;
        engine_.HAZB = s.hazb;
        engine_.SURF_L = surf_l;
        engine_.SURF_R = surf_r;
        return engine_.HAZ(y);
    }

    Engine engine_;
};

// Two sides with their own scales: a is HAZ with the left height 1 and the
// right 0, b the other way round. A side's scale read for the other's, the
// blend turned round, the blend's width widened from another precision or a
// far side left in shows far above the tolerance.
TEST_F(HazardKernel, BlendedPartsAgreeWithHazOnEachSide) {
    std::mt19937_64 rng(20240611);
    constexpr int N = 1031;  // not a multiple of any vector width
    double worst = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const Shape s = draw_shape(rng, false);
        const std::vector<double> y = distances(rng, N);
        std::vector<double> a(N), b(N);
        hazard_parts(SideShape{std::log(s.scale_l), std::log(s.scale_r), s.hazb, false}, y.data(), a.data(), b.data(),
                     N);
        for (int k = 0; k < N; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const double ha = haz(s, 1, 0, y[i]), hb = haz(s, 0, 1, y[i]);
            worst = std::max({worst, std::fabs(a[i] - ha), std::fabs(b[i] - hb)});
            ASSERT_NEAR(a[i], ha, HAZARD_PARTS_TOLERANCE)
                << "y " << y[i] << " scales " << s.scale_l << " " << s.scale_r << " shape " << s.hazb;
            ASSERT_NEAR(b[i], hb, HAZARD_PARTS_TOLERANCE)
                << "y " << y[i] << " scales " << s.scale_l << " " << s.scale_r << " shape " << s.hazb;
            // The exact values where the function changes form.
            if (std::fabs(y[i]) < 1e-50) {
                ASSERT_EQ(a[i], 0.5);
                ASSERT_EQ(b[i], 0.5);
            } else if (y[i] < -1.0) {
                ASSERT_EQ(b[i], 0.0) << y[i];
            } else if (y[i] > 1.0) {
                ASSERT_EQ(a[i], 0.0) << y[i];
            }
        }
    }
    RecordProperty("worst_difference", std::to_string(worst));
}

// Both sides alike (the same condition on both, or the same scale and height):
// a is the whole function with height 1, b is 0.
TEST_F(HazardKernel, AlikePartsAgreeWithHazAcrossTheTrack) {
    std::mt19937_64 rng(77);
    constexpr int N = 517;
    for (int trial = 0; trial < 400; ++trial) {
        const Shape s = draw_shape(rng, true);
        const std::vector<double> y = distances(rng, N);
        std::vector<double> a(N), b(N, -1.0);
        hazard_parts(SideShape{std::log(s.scale_l), std::log(s.scale_r), s.hazb, true}, y.data(), a.data(), b.data(),
                     N);
        for (int k = 0; k < N; ++k) {
            const auto i = static_cast<std::size_t>(k);
            ASSERT_NEAR(a[i], haz(s, 1, 1, y[i]), HAZARD_PARTS_TOLERANCE)
                << "y " << y[i] << " scale " << s.scale_l << " shape " << s.hazb;
            ASSERT_EQ(b[i], 0.0) << y[i];
        }
    }
}

// The parts with the heights of a survey's sides give HAZ with those heights,
// including a side not surveyed (height 0) and heights above 1 (strip widths
// wider than the hazard-rate curve's own), as the objective combines them; with
// heights up to 2 the parts' differences add up to 4 times the tolerance.
TEST_F(HazardKernel, PartsWithHeightsGiveHaz) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> height(0.0, 2.0);
    constexpr int N = 257;
    for (int trial = 0; trial < 200; ++trial) {
        const Shape s = draw_shape(rng, false);
        const double surf_l = trial % 5 == 0 ? 0.0 : height(rng), surf_r = trial % 7 == 0 ? 0.0 : height(rng);
        const Sides sides(s.scale_l, s.scale_r, surf_l, surf_r, s.hazb);
        const std::vector<double> y = distances(rng, N);
        std::vector<double> a(N), b(N);
        hazard_parts(sides.shape(), y.data(), a.data(), b.data(), N);
        for (int k = 0; k < N; ++k) {
            const auto i = static_cast<std::size_t>(k);
            ASSERT_NEAR(surf_l * a[i] + surf_r * b[i], haz(s, surf_l, surf_r, y[i]), 4 * HAZARD_PARTS_TOLERANCE)
                << "y " << y[i] << " heights " << surf_l << " " << surf_r;
        }
    }
}

// Every count of points, including those that leave a remainder after the
// vector loop, fills exactly its n places and not one more.
TEST_F(HazardKernel, WritesExactlyTheNPlacesItIsGiven) {
    std::mt19937_64 rng(11);
    const Shape s = draw_shape(rng, false);
    const std::vector<double> y = distances(rng, 64);
    constexpr double UNTOUCHED = -7.0;
    for (bool same : {false, true}) {
        const SideShape shape{std::log(s.scale_l), std::log(s.scale_r), s.hazb, same};
        for (int n = 0; n <= 40; ++n) {
            std::vector<double> a(64, UNTOUCHED), b(64, UNTOUCHED);
            hazard_parts(shape, y.data(), a.data(), b.data(), n);
            for (int k = 0; k < 64; ++k) {
                const auto i = static_cast<std::size_t>(k);
                if (k < n) {
                    EXPECT_GE(a[i], 0.0) << n << " " << k;
                    EXPECT_LE(a[i], 1.0) << n << " " << k;
                    EXPECT_GE(b[i], 0.0) << n << " " << k;
                    EXPECT_LE(b[i], 1.0) << n << " " << k;
                } else {
                    EXPECT_EQ(a[i], UNTOUCHED) << "n " << n << " place " << k;
                    EXPECT_EQ(b[i], UNTOUCHED) << "n " << n << " place " << k;
                }
            }
        }
    }
}

}  // namespace
