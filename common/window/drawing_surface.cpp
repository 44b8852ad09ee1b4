#include "common/window/drawing_surface.h"

#include "common/render/image_rules.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace lumbrith::widgets {

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    set_surface_font(font_, QStringLiteral("Arial"), 9.75, true);
}

void DrawingSurface::sync_image() const {
    const QSize want = size().expandedTo(QSize(0, 0));
    if (image_.size() == want) return;
    QImage grown = blank_image(want);
    if (!image_.isNull() && !grown.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(grown);
}

int DrawingSurface::scale_width() const { return width(); }
int DrawingSurface::scale_height() const { return height(); }

const QImage& DrawingSurface::image() const {
    sync_image();
    return image_;
}

QPen DrawingSurface::pen(const QColor& colour) const {
    return surface_pen(colour, draw_width_, draw_style_ == DrawStyle::Dotted);
}

void DrawingSurface::clear(const QColor& colour) {
    sync_image();
    image_.fill(colour);
    update();
}

void DrawingSurface::fill_rect(double x1, double y1, double x2, double y2, const QColor& colour) {
    sync_image();
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b || image_.isNull()) return;
    QPainter p(&image_);
    p.fillRect(corner_rect(*a, *b), colour);
    update();
}

void DrawingSurface::rect_outline(double x1, double y1, double x2, double y2, const QColor& colour) {
    sync_image();
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b || image_.isNull()) return;
    const QRect r = corner_rect(*a, *b);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen(colour));
    p.setBrush(Qt::NoBrush);
    // One closed path, so that a dotted outline keeps its rhythm round the corners.
    p.drawPolygon(QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
    update();
}

void DrawingSurface::line(double x1, double y1, double x2, double y2, const QColor& colour) {
    sync_image();
    const auto a = to_point(x1, y1), b = to_point(x2, y2);
    if (!a || !b || image_.isNull()) return;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen(colour));
    p.drawLine(*a, *b);
    update();
}

void DrawingSurface::polyline(const std::vector<QPointF>& points, const QColor& colour) {
    sync_image();
    if (image_.isNull() || points.size() < 2) return;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen(colour));
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto a = to_point(points[i - 1].x(), points[i - 1].y());
        const auto b = to_point(points[i].x(), points[i].y());
        if (a && b) p.drawLine(*a, *b);
    }
    update();
}

void DrawingSurface::circle(double x, double y, double r, const QColor& colour) {
    sync_image();
    const auto c = to_point(x, y);
    if (!c || image_.isNull() || !(r >= 0) || r > COORD_LIMIT) return;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen(colour));
    p.setBrush(Qt::NoBrush);
    const int radius = static_cast<int>(std::floor(r + 0.5));
    p.drawEllipse(*c, radius, radius);
    update();
}

void DrawingSurface::print_text(double x, double y, const QString& text, const QColor& colour) {
    sync_image();
    const auto at = to_point(x, y);
    if (!at || image_.isNull()) return;
    print_text_on(image_, font_, *at, text, colour);
    update();
}

void DrawingSurface::set_draw_width(int width) { draw_width_ = std::max(width, 1); }

void DrawingSurface::set_draw_style(DrawStyle style) { draw_style_ = style; }

void DrawingSurface::set_font(const QString& family, double point_size, bool bold) {
    set_surface_font(font_, family, point_size, bold);
}

void DrawingSurface::set_font_size(double point_size) { set_point_size(font_, point_size); }

void DrawingSurface::set_bold(bool bold) { font_.setBold(bold); }

void DrawingSurface::paintEvent(QPaintEvent* event) {
    sync_image();
    QPainter p(this);
    p.drawImage(event->rect(), image_, event->rect());
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
    sync_image();
    QWidget::resizeEvent(event);
}

}  // namespace lumbrith::widgets
