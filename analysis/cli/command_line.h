// Quorvel without its window: the import and estimation, or the simulation, of
// the command line, on the headless run control. Creates no widget. A layer
// of its own above the program's core: it reads the arguments, builds the
// core's options and writes the core's results.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/core/figure_hooks.h"

namespace lumbrith::analysis {

struct FitResult;

extern const char* const QUORVEL_USAGE;

// g(0) of a fit by condition: the printed lines (g0_good, g0_moderate, with
// --sd se_g0_good, se_g0_moderate and, when `hazard_free`, the note that the SE
// leaves the estimated hazard parameters' uncertainty out) and the JSON member
// ",\n  \"g0\": {...}".
std::pair<std::string, std::string> trackline_text_and_json(const FitResult& r, bool hazard_free);

// True when the arguments ask for plots, which need a GUI application.
bool wants_plots(const std::vector<std::string>& args);

// Runs the command line `args` (without the program name); returns the exit
// status: 0 done, 1 bad input or no estimation library, 2 bad arguments or a
// panel value that is not a number. Results go to `out`, messages and warnings
// to `err`; with `err_is_terminal` the estimation's progress is shown on `err`.
// `plots` draws for --plots; without it --plots is refused.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal,
                     const PlotWriter& plots = nullptr, const HistogramWriter& histogram = nullptr);

}  // namespace lumbrith::analysis
