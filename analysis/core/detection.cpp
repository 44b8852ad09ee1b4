#include "analysis/core/detection.h"

#include <cmath>

namespace lumbrith::analysis {

double detect_prob(double x, double scale, double a, double b) {
    if (std::fabs(x) < 0.001) return scale;
    return scale * (1 - std::exp(-std::pow(a / std::fabs(x), b)));
}

namespace {

// Scales one detection function to the strip width `esw`; false when it cannot
// be scaled.
bool scale_one(double esw, double a, double b, std::array<double, 101>& g, double& integral, double& surf,
               double& area) {
    integral = 0;
    for (int i = -50; i <= 50; ++i) {
        g[i + 50] = detect_prob(i / 100.0, 1.0, a, b);
        integral += g[i + 50] * 0.01;
    }
    if (!std::isfinite(integral) || integral == 0) return false;
    surf = esw / integral;
    if (!std::isfinite(surf)) return false;
    for (double& v : g) v *= surf;
    area = surf * integral;
    return true;
}

}  // namespace

DetectionCurves scale_detection_functions(double esw, double eswmod, double haza, double hazb, double haza_redu) {
    DetectionCurves c;
    if (std::isnan(esw) || std::isnan(eswmod) || std::isnan(haza) || std::isnan(hazb) || std::isnan(haza_redu))
        return c;
    const bool good = scale_one(esw, haza, hazb, c.good, c.integral_good, c.surf_good, c.area_good);
    const bool moderate =
        scale_one(eswmod, haza * haza_redu, hazb, c.moderate, c.integral_moderate, c.surf_moderate, c.area_moderate);
    c.valid = good && moderate;
    return c;
}

TracklineDetection trackline_detection(const DetectionCurves& c, std::optional<double> sd_esw,
                                       std::optional<double> sd_eswmod) {
    TracklineDetection t;
    const struct {
        double height, integral;
        std::optional<double> sd;
        double& g0;
        std::optional<double>& se;
    } conditions[] = {{c.surf_good, c.integral_good, sd_esw, t.good, t.se_good},
                      {c.surf_moderate, c.integral_moderate, sd_eswmod, t.moderate, t.se_moderate}};
    for (const auto& k : conditions) {
        const bool cut = k.height >= 1;
        k.g0 = cut ? 1.0 : k.height;
        if (k.sd) k.se = cut ? 0.0 : *k.sd / k.integral;
    }
    return t;
}

}  // namespace lumbrith::analysis
