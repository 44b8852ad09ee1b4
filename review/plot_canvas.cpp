// The image the headless plot is drawn on; see plot_canvas.h.
#include "plot_canvas.h"

#include "image_rules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumbrith::review {

// A negative width or height is clamped to 0, which gives a null image; polyline() and
// print_text() then draw nothing, because they return early on a null image.
ImageCanvas::ImageCanvas(int width, int height)
    : image_(QSize(std::max(width, 0), std::max(height, 0)), QImage::Format_RGB32) {
    image_.setDotsPerMeterX(DOTS_PER_METRE);
    image_.setDotsPerMeterY(DOTS_PER_METRE);
    // The image starts white, so pixels that nothing draws on end up white in the saved image.
    image_.fill(Qt::white);
    set_font(QStringLiteral("Arial"), 9.75, true);
}

void ImageCanvas::set_font(const QString& family, double point_size, bool bold) {
    // Arial is tried first, then Liberation Sans, then DejaVu Sans, and finally any face the
    // SansSerif hint picks, so the font is chosen from what the machine has installed.
    font_.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font_.setStyleHint(QFont::SansSerif);
    font_.setBold(bold);
    set_font_size(point_size);
}

void ImageCanvas::set_font_size(double point_size) {
    // A size that is NaN, infinite, zero or negative is ignored, so the font keeps its previous
    // size.
    if (std::isfinite(point_size) && point_size > 0) font_.setPointSizeF(point_size);
}

// A width below 1 becomes 1; for example, 0 or -3 both draw 1 pixel wide.
void ImageCanvas::set_draw_width(int width) { width_ = std::max(width, 1); }

void ImageCanvas::line(double x1, double y1, double x2, double y2, const QColor& colour) {
    // A line is drawn as a two-point polyline, so it gets the same pen, caps and coordinate
    // rounding.
    polyline({QPointF(x1, y1), QPointF(x2, y2)}, colour);
}

void ImageCanvas::polyline(const std::vector<QPointF>& points, const QColor& colour) {
    // With fewer than two points there is no segment to draw.
    if (image_.isNull() || points.size() < 2) return;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour, width_, style_ == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    // A 1-pixel pen gets square caps and a wider pen gets round caps; this is the cap rule both
    // canvases share.
    pen.setCapStyle(width_ == 1 ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // to_point gives no point for a coordinate it will not draw. That segment alone is
        // skipped, and the later segments are still drawn.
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
