#include "analysis/render/plot_files.h"

#include <QColor>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "analysis/render/detection_plot.h"
#include "analysis/render/offset_plot.h"
#include "common/render/image_canvas.h"
#include "common/render/image_rules.h"
#include "common/render/png_file.h"

namespace lumbrith::analysis {

void draw_timeline(PlotCanvas& surface, const std::vector<TimelineMark>& marks) {
    for (const TimelineMark& m : marks) {
        const double y = 20.0 * m.segment + 70;
        switch (m.kind) {
            case TimelineMark::Segment:
                surface.fill_rect(0, y, 600, y + 5, QColor(200, 200, 200));
                break;
            case TimelineMark::Sighting:
                surface.line(m.second, y, m.second, y + 5, QColor(0, 0, 255));
                break;
            case TimelineMark::CircleBack:
                surface.line(m.second, y, m.second, y + 5, QColor(255, 0, 0));
                break;
        }
    }
}

bool write_plots(const std::string& folder, const SurveyTables& tables, const WindowState& state,
                 const double detection[5], double swim, const std::vector<TimelineMark>& timeline,
                 std::string* error) {
    const QDir dir(QString::fromStdString(folder));
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !dir.exists()) {
        if (error) *error = folder + ": the folder cannot be made: " + (made ? made.message() : "not a folder");
        return false;
    }
    const auto size = [](SurfaceTwips t) { return std::pair(t.width / TWIPS, t.height / TWIPS); };
    const auto make = [&](SurfaceTwips t) { return ImageCanvas(size(t).first, size(t).second); };
    ImageCanvas hazard = make(PIC_HAZARD), gamma = make(PIC_GAMMA), circle = make(PIC_CIRCLE);
    WindowState scratch = state;  // the plot sets the scales; the caller's stay
    plot_detection_functions(hazard, tables, scratch, detection[0], detection[1], detection[2], detection[3],
                             detection[4]);
    OffsetCounts counts;
    plot_circle_offsets(gamma, circle, tables, std::optional<double>(swim), false, counts);
    std::vector<std::pair<const ImageCanvas*, QString>> files = {{&hazard, QStringLiteral("detection.png")},
                                                                 {&gamma, QStringLiteral("offsets.png")},
                                                                 {&circle, QStringLiteral("offset_histogram.png")}};
    std::optional<ImageCanvas> line;
    if (!timeline.empty()) {
        int last = 0;
        for (const TimelineMark& m : timeline) last = std::max(last, m.segment);
        line.emplace(608, 20 * last + 80);
        draw_timeline(*line, timeline);
        files.push_back({&*line, QStringLiteral("timeline.png")});
    }
    for (const auto& [canvas, name] : files) {
        const QString path = dir.filePath(name);
        QString failure;
        if (!files::save_png(canvas->image(), path, &failure)) {
            if (error) *error = failure.toStdString();
            return false;
        }
    }
    return true;
}

}  // namespace lumbrith::analysis
