// Goodness of fit of the detection function: the statistics on hand-worked
// samples, the p-values against published table values, the pooling of the
// χ² table by hand, and the fitted example survey's u_i against an
// independent integration (composite Simpson on a fine grid of a plain
// transcription of the detection function).
#include "analysis/core/gof.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/core/analysis.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/estimation.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {
namespace {

// HAZA 5 km with shape 10 makes HAZ exactly its height over the whole strip
// ((5/0.5)^10 = 1e10): the fitted distribution is uniform on [-0.5, 0.5] km.
constexpr DetectionValues FLAT = {1.0, 1.0, 5.0, 10.0, 1.0};

TEST(GoodnessOfFit, UniformCaseGivesTheHandWorkedStatistics) {
    // u = y + 0.5 = 0.1, 0.4, 0.7. W² = 1/36 + (0.1 - 1/6)² + (0.4 - 1/2)² +
    // (0.7 - 5/6)² = 1/36 + 1/225 + 1/100 + 4/225 = 0.06. D+ = max(1/3 - 0.1,
    // 2/3 - 0.4, 1 - 0.7) = 0.3, D- = max(0.1, 0.4 - 1/3, 0.7 - 2/3) = 0.1.
    const std::vector<GofSighting> s = {{-0.4, 1, 1, false}, {0.2, 1, 1, true}, {-0.1, 2, 2, false}};
    const GoodnessOfFit g = goodness_of_fit(s, FLAT, 0);
    ASSERT_TRUE(g.valid) << g.message;
    ASSERT_EQ(g.u.size(), 3u);
    EXPECT_NEAR(g.u[0], 0.1, 1e-12);
    EXPECT_NEAR(g.u[1], 0.7, 1e-12);
    EXPECT_NEAR(g.u[2], 0.4, 1e-12);
    EXPECT_NEAR(*g.edf.cvm_w2, 0.06, 1e-12);
    EXPECT_NEAR(*g.edf.ks_d, 0.3, 1e-12);
    // The Q-Q points: sorted u against (i - 0.5)/n.
    ASSERT_EQ(g.qq.size(), 3u);
    EXPECT_NEAR(g.qq[1].fitted, 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(g.qq[1].empirical, 0.5);
}

// The quadrature on integrals known in closed form, including a square-root
// end point and a narrow peak that a fixed grid of 0.01 would miss.
TEST(GoodnessOfFit, AdaptiveQuadratureMeetsItsTolerance) {
    const struct {
        std::function<double(double)> g;
        double a, b, exact;
    } cases[] = {
        {[](double x) { return std::exp(x); }, 0, 1, std::exp(1.0) - 1},
        {[](double x) { return std::sqrt(x); }, 0, 1, 2.0 / 3},
        {[](double x) { return 1 / (1 + 1e6 * x * x); }, -1, 1, 2e-3 * std::atan(1e3)},
        {[](double x) { return std::cos(x); }, 0.3, 0.3, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(integrate(c.g, c.a, c.b, 1e-12), c.exact, 2e-12) << c.exact;
}

TEST(GoodnessOfFit, EdfStatisticsOfUnsortedValues) {
    const EdfTests t = edf_tests({0.7, 0.1, 0.4});
    EXPECT_NEAR(*t.cvm_w2, 0.06, 1e-15);
    EXPECT_NEAR(*t.ks_d, 0.3, 1e-15);
    // A single value u: W² = 1/12 + (u - 1/2)², D = max(1 - u, u).
    const EdfTests one = edf_tests({0.9});
    EXPECT_NEAR(*one.cvm_w2, 1.0 / 12 + 0.16, 1e-15);
    EXPECT_NEAR(*one.ks_d, 0.9, 1e-15);
    const EdfTests none = edf_tests({});
    EXPECT_FALSE(none.cvm_w2.has_value());
    EXPECT_FALSE(none.ks_p.has_value());
}

// Upper percentage points of the asymptotic distributions: Kolmogorov's limit
// of √n·D and the Cramér–von Mises W² (Anderson and Darling 1952, table 1).
TEST(GoodnessOfFit, PValuesMatchTableValues) {
    const struct {
        double x, p;
    } kolmogorov[] = {{0.8276, 0.50}, {1.2238, 0.10}, {1.3581, 0.05}, {1.4802, 0.025}, {1.6276, 0.01}};
    for (const auto& c : kolmogorov) EXPECT_NEAR(kolmogorov_p(c.x), c.p, 1e-4) << "K at " << c.x;
    const struct {
        double w2, p;
    } cramer[] = {{0.11888, 0.50},  {0.34730, 0.10}, {0.46136, 0.05},
                  {0.58061, 0.025}, {0.74346, 0.01}, {1.16786, 0.001}};
    for (const auto& c : cramer) EXPECT_NEAR(cramer_von_mises_p(c.w2), c.p, 2e-5 + 1e-3 * c.p) << "W2 " << c.w2;
    EXPECT_DOUBLE_EQ(kolmogorov_p(0), 1.0);
    EXPECT_DOUBLE_EQ(cramer_von_mises_p(0.001), 1.0);
    EXPECT_LT(cramer_von_mises_p(5.0), 1e-10);
    // Far in the tail the complement of the series holds no digit: 0, not noise.
    EXPECT_EQ(cramer_von_mises_p(17.0), 0.0);
    EXPECT_LT(kolmogorov_p(4.0), 1e-12);
}

TEST(GoodnessOfFit, ChiSquareTailMatchesTableValuesOnBothSidesOfItsSwitch) {
    const struct {
        double x, df, p;
    } cases[] = {{3.841459, 1, 0.05},   {5.991465, 2, 0.05},  {18.307038, 10, 0.05},
                 {23.209251, 10, 0.01}, {3.940299, 10, 0.95}, {0.454936, 1, 0.5}};
    for (const auto& c : cases) EXPECT_NEAR(chi_square_p(c.x, c.df), c.p, 2e-7) << c.x << " df " << c.df;
    // Two degrees of freedom: P(X > x) = exp(-x/2) exactly.
    for (const double x : {0.1, 2.0, 7.5, 40.0}) EXPECT_NEAR(chi_square_p(x, 2), std::exp(-x / 2), 1e-14) << x;
}

TEST(GoodnessOfFit, ChiSquarePoolsFromTheTrackOutwards) {
    // Expected 1+2+6 = 9 closes the first bin, 8 the second, 3+10 = 13 the
    // third; the remaining 2 joins it: 15. Observed alike: 8, 10, 15.
    // χ² = (8-9)²/9 + (10-8)²/8 + 0 = 1/9 + 1/2.
    const std::vector<double> edges = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> observed = {0, 3, 5, 10, 2, 12, 1}, expected = {1, 2, 6, 8, 3, 10, 2};
    const ChiSquareTable t = chi_square_table(edges, observed, expected, 0);
    ASSERT_EQ(t.bins.size(), 3u);
    const double lower[] = {0, 3, 4}, upper[] = {3, 4, 7}, o[] = {8, 10, 15}, e[] = {9, 8, 15};
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(t.bins[j].lower, lower[j]);
        EXPECT_EQ(t.bins[j].upper, upper[j]);
        EXPECT_EQ(t.bins[j].observed, o[j]);
        EXPECT_EQ(t.bins[j].expected, e[j]);
    }
    const double chi = 1.0 / 9 + 0.5;
    EXPECT_NEAR(t.statistic, chi, 1e-15);
    EXPECT_EQ(t.df, 2);
    ASSERT_TRUE(t.p.has_value());
    EXPECT_NEAR(*t.p, std::exp(-chi / 2), 1e-14);
    // One estimated shape parameter: df 1, P(χ²_1 > x) = erfc(√(x/2)).
    const ChiSquareTable one = chi_square_table(edges, observed, expected, 1);
    EXPECT_EQ(one.df, 1);
    EXPECT_NEAR(*one.p, std::erfc(std::sqrt(chi / 2)), 1e-13);
}

TEST(GoodnessOfFit, EverythingPooledIntoOneBinSaysThereIsNoTest) {
    const ChiSquareTable t = chi_square_table({0, 1, 2, 3}, {1, 0, 2}, {1, 1, 1}, 0);
    ASSERT_EQ(t.bins.size(), 1u);
    EXPECT_EQ(t.bins[0].lower, 0);
    EXPECT_EQ(t.bins[0].upper, 3);
    EXPECT_EQ(t.bins[0].observed, 3);
    EXPECT_EQ(t.df, 0);
    EXPECT_FALSE(t.p.has_value());
    EXPECT_NE(t.note.find("df = 0"), std::string::npos) << t.note;
    const ChiSquareTable held = chi_square_table({0, 1, 2, 3}, {1, 0, 2}, {1, 1, 1}, 3);
    EXPECT_EQ(held.df, -3);
    EXPECT_NE(held.note.find("df = -3"), std::string::npos) << held.note;
}

TEST(GoodnessOfFit, NoSightingsAndOneSightingGiveAPlainAnswer) {
    const GoodnessOfFit none = goodness_of_fit({}, FLAT, 0);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.n, 0);
    EXPECT_NE(gof_text(none).find("no goodness of fit: no leading-pass or single sightings"), std::string::npos)
        << gof_text(none);
    QJsonParseError error;
    const QJsonObject j = QJsonDocument::fromJson(QByteArray::fromStdString(gof_json(none)), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << gof_json(none);
    EXPECT_EQ(j.value(QStringLiteral("n")).toInt(-1), 0);
    EXPECT_TRUE(j.value(QStringLiteral("cvm_w2")).isNull());
    EXPECT_TRUE(j.value(QStringLiteral("chisq")).isNull());

    const GoodnessOfFit one = goodness_of_fit({{0.25, 1, 1, false}}, FLAT, 0);
    ASSERT_TRUE(one.valid);
    EXPECT_NEAR(*one.edf.cvm_w2, 1.0 / 12 + 0.25 * 0.25, 1e-12);
    EXPECT_NEAR(*one.edf.ks_d, 0.75, 1e-12);
    EXPECT_EQ(one.chisq.bins.size(), 1u);
    EXPECT_EQ(one.chisq.df, 0);
    EXPECT_FALSE(one.chisq.p.has_value());
    EXPECT_NE(gof_text(one).find("no chi-square test"), std::string::npos) << gof_text(one);
    const QJsonObject k = QJsonDocument::fromJson(QByteArray::fromStdString(gof_json(one)), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << gof_json(one);
    const QJsonObject chisq = k.value(QStringLiteral("chisq")).toObject();
    EXPECT_TRUE(chisq.value(QStringLiteral("p")).isNull());
    EXPECT_EQ(chisq.value(QStringLiteral("df")).toInt(-9), 0);
    EXPECT_EQ(chisq.value(QStringLiteral("bins")).toArray().size(), 1);
}

TEST(GoodnessOfFit, SidesFollowTheConditionDigits) {
    const DetectionValues fit = {0.2, 0.1, 0.23, 6.3, 0.8};
    // Right side not surveyed: nearly nothing is expected beyond the blend of
    // the two halves across the track line; mirrored codes mirror F.
    const StripDistribution left_only(fit, 1, 3, false), right_only(fit, 3, 1, false);
    EXPECT_GT(left_only.cdf(0.4), 1 - 1e-6);
    for (const double y : {-0.37, -0.12, 0.0, 0.05, 0.21})
        EXPECT_NEAR(left_only.cdf(y), 1 - right_only.cdf(-y), 1e-10) << y;
    EXPECT_EQ(left_only.right_height(), 0);
    // Both sides alike: symmetric, F(0) = 1/2.
    EXPECT_NEAR(StripDistribution(fit, 2, 2, false).cdf(0), 0.5, 1e-10);
    // Good left, moderate right: more of the distribution lies on the left.
    EXPECT_GT(StripDistribution(fit, 1, 2, false).cdf(0), 0.5);
}

TEST(GoodnessOfFit, HeightsAreCutBackOnlyForLeadingPassSightings) {
    // ESW 0.8 km over a strip sum of about 0.5 gives a good height above 1.
    const DetectionValues fit = {0.8, 0.1, 0.23, 6.3, 0.8};
    const StripDistribution leading(fit, 1, 2, true), single(fit, 1, 2, false);
    EXPECT_EQ(leading.left_height(), 1.0);
    EXPECT_GT(single.left_height(), 1.0);
    EXPECT_EQ(leading.right_height(), single.right_height());
    EXPECT_LT(leading.cdf(0), single.cdf(0));
}

// ---------------------------------------------------------------------------
// The fitted example survey against an independent integration
// ---------------------------------------------------------------------------

// HAZ transcribed from the model's description, for the oracle.
double oracle_haz(double y, double al, double ar, double sl, double sr, double b) {
    if (std::fabs(y) < 1e-50) return (sl + sr) / 2;
    const double gl = sl * (1 - std::exp(-std::pow(al / std::fabs(y), b)));
    const double gr = sr * (1 - std::exp(-std::pow(ar / std::fabs(y), b)));
    const double w = 0.5 * std::erfc(-y / (static_cast<double>(0.1f) * std::sqrt(2.0)));
    return (1 - w) * gl + w * gr;
}

// Composite Simpson over [a, b] with `n` (even) intervals.
template <class F>
double simpson(const F& f, double a, double b, int n) {
    const double h = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * f(a + i * h);
    return sum * h / 3;
}

// The oracle's u of a sighting: the side rule, the model's 0.01 km strip sums
// for the heights, and Simpson on 20000 intervals for the integrals.
double oracle_u(const GofSighting& s, const DetectionValues& fit) {
    const double step = static_cast<double>(0.01f);
    const auto strip_sum = [&](double a) {
        double sum = step * oracle_haz(-0.5, a, a, 1, 1, fit.hazb);
        for (int i = -49; i <= 50; ++i) sum += step * oracle_haz(i * step, a, a, 1, 1, fit.hazb);
        return sum;
    };
    const double ag = fit.haza, am = fit.haza * fit.haza_redu;
    double hg = fit.esw / strip_sum(ag), hm = fit.eswmod / strip_sum(am);
    if (s.leading) hg = std::min(hg, 1.0), hm = std::min(hm, 1.0);
    const double al = s.left == 1 ? ag : am, ar = s.right == 1 ? ag : am;
    const double sl = s.left == 1 ? hg : s.left == 2 ? hm : 0, sr = s.right == 1 ? hg : s.right == 2 ? hm : 0;
    const auto f = [&](double y) { return oracle_haz(y, al, ar, sl, sr, fit.hazb); };
    return simpson(f, -0.5, s.y, 20000) / simpson(f, -0.5, 0.5, 40000);
}

TEST(GoodnessOfFit, FittedExampleSurveyAgreesWithADirectIntegration) {
    SurveyUnits units;
    std::string error;
    ASSERT_TRUE(read_survey_units(EXAMPLES_DIR "/porpoise", units, &error)) << error;
    auto state = std::make_unique<WindowState>();
    ASSERT_TRUE(build_tables(units, state->tables, &error)) << error;
    state->true_ESW = 0.2, state->true_ESWmod = 0.1, state->true_haza = 0.23, state->true_hazb = 6.3;
    state->true_dsd = 0.2, state->true_swim = 0.4, state->true_delay = 0.05, state->true_alert = 1.1;
    state->true_haza_redu = 0.8, state->encounter_rate = 0.5;
    auto packing = std::make_unique<Packing>();
    ASSERT_TRUE(packing->pack(*state, 0, &error)) << error;
    packing->set_free_parameters(default_free_parameters());
    Fit result;
    ASSERT_TRUE(fit_on_own_engine(*packing, result, &error)) << error;
    ASSERT_EQ(result.ifail, 0);
    const DetectionValues fit = DetectionValues::of(packing->values());

    int beyond = -1;
    const std::vector<GofSighting> sightings = strip_sightings(state->tables, &beyond);
    EXPECT_EQ(static_cast<int>(sightings.size()) + beyond, state->tables.NL);
    const bool mixed =
        std::any_of(sightings.begin(), sightings.end(), [](const GofSighting& s) { return s.left != s.right; });
    EXPECT_TRUE(mixed) << "the example has legs with sides in different conditions";
    const GoodnessOfFit g = goodness_of_fit(sightings, fit, 0, beyond);
    ASSERT_TRUE(g.valid) << g.message;
    ASSERT_EQ(g.n, static_cast<int>(sightings.size()));

    std::vector<double> u;
    for (std::size_t i = 0; i < sightings.size(); ++i) {
        u.push_back(oracle_u(sightings[i], fit));
        EXPECT_NEAR(g.u[i], u.back(), 1e-8) << "sighting " << i << " at " << sightings[i].y;
    }
    std::sort(u.begin(), u.end());
    const double n = static_cast<double>(u.size());
    double w2 = 1 / (12 * n), d = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        w2 += std::pow(u[i] - (2.0 * i + 1) / (2 * n), 2);
        d = std::max({d, (i + 1) / n - u[i], u[i] - i / n});
    }
    EXPECT_NEAR(*g.edf.cvm_w2, w2, 1e-6);
    EXPECT_NEAR(*g.edf.ks_d, d, 1e-6);

    // The expected counts of the χ² table share out every sighting; the
    // histogram holds every sighting whose own side was surveyed.
    double expected = 0, observed = 0;
    for (const ChiSquareBin& b : g.chisq.bins) {
        expected += b.expected, observed += b.observed;
        EXPECT_GE(b.expected, 5.0);
    }
    EXPECT_NEAR(expected, n, 1e-8);
    EXPECT_EQ(observed, n);
    EXPECT_EQ(g.chisq.bins.front().lower, 0);
    EXPECT_EQ(g.chisq.bins.back().upper, 0.5);
    int counted = 0;
    for (std::size_t j = 0; j < g.histogram.good.size(); ++j) counted += g.histogram.good[j] + g.histogram.moderate[j];
    EXPECT_EQ(counted, g.n);
    // The curves are expected sightings per 0.05 km bin: summed over the 200
    // half-bin steps of the curve points (trapezium), they give back about n.
    double area = 0;
    for (std::size_t i = 1; i < g.histogram.curve_x.size(); ++i) {
        const double dx = g.histogram.curve_x[i] - g.histogram.curve_x[i - 1];
        const auto at = [&](std::size_t k) { return g.histogram.curve_good[k] + g.histogram.curve_moderate[k]; };
        area += (at(i) + at(i - 1)) / 2 * dx / 0.05;
    }
    EXPECT_NEAR(area, n, 0.02 * n);
}

}  // namespace
}  // namespace lumbrith::analysis
