// Goodness of fit of the fitted detection function to the perpendicular
// distances of the leading-pass and single sightings within the strip
// (|y| <= 0.5 km).
//
// A sighting's signed distance y (km, negative on the left) has, under the
// fit, the density f(y) = HAZ(y) / ∫ HAZ over [-0.5, 0.5] km, HAZ being the
// engine's two-sided hazard-rate function with the side values of the
// sighting's leg: a good side has scale HAZA and height ESW/HZGOOD, a moderate
// side scale HAZA_REDU·HAZA and height ESWMOD/HZMOD, a side not surveyed
// height 0. HZGOOD and HZMOD are the model's own strip sums (0.01 km steps),
// because they define the fitted heights; heights above 1 are cut back to 1
// for the leading-pass sightings of circle-back legs as the likelihood cuts
// them, not for single sightings. Every integral of f here (the normalising
// integral and each u_i = F(y_i)) is taken by adaptive Gauss–Kronrod
// quadrature (15 points, bisection) to 1e-11 of the strip integral, not by
// the model's 0.01 km sum, whose error of about 1e-4 would show in W².
//
// From the u_i: Cramér–von Mises W² and Kolmogorov–Smirnov D with p-values
// from their asymptotic distributions (Anderson and Darling 1952 for W²,
// Kolmogorov's limit for √n·D), as R's mrds takes them; and a χ² table of
// |y| in distance bins with bins pooled until each expects at least 5.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/core/detection.h"
#include "analysis/core/state.h"

namespace lumbrith::analysis {

inline constexpr double STRIP_HALF_WIDTH_KM = 0.5;

// One sighting as the goodness of fit takes it: signed distance y km, the
// condition digits of its leg's left and right side (1 good, 2 moderate, any
// other not surveyed), and whether it is a leading-pass sighting of a
// circle-back leg (heights cut back to 1) or a single sighting.
struct GofSighting {
    double y = 0;
    int left = 1, right = 1;
    bool leading = false;
};

// The leading-pass (DL column 6 > 0) and single sightings of the tables with
// |y| <= 0.5 km, in table order; `beyond` (when given) gets the number left
// out because they lie beyond the strip.
std::vector<GofSighting> strip_sightings(const SurveyTables& tables, int* beyond = nullptr);

// The fitted distribution of the signed distance over the strip for one kind
// of leg (its two condition digits and whether heights are cut back to 1).
class StripDistribution {
public:
    StripDistribution(const DetectionValues& fit, int left, int right, bool leading);
    // False when the function has no positive finite integral over the strip.
    bool valid() const { return total_ > 0 && std::isfinite(total_); }
    double detection(double y) const;  // HAZ(y) with this leg's side values
    double density(double y) const;    // f(y) = HAZ(y) / total
    double cdf(double y) const;        // F(y): 0 at -0.5 km, 1 at 0.5 km
    double total() const { return total_; }
    double left_height() const { return surf_l_; }
    double right_height() const { return surf_r_; }

private:
    double haza_l_ = 0, haza_r_ = 0, surf_l_ = 0, surf_r_ = 0, hazb_ = 0;
    double total_ = 0;
};

// ∫ g over [a, b] by adaptive 15-point Gauss–Kronrod quadrature, bisecting
// the interval of largest error estimate until the estimates add up to at
// most `abs_tol` (or 4000 intervals are used).
double integrate(const std::function<double(double)>& g, double a, double b, double abs_tol);

// The statistics of the empirical distribution of u_1..u_n (any order) against
// the uniform one. Empty p-values and statistics when n = 0.
struct EdfTests {
    int n = 0;
    std::vector<double> u_sorted;
    std::optional<double> cvm_w2, cvm_p, ks_d, ks_p;
};
EdfTests edf_tests(std::vector<double> u);

// P(W² > w) of the asymptotic Cramér–von Mises distribution (Anderson and
// Darling 1952, the series in Bessel functions K_1/4).
double cramer_von_mises_p(double w2);
// P(K > x) of Kolmogorov's limiting distribution of √n·D.
double kolmogorov_p(double x);
// P(X > x) of the χ² distribution with df > 0 degrees of freedom.
double chi_square_p(double x, double df);

struct ChiSquareBin {
    double lower = 0, upper = 0;  // |y| km
    double observed = 0, expected = 0;
};

// The χ² table after pooling, its statistic Σ (o - e)² / e, df = bins - 1 -
// free detection parameters, and p when df > 0; otherwise `note` says why
// there is none.
struct ChiSquareTable {
    std::vector<ChiSquareBin> bins;
    double statistic = 0;
    int df = 0;
    std::optional<double> p;
    std::string note;
};

// Pools adjacent bins from the nearest the track outwards until each expects at
// least 5 (a short remainder at the far end joins the last pooled bin), then
// forms the statistic. `edges` has one more entry than `observed` and
// `expected`.
ChiSquareTable chi_square_table(const std::vector<double>& edges, const std::vector<double>& observed,
                                const std::vector<double>& expected, int free_detection_parameters);

// Plain data for the two plots of the fit; no drawing here.
struct QqPoint {
    double fitted = 0;     // u_(i)
    double empirical = 0;  // (i - 0.5) / n
};

// The signed distances in bins of 0.05 km over the strip, counted by the
// condition of the sighting's own side (left digit for y < 0), and per
// condition the expected count per bin at `curve_x`: bin width × Σ_i f_i(x) over
// the sightings i whose leg has that condition on the side of x. A good fit
// lets each curve follow its histogram.
struct DistanceHistogramFit {
    std::vector<double> edges;                       // km, 21 edges
    std::vector<int> good, moderate;                 // sightings per bin
    std::vector<double> curve_x;                     // km
    std::vector<double> curve_good, curve_moderate;  // expected sightings per bin
};

struct GoodnessOfFit {
    int n = 0;       // sightings tested
    int beyond = 0;  // left out beyond the strip
    bool valid = false;
    std::string message;    // why not valid
    std::vector<double> u;  // F_leg(y_i) in the order of the sightings
    EdfTests edf;
    ChiSquareTable chisq;
    std::vector<QqPoint> qq;
    DistanceHistogramFit histogram;
};

// The whole check. `free_detection_parameters` is the number of the shape
// parameters HAZA, HAZB, HAZA_REDU estimated from these distances (free in the
// fit or pre-estimated); ESW and ESWMOD only scale a leg's detection function
// when its sides share a condition, and are not counted.
GoodnessOfFit goodness_of_fit(const std::vector<GofSighting>& sightings, const DetectionValues& fit,
                              int free_detection_parameters, int beyond = 0);

// The printed report of --gof and the JSON object of the key "gof".
std::string gof_text(const GoodnessOfFit& g);
std::string gof_json(const GoodnessOfFit& g);

}  // namespace lumbrith::analysis
