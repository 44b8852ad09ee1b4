#include "analysis/core/gof.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <tuple>
#include <utility>

#include "analysis/core/abundance.h"
#include "analysis/core/json_text.h"
#include "common/core/numtext.h"
#include "engine/engine.h"

namespace lumbrith::analysis {

std::vector<GofSighting> strip_sightings(const SurveyTables& t, int* beyond) {
    std::vector<GofSighting> out;
    int outside = 0;
    for (int l = 1; l <= t.NL; ++l) {
        const double y = t.DL(l, 2);
        if (!(std::fabs(y) <= STRIP_HALF_WIDTH_KM)) {
            ++outside;
            continue;
        }
        // Condition codes are whole numbers held as doubles; 0.1 guards a value
        // a little below its whole number, as the likelihood reads them.
        const int code = static_cast<int>(t.DL(l, 5) + 0.1);
        out.push_back({y, code / 10, code % 10, t.DL(l, 6) > 0});
    }
    if (beyond) *beyond = outside;
    return out;
}

// ---------------------------------------------------------------------------
// Adaptive Gauss–Kronrod quadrature
// ---------------------------------------------------------------------------

namespace {

// Nodes of the 15-point Kronrod rule on [-1, 1] (non-negative half, the last
// is 0), its weights, and the weights of the 7-point Gauss rule on the odd
// nodes.
constexpr std::array<double, 8> KRONROD_NODES = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr std::array<double, 8> KRONROD_WEIGHTS = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204, 0.104790010322250183839876322541518,
    0.140653259715525918745189590510238, 0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr std::array<double, 4> GAUSS_WEIGHTS = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780, 0.381830050505118944950369775488975,
    0.417959183673469387755102040816327};

struct Piece {
    double a, b, value, error;
};

Piece kronrod(const std::function<double(double)>& g, double a, double b) {
    const double centre = (a + b) / 2, half = (b - a) / 2;
    const double fc = g(centre);
    double k = KRONROD_WEIGHTS[7] * fc, gauss = GAUSS_WEIGHTS[3] * fc;
    for (std::size_t j = 0; j < 7; ++j) {
        const double dx = half * KRONROD_NODES[j];
        const double sum = g(centre - dx) + g(centre + dx);
        k += KRONROD_WEIGHTS[j] * sum;
        if (j % 2 == 1) gauss += GAUSS_WEIGHTS[j / 2] * sum;
    }
    return {a, b, k * half, std::fabs((k - gauss) * half)};
}

}  // namespace

double integrate(const std::function<double(double)>& g, double a, double b, double abs_tol) {
    if (a == b) return 0;
    std::vector<Piece> pieces = {kronrod(g, a, b)};
    const auto by_error = [](const Piece& p, const Piece& q) { return p.error < q.error; };
    double value = pieces[0].value, error = pieces[0].error;
    while (error > abs_tol && pieces.size() < 4000) {
        std::pop_heap(pieces.begin(), pieces.end(), by_error);
        const Piece worst = pieces.back();
        pieces.pop_back();
        const double mid = (worst.a + worst.b) / 2;
        if (mid <= worst.a || mid >= worst.b) break;  // no room left to bisect
        for (const Piece& p : {kronrod(g, worst.a, mid), kronrod(g, mid, worst.b)}) {
            pieces.push_back(p);
            std::push_heap(pieces.begin(), pieces.end(), by_error);
        }
        // Summed afresh so that rounding does not pile up over many bisections.
        value = error = 0;
        for (const Piece& p : pieces) value += p.value, error += p.error;
    }
    return value;
}

// ---------------------------------------------------------------------------
// The fitted distribution of one kind of leg
// ---------------------------------------------------------------------------

namespace {

// The model's strip sum of Sides s (101 terms of 0.01 km, the first at exactly
// -0.5 km): it defines HZGOOD and HZMOD, and with them the fitted heights.
double model_strip_sum(const Sides& s) {
    double sum = STEP_S * s(-0.5);
    for (int i = -49; i <= 50; ++i) sum = sum + STEP_S * s(i * STEP_S);
    return sum;
}

// Integrals of f are taken to this fraction of the strip integral.
constexpr double RELATIVE_TOLERANCE = 1e-11;

}  // namespace

StripDistribution::StripDistribution(const DetectionValues& fit, int left, int right, bool leading) {
    const double scale_good = fit.haza, scale_moderate = fit.haza_redu * fit.haza;
    const double hz_good = model_strip_sum(Sides(scale_good, scale_good, 1, 1, fit.hazb));
    const double hz_moderate = model_strip_sum(Sides(scale_moderate, scale_moderate, 1, 1, fit.hazb));
    double height_good = fit.esw / hz_good, height_moderate = fit.eswmod / hz_moderate;
    if (leading) {
        height_good = std::min(height_good, 1.0);
        height_moderate = std::min(height_moderate, 1.0);
    }
    const auto side = [&](int digit, double& scale, double& height) {
        scale = digit == 1 ? scale_good : scale_moderate;
        height = digit == 1 ? height_good : digit == 2 ? height_moderate : 0.0;
    };
    side(left, haza_l_, surf_l_);
    side(right, haza_r_, surf_r_);
    hazb_ = fit.hazb;
    const double rough = model_strip_sum(Sides(haza_l_, haza_r_, surf_l_, surf_r_, hazb_));
    if (!(rough > 0 && std::isfinite(rough))) return;
    // Split at the track line, where the two halves blend.
    const double tol = RELATIVE_TOLERANCE * rough;
    const Sides s(haza_l_, haza_r_, surf_l_, surf_r_, hazb_);
    const auto haz = [&s](double y) { return s(y); };
    total_ = integrate(haz, -STRIP_HALF_WIDTH_KM, 0, tol / 2) + integrate(haz, 0, STRIP_HALF_WIDTH_KM, tol / 2);
}

double StripDistribution::detection(double y) const { return Sides(haza_l_, haza_r_, surf_l_, surf_r_, hazb_)(y); }

double StripDistribution::density(double y) const { return detection(y) / total_; }

double StripDistribution::cdf(double y) const {
    if (y <= -STRIP_HALF_WIDTH_KM) return 0;
    if (y >= STRIP_HALF_WIDTH_KM) return 1;
    const Sides s(haza_l_, haza_r_, surf_l_, surf_r_, hazb_);
    const auto haz = [&s](double x) { return s(x); };
    const double tol = RELATIVE_TOLERANCE * total_;
    // From the end of the strip on the sighting's side, so that no integral
    // crosses the track line, where the two halves blend.
    if (y <= 0) return integrate(haz, -STRIP_HALF_WIDTH_KM, y, tol) / total_;
    return 1 - integrate(haz, y, STRIP_HALF_WIDTH_KM, tol) / total_;
}

// ---------------------------------------------------------------------------
// Statistics of the empirical distribution and their p-values
// ---------------------------------------------------------------------------

EdfTests edf_tests(std::vector<double> u) {
    EdfTests t;
    std::sort(u.begin(), u.end());
    t.n = static_cast<int>(u.size());
    t.u_sorted = u;
    if (t.n == 0) return t;
    const double n = t.n;
    double w2 = 1 / (12 * n), d = 0;
    for (int i = 1; i <= t.n; ++i) {
        const double ui = u[static_cast<std::size_t>(i - 1)];
        const double centre = (2.0 * i - 1) / (2 * n);
        w2 += (ui - centre) * (ui - centre);
        d = std::max({d, i / n - ui, ui - (i - 1) / n});
    }
    t.cvm_w2 = w2;
    t.cvm_p = cramer_von_mises_p(w2);
    t.ks_d = d;
    t.ks_p = kolmogorov_p(std::sqrt(n) * d);
    return t;
}

namespace {
constexpr double CVM_P_FLOOR = 1e-13;  // smallest Cramér–von Mises p-value given
}  // namespace

// P(W² <= w) = 1/(π√w) Σ_k Γ(k+1/2)/(Γ(1/2) k!) √(4k+1) exp(-q_k) K_1/4(q_k),
// q_k = (4k+1)²/(16w). The coefficient Γ(k+1/2)/(Γ(1/2) k!) is carried as a
// running product; every term is positive.
double cramer_von_mises_p(double w2) {
    if (!(w2 > 0)) return 1;
    double sum = 0, coefficient = 1;
    for (int k = 0; k < 500; ++k) {
        if (k > 0) coefficient *= (k - 0.5) / k;
        const double q = (4.0 * k + 1) * (4.0 * k + 1) / (16 * w2);
        if (q > 700) break;  // exp(-q) K(q) < 1e-600: this and every later term vanish
        const double term = coefficient * std::sqrt(4.0 * k + 1) * std::exp(-q) * std::cyl_bessel_k(0.25, q);
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    const double cdf = sum / (std::numbers::pi * std::sqrt(w2));
    // The tail is the complement of a sum near 1: below CVM_P_FLOOR it holds
    // no correct digit and is given as 0.
    const double p = std::clamp(1 - cdf, 0.0, 1.0);
    return p < CVM_P_FLOOR ? 0.0 : p;
}

// Two series of the same function: P(K > x) = 2 Σ_k (-1)^(k-1) exp(-2k²x²)
// converges fast for x >= 1; below, P(K <= x) = √(2π)/x Σ_k
// exp(-(2k-1)²π²/(8x²)).
double kolmogorov_p(double x) {
    if (!(x > 0)) return 1;
    double sum = 0;
    if (x >= 1) {
        for (int k = 1; k <= 100; ++k) {
            const double term = std::exp(-2.0 * k * k * x * x);
            sum += (k % 2 == 1 ? term : -term);
            if (term < 1e-17) break;
        }
        return std::clamp(2 * sum, 0.0, 1.0);
    }
    for (int k = 1; k <= 100; ++k) {
        const double odd = 2.0 * k - 1;
        const double term = std::exp(-odd * odd * std::numbers::pi * std::numbers::pi / (8 * x * x));
        sum += term;
        if (term < 1e-17 * sum || term == 0) break;
    }
    return std::clamp(1 - std::sqrt(2 * std::numbers::pi) / x * sum, 0.0, 1.0);
}

double chi_square_p(double x, double df) {
    if (!(x > 0)) return 1;
    return upper_incomplete_gamma(df / 2, x / 2);
}

ChiSquareTable chi_square_table(const std::vector<double>& edges, const std::vector<double>& observed,
                                const std::vector<double>& expected, int free_detection_parameters) {
    ChiSquareTable t;
    ChiSquareBin open;
    bool started = false;
    for (std::size_t j = 0; j < observed.size(); ++j) {
        if (!started) open = {edges[j], edges[j + 1], 0, 0};
        started = true;
        open.upper = edges[j + 1];
        open.observed += observed[j];
        open.expected += expected[j];
        if (open.expected >= 5) {
            t.bins.push_back(open);
            started = false;
        }
    }
    if (started) {
        if (t.bins.empty()) {
            t.bins.push_back(open);
        } else {
            ChiSquareBin& last = t.bins.back();
            last.upper = open.upper;
            last.observed += open.observed;
            last.expected += open.expected;
        }
    }
    for (const ChiSquareBin& b : t.bins)
        if (b.expected > 0) t.statistic += (b.observed - b.expected) * (b.observed - b.expected) / b.expected;
    t.df = static_cast<int>(t.bins.size()) - 1 - free_detection_parameters;
    if (t.df > 0)
        t.p = chi_square_p(t.statistic, t.df);
    else
        t.note = "no chi-square test: df = " + std::to_string(t.df) + " (" + std::to_string(t.bins.size()) +
                 " pooled bin" + (t.bins.size() == 1 ? "" : "s") + " - 1 - " +
                 std::to_string(free_detection_parameters) +
                 " estimated shape parameters): too few bins expect at least 5 sightings";
    return t;
}

// ---------------------------------------------------------------------------
// The check of a fit
// ---------------------------------------------------------------------------

namespace {

constexpr double CHI_BIN_KM = 0.05;  // |y| bins 0, 0.05, ..., 0.5 km
constexpr int CHI_BINS = 10;
constexpr int HISTOGRAM_BINS = 20;  // signed bins of 0.05 km over the strip
constexpr int CURVE_POINTS = 201;

using Kind = std::tuple<int, int, bool>;  // left digit, right digit, leading

// The bin of `v` among ascending `edges`: the last edge at or below it, the
// top edge counted into the last bin.
int bin_of(double v, const std::vector<double>& edges) {
    const auto it = std::upper_bound(edges.begin(), edges.end(), v);
    const int j = static_cast<int>(it - edges.begin()) - 1;
    return std::clamp(j, 0, static_cast<int>(edges.size()) - 2);
}

ChiSquareTable distance_table(const std::vector<GofSighting>& sightings,
                              const std::map<Kind, std::pair<StripDistribution, int>>& kinds, int free) {
    std::vector<double> edges, observed(CHI_BINS, 0), expected(CHI_BINS, 0);
    for (int j = 0; j <= CHI_BINS; ++j) edges.push_back(j * CHI_BIN_KM);
    for (const GofSighting& s : sightings) observed[static_cast<std::size_t>(bin_of(std::fabs(s.y), edges))] += 1;
    for (const auto& [kind, entry] : kinds) {
        const auto& [f, count] = entry;
        for (std::size_t j = 0; j < CHI_BINS; ++j) {
            const double a = edges[j], b = edges[j + 1];
            expected[j] += count * (f.cdf(b) - f.cdf(a) + f.cdf(-a) - f.cdf(-b));
        }
    }
    return chi_square_table(edges, observed, expected, free);
}

DistanceHistogramFit histogram_fit(const std::vector<GofSighting>& sightings,
                                   const std::map<Kind, std::pair<StripDistribution, int>>& kinds) {
    DistanceHistogramFit h;
    const double width = 2 * STRIP_HALF_WIDTH_KM / HISTOGRAM_BINS;
    for (int j = 0; j <= HISTOGRAM_BINS; ++j) h.edges.push_back(-STRIP_HALF_WIDTH_KM + j * width);
    h.good.assign(HISTOGRAM_BINS, 0);
    h.moderate.assign(HISTOGRAM_BINS, 0);
    for (const GofSighting& s : sightings) {
        const int own = s.y < 0 ? s.left : s.right;
        const auto j = static_cast<std::size_t>(bin_of(s.y, h.edges));
        if (own == 1) ++h.good[j];
        if (own == 2) ++h.moderate[j];
    }
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double x = -STRIP_HALF_WIDTH_KM + i * (2 * STRIP_HALF_WIDTH_KM) / (CURVE_POINTS - 1);
        double good = 0, moderate = 0;
        for (const auto& [kind, entry] : kinds) {
            const int own = x < 0 ? std::get<0>(kind) : std::get<1>(kind);
            const double expected = width * entry.second * entry.first.density(x);
            if (own == 1) good += expected;
            if (own == 2) moderate += expected;
        }
        h.curve_x.push_back(x);
        h.curve_good.push_back(good);
        h.curve_moderate.push_back(moderate);
    }
    return h;
}

}  // namespace

GoodnessOfFit goodness_of_fit(const std::vector<GofSighting>& sightings, const DetectionValues& fit,
                              int free_detection_parameters, int beyond) {
    GoodnessOfFit g;
    g.n = static_cast<int>(sightings.size());
    g.beyond = beyond;
    if (sightings.empty()) {
        g.message = "no leading-pass or single sightings within the strip (|y| <= 0.5 km)";
        return g;
    }
    std::map<Kind, std::pair<StripDistribution, int>> kinds;
    for (const GofSighting& s : sightings) {
        const Kind kind{s.left, s.right, s.leading};
        auto it = kinds.find(kind);
        if (it == kinds.end())
            it = kinds.emplace(kind, std::make_pair(StripDistribution(fit, s.left, s.right, s.leading), 0)).first;
        if (!it->second.first.valid()) {
            g.message = "the fitted detection function of condition code " + std::to_string(s.left * 10 + s.right) +
                        " has no positive integral over the strip";
            return g;
        }
        ++it->second.second;
    }
    for (const GofSighting& s : sightings) g.u.push_back(kinds.at(Kind{s.left, s.right, s.leading}).first.cdf(s.y));
    g.edf = edf_tests(g.u);
    for (std::size_t i = 0; i < g.edf.u_sorted.size(); ++i)
        g.qq.push_back({g.edf.u_sorted[i], (static_cast<double>(i) + 0.5) / g.n});
    g.chisq = distance_table(sightings, kinds, free_detection_parameters);
    g.histogram = histogram_fit(sightings, kinds);
    g.valid = true;
    return g;
}

// ---------------------------------------------------------------------------
// Printed report and JSON
// ---------------------------------------------------------------------------

namespace {

std::string number(double v, const char* format = "%.4g") {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// A p-value to three decimals, in the exponent form below 0.001, and as a bound
// where it is 0 (below what the Cramér–von Mises tail can tell, or below the
// smallest double for the others).
std::string p_value(double p) {
    if (p == 0) return "< " + number(CVM_P_FLOOR, "%.0e");
    return p >= 0.001 ? number(p, "%.3f") : number(p, "%.2e");
}

std::string column(const std::string& v, std::size_t width) {
    return v.size() < width ? std::string(width - v.size(), ' ') + v : v;
}

}  // namespace

std::string gof_text(const GoodnessOfFit& g) {
    std::string t = "goodness of fit of the detection function: n = " + std::to_string(g.n) +
                    " (leading-pass and single sightings within the strip, |y| <= 0.5 km";
    if (g.beyond > 0) t += "; " + std::to_string(g.beyond) + " beyond it left out";
    t += ")\n";
    if (!g.valid) return t + "no goodness of fit: " + g.message + "\n";
    const EdfTests& e = g.edf;
    t += "Cramer-von Mises W2 " + number(*e.cvm_w2) + "  p " + p_value(*e.cvm_p) + "\n";
    t += "Kolmogorov-Smirnov D " + number(*e.ks_d) + "  p " + p_value(*e.ks_p) + "\n";
    t += "chi-square table of perpendicular distance |y| (km), bins pooled to an expected count of at least 5:\n";
    t += column("lower", 7) + column("upper", 7) + column("observed", 10) + column("expected", 10) +
         column("(o-e)^2/e", 11) + "\n";
    for (const ChiSquareBin& b : g.chisq.bins) {
        const double part = b.expected > 0 ? (b.observed - b.expected) * (b.observed - b.expected) / b.expected : 0;
        t += column(number(b.lower, "%.2f"), 7) + column(number(b.upper, "%.2f"), 7) +
             column(number(b.observed, "%.0f"), 10) + column(number(b.expected, "%.2f"), 10) +
             column(number(part, "%.3f"), 11) + "\n";
    }
    t += "chi-square " + number(g.chisq.statistic) + "  df " + std::to_string(g.chisq.df);
    t += g.chisq.p ? "  p " + p_value(*g.chisq.p) + "\n" : "\n" + g.chisq.note + "\n";
    return t;
}

std::string gof_json(const GoodnessOfFit& g) {
    const auto optional = [](const std::optional<double>& v) { return v ? json_number(*v) : std::string("null"); };
    std::string j = "{\"n\": " + std::to_string(g.n) + ", \"beyond_strip\": " + std::to_string(g.beyond);
    if (!g.valid)
        return j + ", \"cvm_w2\": null, \"cvm_p\": null, \"ks_d\": null, \"ks_p\": null, \"chisq\": null, \"note\": " +
               json_string(g.message) + "}";
    j += ", \"cvm_w2\": " + optional(g.edf.cvm_w2) + ", \"cvm_p\": " + optional(g.edf.cvm_p) +
         ", \"ks_d\": " + optional(g.edf.ks_d) + ", \"ks_p\": " + optional(g.edf.ks_p) +
         ",\n    \"chisq\": {\"bins\": [";
    for (std::size_t i = 0; i < g.chisq.bins.size(); ++i) {
        const ChiSquareBin& b = g.chisq.bins[i];
        j += std::string(i ? ",\n      " : "\n      ") + "{\"lower\": " + json_number(b.lower) +
             ", \"upper\": " + json_number(b.upper) + ", \"observed\": " + json_number(b.observed) +
             ", \"expected\": " + json_number(b.expected) + "}";
    }
    j += "],\n      \"statistic\": " + json_number(g.chisq.statistic) + ", \"df\": " + std::to_string(g.chisq.df) +
         ", \"p\": " + optional(g.chisq.p);
    if (!g.chisq.p) j += ", \"note\": " + json_string(g.chisq.note);
    return j + "}}";
}

}  // namespace lumbrith::analysis
