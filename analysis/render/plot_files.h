// The files and surfaces of Quorvel's plots: the sizes of the window's drawing
// surfaces, the simulation's timeline on the window's background, and the
// figures of the command line (--plots), drawn for a report (figures.h) from
// the same tables the window draws from.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "analysis/core/abundance.h"
#include "analysis/core/figure_hooks.h"
#include "analysis/core/gof.h"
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

// Makes `folder` (and its parents) when missing; false with "FOLDER: the
// folder cannot be made: REASON" otherwise.
bool make_folder(const std::string& folder, std::string* error);

// Writes the figures of a finished click into `folder` (made when missing),
// each as STEM.png and STEM.svg: detection (the detection functions of the
// panel's parameters `detection` = ESW, ESWMOD, HAZA, HAZB, HAZA_REDU over the
// distance histograms), offsets and offset_histogram (the circle-back offsets
// at swimming speed `swim`), timeline when `timeline` is not empty, and
// abundance when `abundance` is given, qq (the Q–Q plot) when `gof` is given
// and valid. Titled with `survey` (survey_name()).
// False (with a message naming the file) when a file cannot be written.
bool write_plots(const std::string& folder, const QString& survey, const SurveyTables& tables,
                 const double detection[5], double swim, const std::vector<TimelineMark>& timeline,
                 const AbundanceTable* abundance, const GoodnessOfFit* gof, std::string* error);

// The figures' writer of --plots, --report and the window's report:
// write_plots of a run's figure input, titled with its survey.
PlotWriter plot_writer();

}  // namespace lumbrith::analysis
