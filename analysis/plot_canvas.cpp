/*
 * Draws plots into an in-memory RGB32 image through a few primitives (filled and outlined
 * rectangles, lines, text) that take double coordinates and round them to pixels, and writes the
 * headless plot files. Each primitive converts its points with to_point, does nothing when a
 * coordinate is NaN, and opens a fresh QPainter on the image, so drawings pile up from call to
 * call. Pen width, pen style and font are canvas state that callers set before drawing.
 * write_plots sizes three canvases from twip surface sizes, draws the detection and offset plots
 * and, when there are marks, a timeline, then saves each as PNG and stops at the first failure.
 */
#include "plot_canvas.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "detection_plot.h"
#include "offset_plot.h"
#include "png_file.h"

namespace lumbrith::analysis {

namespace {

// Surface sizes are in twips at 15 per pixel, divided as integers, so a 9120-twip surface gives
// 608 pixels.
constexpr int TWIPS = 15;
constexpr int DOTS_PER_METRE = 3780;  // 96 pixels to the inch, as on the window's surfaces
// Coordinates are clamped to ±1e5 before the int cast so that infinite or huge values cannot
// overflow it; such points land far off the image.
constexpr double COORD_LIMIT = 1e5;

// Rounds half up through floor(v + 0.5): 2.5 gives 3 and −2.5 gives −2. Infinity is clamped to
// ±1e5, and NaN in either coordinate yields no point.
std::optional<QPoint> to_point(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    const auto pixel = [](double v) {
        return static_cast<int>(std::floor(std::clamp(v, -COORD_LIMIT, COORD_LIMIT) + 0.5));
    };
    return QPoint(pixel(x), pixel(y));
}

// Puts two corners given in any order into one QRect that includes both, so (10,5) and (2,8) give
// left 2, top 5, right 10, bottom 8.
QRect corner_rect(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

// Starts white, at the window's resolution, with a bold 9.75-point font so that text drawn before
// any set_font call has a face.
PlotCanvas::PlotCanvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    image_.setDotsPerMeterX(DOTS_PER_METRE);
    image_.setDotsPerMeterY(DOTS_PER_METRE);
    image_.fill(Qt::white);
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
    // The pen is built from the current width and style on every call, so changing them affects
    // only later drawings. Width 1 gets square caps and wider pens round caps.
    QPen pen(colour, draw_width_, draw_style_ == widgets::DrawStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(draw_width_ == 1 ? Qt::SquareCap : Qt::RoundCap);
    p.setPen(pen);
    p.drawPolygon(QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
}

void PlotCanvas::line(double x1, double y1, double x2, double y2, const QColor& colour) {
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b) return;
    QPainter p(&image_);
    QPen pen(colour, draw_width_, draw_style_ == widgets::DrawStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(draw_width_ == 1 ? Qt::SquareCap : Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(*a, *b);
}

void PlotCanvas::print_text(double x, double y, const QString& text, const QColor& colour) {
    const auto at = to_point(x, y);
    if (!at) return;
    QPainter p(&image_);
    p.setFont(font_);
    p.setPen(colour);
    // The metrics are measured against the image, so they use its resolution; adding the ascent
    // makes (x, y) the top left of the text, not its baseline.
    const QFontMetricsF metrics(font_, &image_);
    p.drawText(QPointF(at->x(), at->y() + metrics.ascent()), text);
}

void PlotCanvas::set_font(const QString& family, double point_size, bool bold) {
    // The requested family comes first and two fallbacks follow; the sans-serif hint applies when
    // none of them is installed.
    font_.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font_.setStyleHint(QFont::SansSerif);
    font_.setBold(bold);
    set_font_size(point_size);
}

void PlotCanvas::set_font_size(double point_size) {
    // A size that is non-finite, zero or negative is ignored and the previous size stays.
    if (std::isfinite(point_size) && point_size > 0) font_.setPointSizeF(point_size);
}

bool write_plots(const std::string& folder, const SurveyTables& tables, const WindowState& state,
                 const double detection[5], double swim, const std::vector<TimelineMark>& timeline,
                 std::string* error) {
    const QDir dir(QString::fromStdString(folder));
    std::error_code made;
    // Makes the folder with all its parents. A path that still is not a directory afterwards also
    // fails, reported as "not a folder" when no error code was set.
    std::filesystem::create_directories(folder, made);
    if (made || !dir.exists()) {
        if (error) *error = folder + ": the folder cannot be made: " + (made ? made.message() : "not a folder");
        return false;
    }
    const auto size = [](SurfaceTwips t) { return std::pair(t.width / TWIPS, t.height / TWIPS); };
    const auto make = [&](SurfaceTwips t) { return PlotCanvas(size(t).first, size(t).second); };
    PlotCanvas hazard = make(PIC_HAZARD), gamma = make(PIC_GAMMA), circle = make(PIC_CIRCLE);
    WindowState scratch = state;  // the plot sets the scales; the caller's stay
    // The detection array is read in the order esw, eswmod, haza, hazb, haza_redu.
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
        // The timeline is 608 pixels wide and 20 pixels tall per segment plus 80: with highest
        // segment 3 it is 140 tall. If no segment is above 0 the height stays 80.
        line.emplace(608, 20 * last + 80);
        draw_timeline(*line, timeline);
        files.push_back({&*line, QStringLiteral("timeline.png")});
    }
    // Files are saved in list order. The first failed save returns its message, and the files
    // saved before it stay written.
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
