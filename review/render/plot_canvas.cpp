// The image the headless plot is drawn on; see plot_canvas.h.
#include "review/render/plot_canvas.h"

#include "common/render/image_rules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumbrith::review {

// blank_image makes the starting image, with sizes below 0 clamped to 0 as above. The default font
// is set only after the image exists.
ImageCanvas::ImageCanvas(int width, int height) : image_(blank_image(QSize(std::max(width, 0), std::max(height, 0)))) {
    set_font(QStringLiteral("Arial"), 9.75, true);
}

void ImageCanvas::set_font(const QString& family, double point_size, bool bold) {
    // The font family, fallbacks, size and weight are set by the shared rule, so this canvas and
    // the window choose the same face.
    set_surface_font(font_, family, point_size, bold);
}

void ImageCanvas::set_font_size(double point_size) { set_point_size(font_, point_size); }

void ImageCanvas::set_draw_width(int width) { width_ = std::max(width, 1); }

void ImageCanvas::line(double x1, double y1, double x2, double y2, const QColor& colour) {
    polyline({QPointF(x1, y1), QPointF(x2, y2)}, colour);
}

void ImageCanvas::polyline(const std::vector<QPointF>& points, const QColor& colour) {
    // A null image, or fewer than two points, draws nothing.
    if (image_.isNull() || points.size() < 2) return;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The pen comes from surface_pen, so caps and dots follow the same rule as the window's
    // drawing.
    p.setPen(surface_pen(colour, width_, style_ == PenStyle::Dotted));
    for (std::size_t i = 1; i < points.size(); ++i) {
        // When either end of a segment has no pixel, only that segment is skipped.
        const auto a = to_point(points[i - 1].x(), points[i - 1].y());
        const auto b = to_point(points[i].x(), points[i].y());
        if (a && b) p.drawLine(*a, *b);
    }
}

void ImageCanvas::print_text(double x, double y, const QString& text, const QColor& colour) {
    const auto at = to_point(x, y);
    if (!at || image_.isNull()) return;
    print_text_on(image_, font_, *at, text, colour);
}

}  // namespace lumbrith::review
