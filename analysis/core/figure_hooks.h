// The hooks through which a run's figures are drawn: the headless program
// core hands the finished fit, comparison or bootstrap to a writer that the
// render layer provides (the window's plot writer, the bootstrap histograms),
// so that the core draws nothing itself and the render layer needs no
// front end's header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/core/detection.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {

struct AbundanceTable;
struct GoodnessOfFit;
struct SurveyTables;
struct TimelineMark;

// What the figures of a run show.
struct PlotInput {
    std::string prefix;                                   // the survey's import prefix; empty for a simulation
    const SurveyTables* tables = nullptr;                 // the survey, or the last simulated run
    DetectionValues detection;                            // of the estimates, or of the latched values before one
    double swim = 0;                                      // SWIM, km/h, for the offsets' movement curve
    const std::vector<TimelineMark>* timeline = nullptr;  // of the last simulated run; may be null
    const AbundanceTable* abundance = nullptr;            // with strata
    const GoodnessOfFit* gof = nullptr;                   // the fit's goodness of fit, for the Q–Q plot
};

// Writes the figures of a run into a folder (--plots, the report); false with
// a message when it cannot.
using PlotWriter = std::function<bool(const std::string& folder, const PlotInput& input, std::string* error)>;

// The bootstrap replicates of one free parameter with its full-data estimate
// and 95 % percentile interval.
struct ParameterReplicates {
    Parameter parameter = Parameter::ENCP;
    std::vector<double> values;
    double estimate = 0, low = 0, high = 0;
};

// Draws a histogram of each parameter's replicates with the estimate and the
// interval marked into `folder`, titled with the survey of import prefix
// `prefix` (--plots with --bootstrap).
using HistogramWriter = std::function<bool(const std::string& folder, const std::string& prefix,
                                           const std::vector<ParameterReplicates>& parameters, std::string* error)>;

}  // namespace lumbrith::analysis
