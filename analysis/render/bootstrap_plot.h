// The bootstrap's figures: for every free parameter a histogram of its
// replicates with the estimate and the 95 % percentile interval marked
// (figures.h), written as bootstrap_NAME.png and .svg (bootstrap_esw, ...).
#pragma once

#include <string>
#include <vector>

#include "analysis/core/figure_hooks.h"

namespace lumbrith::analysis {

// Writes one figure per parameter into `folder` (made when missing), titled
// with the survey of import prefix `prefix`; false with a message naming the
// file otherwise.
bool write_bootstrap_histograms(const std::string& folder, const std::string& prefix,
                                const std::vector<ParameterReplicates>& parameters, std::string* error);

}  // namespace lumbrith::analysis
