// The review window's drawing surfaces (picPlot, picLegend) are plot canvases
// themselves: the track drawing of track_drawing.h draws on them as on the
// images of the headless plot.
#pragma once

#include "common/window/drawing_surface.h"
#include "review/render/track_drawing.h"

namespace lumbrith::review {

using widgets::DrawingSurface;

// A surface taken as the canvas of a plot run.
using SurfaceCanvas = DrawingSurface&;

}  // namespace lumbrith::review
