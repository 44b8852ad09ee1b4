// The hooks through which a run's figures are drawn: the headless program
// core hands the finished fit, comparison or bootstrap to a writer that the
// render layer provides (the window's plot writer, the bootstrap histograms),
// so that the core draws nothing itself and the render layer needs no
// front end's header.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumbrith::analysis {

struct RunResult;
class RunControl;
struct AbundanceTable;
struct GoodnessOfFit;

// What the plots show beyond the click: the survey's import prefix (empty for
// a simulation), and the abundance table when strata were given.
struct PlotContext {
    std::string prefix;
    const AbundanceTable* abundance = nullptr;
    const GoodnessOfFit* gof = nullptr;  // the fit's goodness of fit, for the Q–Q plot
};

// Writes the plots of a finished click into a folder (--plots); false with a
// message when it cannot.
using PlotWriter = std::function<bool(const std::string& folder, const RunControl& core, const RunResult& result,
                                      const PlotContext& context, std::string* error)>;

// The bootstrap replicates of one free parameter k with its full-data
// estimate and 95 % percentile interval.
struct ParameterReplicates {
    int k = 0;
    std::vector<double> values;
    double estimate = 0, low = 0, high = 0;
};

// Draws a histogram of each parameter's replicates with the estimate and the
// interval marked into `folder`, titled with the survey of import prefix
// `prefix` (--plots with --bootstrap).
using HistogramWriter = std::function<bool(const std::string& folder, const std::string& prefix,
                                           const std::vector<ParameterReplicates>& parameters, std::string* error)>;

}  // namespace lumbrith::analysis
