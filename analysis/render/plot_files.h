// The files and surfaces of Quorvel's plots: the sizes of the window's drawing
// surfaces, the simulation's timeline, and the headless plots of the command
// line (--plots), drawn on images of the window's sizes (ImageCanvas) with the
// same calls as in the window.
#pragma once

#include <string>
#include <vector>

#include "analysis/core/simulation.h"
#include "analysis/core/state.h"
#include "common/render/plot_canvas.h"

namespace lumbrith::analysis {

// The sizes of the window's drawing surfaces in twips (15 to a pixel).
struct SurfaceTwips {
    int width, height;
};
inline constexpr SurfaceTwips PIC_GAMMA{6135, 2535}, PIC_HAZARD{6255, 2655}, PIC_CIRCLE{6135, 3735};

// The segment timeline of a simulated run, as on the window's background: a
// grey bar for each active segment c at y = 20 c + 70, a blue tick for a
// leading-pass sighting, a red one where a circle-back starts.
void draw_timeline(PlotCanvas& surface, const std::vector<TimelineMark>& marks);

// Writes the detection-function plot (detection.png), both offset plots
// (offsets.png, the picGamma plot; offset_histogram.png, the picCircle plot)
// and, when `timeline` is not empty, timeline.png into `folder`, drawn from the
// survey tables and the panel's detection parameters as the window draws them.
// False (with a message naming the file) when a file cannot be written.
bool write_plots(const std::string& folder, const SurveyTables& tables, const WindowState& state,
                 const double detection[5], double swim, const std::vector<TimelineMark>& timeline, std::string* error);

}  // namespace lumbrith::analysis
