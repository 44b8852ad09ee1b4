// The hazard-rate detection functions of the two sighting conditions, each
// scaled so that its integral over the strip -0.5..0.5 km equals that
// condition's effective strip width. The scale is the detection probability at
// zero distance that the simulation uses and that the circles cut back to 1.
#pragma once

#include <array>
#include <optional>

#include "engine/parameters.h"

namespace lumbrith::analysis {

// What the detection functions of a fit depend on: the strip widths of the two
// conditions (km, both sides) and the hazard-rate shape. Built from a fit's
// values here and nowhere else.
struct DetectionValues {
    double esw = 0, eswmod = 0, haza = 0, hazb = 0, haza_redu = 0;
    static DetectionValues of(const ParameterValues& v) {
        return {v[Parameter::ESW], v[Parameter::ESWMOD], v[Parameter::HAZA], v[Parameter::HAZB],
                v[Parameter::HAZA_REDU]};
    }
};

// Detection probability at signed perpendicular distance x km: `scale` when
// |x| < 0.001, else scale * (1 - exp(-(a/|x|)^b)).
double detect_prob(double x, double scale, double a, double b);

// The scaled detection functions at x = i/100 km, i = -50..50 (index i + 50),
// and the scales. `valid` is false when a parameter is not a number or an
// integral over the strip is 0 or not finite, or a scale comes out infinite;
// the tables and scales are then meaningless.
struct DetectionCurves {
    std::array<double, 101> good{}, moderate{};
    double integral_good = 0, integral_moderate = 0;  // I_good, I_mod of the unscaled functions
    double surf_good = 0, surf_moderate = 0;
    double area_good = 0, area_moderate = 0;  // A_good, A_mod: scale × integral
    bool valid = false;
};

DetectionCurves scale_detection_functions(double esw, double eswmod, double haza, double hazb, double haza_redu);
inline DetectionCurves scale_detection_functions(const DetectionValues& v) {
    return scale_detection_functions(v.esw, v.eswmod, v.haza, v.hazb, v.haza_redu);
}

// g(0), the detection probability on the trackline, of each condition: the
// height of the fitted detection function, ESW/HZGOOD and ESWMOD/HZMOD (the
// scales of the curves), cut back to 1 as the circles cut it. Its standard
// error by the delta method from the standard deviation of ESW or ESWMOD:
// dg0/dESW = 1/HZGOOD while the height is below 1, 0 where it is cut. The
// integrals depend on the hazard parameters only, so this holds them fixed.
//
// The mean detection probability within the strip of each condition: the
// detection function as cut, summed over the strip as the model sums it
// (0.01 km steps) and divided by the strip's 1 km width. Below the cut that is
// ESW / 1 km (ESWMOD / 1 km); its SE by the delta method is the sd times the
// share of the strip integral HZ that lies where the function is not cut.
struct TracklineDetection {
    double good = 0, moderate = 0;
    std::optional<double> se_good, se_moderate;  // empty without the standard deviation
    double mean_good = 0, mean_moderate = 0;     // within the strip
    std::optional<double> se_mean_good, se_mean_moderate;
};

// Width (km) of the strip, both sides, over which the mean detection
// probability is taken.
inline constexpr double STRIP_WIDTH_KM = 1.0;

// From valid curves `c`; `sd_esw`, `sd_eswmod` empty when not formed.
TracklineDetection trackline_detection(const DetectionCurves& c, std::optional<double> sd_esw,
                                       std::optional<double> sd_eswmod);

}  // namespace lumbrith::analysis
