// The detection-function plot on picHazard: the hazard-rate detection functions
// for good and moderate sighting conditions, each scaled so that its integral
// over the strip -0.5..0.5 km equals that condition's effective strip width, with
// histograms of the leading-pass perpendicular distances on the same scale, a
// legend and the two axes. Computing the scales sets surf_good and
// surf_moderate, which the simulation uses as detection probability at zero
// distance.
#pragma once

#include <QString>
#include <array>

#include "analysis/core/detection.h"
#include "analysis/core/state.h"
#include "common/render/plot_canvas.h"

namespace lumbrith::analysis {

// The plots draw on any plot canvas: the window's surfaces and the images of
// the headless plots.

// Perpendicular-distance histograms of the leading-pass sightings DL(1..NL):
// bin j (index j + 10, j = -10..9) covers [j*0.05, (j+1)*0.05) km, bin -10 also
// everything further left; a sighting at 0.5 km or more is counted but in no
// bin. The side of a sighting (left when DL(r,2) < 0) picks the digit of its
// condition code DL(r,5): 1 means good, any other digit moderate.
struct DistanceHistograms {
    std::array<int, 20> good{}, moderate{};
    int n_good = 0, n_moderate = 0;
};

DistanceHistograms bin_sightings(const SurveyTables& tables);

// Captions of lblN_good and lblN_mod: the sighting count directly followed by
// the surveyed-kilometre text, or the kilometre text alone when there are no
// sightings (NL = 0). `visible` says the labels are to be shown.
struct DetectionLabels {
    QString good, moderate;
    bool visible = false;
};

// Redraws the whole surface: white background, the histograms (when NL > 0),
// the two curves (good magenta, moderate blue), the legend and the axes; sets
// state.surf_good and state.surf_moderate; returns the label captions, visible.
// With parameters that give no usable scale (see DetectionCurves::valid) the
// scales are left as they were and only the background, legend and axes are
// drawn; the labels still report the counts.
DetectionLabels plot_detection_functions(PlotCanvas& surface, const SurveyTables& tables, WindowState& state,
                                         double esw, double eswmod, double haza, double hazb, double haza_redu);

// The estimation's log-likelihood line ("logL: ..."), font size 8, at x = 10,
// y = 0.3 × height − 10. The next plot of the detection functions erases it.
void print_log_likelihood(PlotCanvas& surface, const QString& text);

}  // namespace lumbrith::analysis
