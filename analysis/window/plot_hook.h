// The figures of a finished click as the window shows them, drawn into a
// folder: the hook of --plots and --report, and of the window's report.
#pragma once

#include "analysis/core/figure_hooks.h"

namespace lumbrith::analysis {

// Draws the plots of the survey in `core` with the estimates of `r` (or, when
// nothing was estimated, the latched panel values) into the folder.
PlotWriter window_plot_writer();

}  // namespace lumbrith::analysis
