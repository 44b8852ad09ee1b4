// The coast map of the example: coastlines around both survey areas.
#include "examples/review_example_parts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lumbrith::review::example {
namespace {

// Coastlines around both survey areas, lines of (lat, lon) points. A data
// table, one point per line as clang-format lays it out, hence its length.
const std::vector<std::vector<LatLon>>& coastlines() {
    static const std::vector<std::vector<LatLon>> lines{
        // North Sea: Jutland and Schleswig-Holstein west coast
        {{55.30, 8.60},
         {55.10, 8.68},
         {54.92, 8.65},
         {54.85, 8.72},
         {54.75, 8.82},
         {54.62, 8.85},
         {54.52, 8.88},
         {54.47, 8.98},
         {54.40, 8.90},
         {54.32, 8.70},
         {54.25, 8.83},
         {54.12, 8.85},
         {53.90, 8.95}},
        // Rømø
        {{55.17, 8.49}, {55.10, 8.50}, {55.08, 8.55}, {55.12, 8.58}, {55.19, 8.55}, {55.17, 8.49}},
        // Sylt
        {{55.058, 8.413},
         {55.000, 8.370},
         {54.950, 8.335},
         {54.900, 8.310},
         {54.850, 8.285},
         {54.800, 8.275},
         {54.760, 8.285},
         {54.745, 8.300},
         {54.780, 8.305},
         {54.850, 8.300},
         {54.870, 8.350},
         {54.880, 8.470},
         {54.900, 8.450},
         {54.910, 8.370},
         {54.960, 8.350},
         {55.020, 8.420},
         {55.058, 8.413}},
        // Amrum
        {{54.690, 8.335},
         {54.650, 8.340},
         {54.620, 8.350},
         {54.625, 8.385},
         {54.660, 8.400},
         {54.700, 8.380},
         {54.690, 8.335}},
        // Föhr
        {{54.720, 8.400},
         {54.690, 8.420},
         {54.680, 8.500},
         {54.700, 8.580},
         {54.740, 8.590},
         {54.760, 8.500},
         {54.745, 8.420},
         {54.720, 8.400}},
        // Pellworm
        {{54.54, 8.60}, {54.50, 8.62}, {54.52, 8.70}, {54.55, 8.67}, {54.54, 8.60}},
        // Helgoland
        {{54.190, 7.870}, {54.185, 7.895}, {54.175, 7.890}, {54.178, 7.870}, {54.190, 7.870}},
        // Baltic: Schleswig-Holstein east coast from Flensburg Fjord to Lübeck Bay
        {{54.83, 9.60},
         {54.80, 9.95},
         {54.70, 10.03},
         {54.62, 9.95},
         {54.55, 10.00},
         {54.48, 10.12},
         {54.42, 10.20},
         {54.38, 10.17},
         {54.42, 10.25},
         {54.43, 10.40},
         {54.35, 10.55},
         {54.32, 10.70},
         {54.34, 10.90},
         {54.37, 11.00},
         {54.30, 11.10},
         {54.10, 10.85},
         {53.95, 10.90}},
        // Fehmarn
        {{54.52, 11.05},
         {54.47, 11.00},
         {54.43, 11.05},
         {54.41, 11.18},
         {54.43, 11.30},
         {54.48, 11.32},
         {54.53, 11.22},
         {54.53, 11.10},
         {54.52, 11.05}},
        // Als
        {{55.05, 9.75}, {54.90, 9.80}, {54.90, 9.95}, {55.00, 10.05}, {55.10, 9.90}, {55.05, 9.75}},
        // Ærø
        {{54.95, 10.20},
         {54.88, 10.30},
         {54.84, 10.45},
         {54.86, 10.50},
         {54.92, 10.40},
         {54.98, 10.25},
         {54.95, 10.20}},
        // Langeland
        {{55.15, 10.80},
         {55.00, 10.70},
         {54.85, 10.68},
         {54.73, 10.72},
         {54.76, 10.78},
         {54.90, 10.80},
         {55.05, 10.90},
         {55.15, 10.80}},
        // Lolland, west coast
        {{54.90, 11.05}, {54.75, 11.00}, {54.65, 11.30}, {54.60, 11.50}},
    };
    return lines;
}

}  // namespace

// The coastlines with a point at least every 0.01 degree: the plot leaves
// out a map segment with an end outside the drawing, so short segments keep
// the coast in view up to the plot's edges.
QByteArray map_text() {
    constexpr double STEP = 0.01;
    const auto record = [](double lat, double lon) {
        return QByteArray::number(lat, 'f', 4) + ',' + QByteArray::number(lon, 'f', 4) + '\n';
    };
    QByteArray text;
    for (const auto& line : coastlines()) {
        text += "*,0\n";
        text += record(line.front().lat, line.front().lon);
        for (std::size_t i = 1; i < line.size(); ++i) {
            const LatLon a = line[i - 1], b = line[i];
            const int steps = std::max(
                1, static_cast<int>(std::ceil(std::max(std::fabs(b.lat - a.lat), std::fabs(b.lon - a.lon)) / STEP)));
            for (int k = 1; k <= steps; ++k)
                text += record(a.lat + (b.lat - a.lat) * k / steps, a.lon + (b.lon - a.lon) * k / steps);
        }
    }
    text += "X,0\n";
    return text;
}

}  // namespace lumbrith::review::example
