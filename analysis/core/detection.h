// The hazard-rate detection functions of the two sighting conditions, each
// scaled so that its integral over the strip -0.5..0.5 km equals that
// condition's effective strip width. The scale is the detection probability at
// zero distance that the simulation uses and that the circles cut back to 1.
#pragma once

#include <array>

namespace lumbrith::analysis {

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

}  // namespace lumbrith::analysis
