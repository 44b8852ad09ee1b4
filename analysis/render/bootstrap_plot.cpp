/*
 * Writes one bootstrap histogram figure for each parameter's replicates after making the folder,
 * and titles every figure with the survey name taken from the import prefix.
 */
#include "analysis/render/bootstrap_plot.h"

#include "analysis/render/figures.h"
#include "analysis/render/plot_files.h"

namespace lumbrith::analysis {

bool write_bootstrap_histograms(const std::string& folder, const std::string& prefix,
                                const std::vector<ParameterReplicates>& parameters, std::string* error) {
    if (!make_folder(folder, error)) return false;
    const QString survey = survey_name(prefix);
    for (const ParameterReplicates& p : parameters) {
        QString failure;
        // Stops at the first figure that fails and keeps the ones already written; an empty
        // parameter list only makes the folder and returns true.
        if (!figures::write_figure(bootstrap_figure(survey, p.parameter, p.values, p.estimate, p.low, p.high),
                                   QString::fromStdString(folder), bootstrap_stem(p.parameter), &failure)) {
            if (error) *error = failure.toStdString();
            return false;
        }
    }
    return true;
}

}  // namespace lumbrith::analysis
