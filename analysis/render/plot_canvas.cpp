#include "analysis/render/plot_canvas.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "analysis/render/detection_plot.h"
#include "analysis/render/offset_plot.h"
#include "common/render/image_rules.h"
#include "common/render/png_file.h"

namespace lumbrith::analysis {

PlotCanvas::PlotCanvas(int width, int height) : image_(blank_image(QSize(width, height))) {
    set_font(QStringLiteral("Arial"), 9.75, true);
}

void PlotCanvas::clear(const QColor& colour) { image_.fill(colour); }

void PlotCanvas::fill_rect(double x1, double y1, double x2, double y2, const QColor& colour) {
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b) return;
    QPainter p(&image_);
    p.fillRect(corner_rect(*a, *b), colour);
}

void PlotCanvas::rect_outline(double x1, double y1, double x2, double y2, const QColor& colour) {
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b) return;
    const QRect r = corner_rect(*a, *b);
    QPainter p(&image_);
    p.setPen(surface_pen(colour, draw_width_, draw_style_ == widgets::DrawStyle::Dotted));
    p.drawPolygon(QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
}

void PlotCanvas::line(double x1, double y1, double x2, double y2, const QColor& colour) {
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b) return;
    QPainter p(&image_);
    p.setPen(surface_pen(colour, draw_width_, draw_style_ == widgets::DrawStyle::Dotted));
    p.drawLine(*a, *b);
}

void PlotCanvas::print_text(double x, double y, const QString& text, const QColor& colour) {
    const auto at = to_point(x, y);
    if (!at) return;
    print_text_on(image_, font_, *at, text, colour);
}

void PlotCanvas::set_font(const QString& family, double point_size, bool bold) {
    set_surface_font(font_, family, point_size, bold);
}

void PlotCanvas::set_font_size(double point_size) { set_point_size(font_, point_size); }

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
    const auto make = [&](SurfaceTwips t) { return PlotCanvas(size(t).first, size(t).second); };
    PlotCanvas hazard = make(PIC_HAZARD), gamma = make(PIC_GAMMA), circle = make(PIC_CIRCLE);
    WindowState scratch = state;  // the plot sets the scales; the caller's stay
    plot_detection_functions(hazard, tables, scratch, detection[0], detection[1], detection[2], detection[3],
                             detection[4]);
    OffsetCounts counts;
    plot_circle_offsets(gamma, circle, tables, std::optional<double>(swim), false, counts);
    std::vector<std::pair<const PlotCanvas*, QString>> files = {{&hazard, QStringLiteral("detection.png")},
                                                                {&gamma, QStringLiteral("offsets.png")},
                                                                {&circle, QStringLiteral("offset_histogram.png")}};
    std::optional<PlotCanvas> line;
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
