// The histogram of the bootstrap's ESW replicates, drawn on an image without a
// widget: bars of the replicates, the estimate as a red line and the 95 %
// percentile interval as blue lines.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace lumbrith::analysis {

inline constexpr int HISTOGRAM_WIDTH = 640, HISTOGRAM_HEIGHT = 480;
inline constexpr int HISTOGRAM_LEFT = 60, HISTOGRAM_RIGHT = 620, HISTOGRAM_TOP = 40, HISTOGRAM_BOTTOM = 420;

// The x pixel of value v on the histogram's axis from `low` to `high`.
int histogram_x(double v, double low, double high);

// The axis runs over the replicates and the estimate, 30 bins wide.
QImage draw_bootstrap_histogram(const std::vector<double>& esw, double estimate, double low, double high);

// Writes bootstrap_esw.png into `folder` (made when missing); false with a
// message naming the file otherwise.
bool write_bootstrap_histogram(const std::string& folder, const std::vector<double>& esw, double estimate, double low,
                               double high, std::string* error);

}  // namespace lumbrith::analysis
