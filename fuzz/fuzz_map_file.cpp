// The map file: read from disk and from memory, then turned into polylines.
#include <vector>

#include <QString>

#include "fuzz/fuzz_support.h"
#include "review/core/projection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith::fuzz;
    using namespace lumbrith::review;
    const QString path = QString::fromStdString(write_scratch("map.txt", as_text(data, size)));
    std::vector<MapLine> lines{MapLine{MapPoint{}}};
    QString error;
    const bool ok = read_map_file(path, lines, &error);
    if (!ok) {
        require(lines.empty(), "a refused map file left lines");
        require(error.contains(path), "a refusal that does not name the map file", error.toStdString());
        return 0;
    }
    require(error.isEmpty(), "an accepted map file reports an error", error.toStdString());

    std::vector<PlotPoint> points;
    for (const MapLine& line : lines) {
        require(!line.empty(), "an empty map line kept");
        for (const MapPoint& p : line) points.push_back(plot_units(p.lat, p.lon));
    }
    const int width = 640, height = 480;
    const PlotFit fit = fit_plot(points, width, height, 1.0f);
    for (const auto& polyline : map_screen_polylines(lines, fit, width, height))
        require(polyline.size() >= 2, "a drawn polyline of fewer than two points");
    return 0;
}
