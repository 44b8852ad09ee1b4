// The rules the image-backed drawing surfaces share (Quorvel's and
// try_Lumbrith's drawing surface, the review window's plot canvas): the
// resolution, the rounding of a coordinate to a pixel, and printed text.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include <QPoint>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>

namespace lumbrith {

// 15 twips to a pixel: 96 pixels to the inch, so that point sizes give the
// same pixel sizes as on the screens the layout was made for.
inline constexpr int DOTS_PER_METRE = 3780;

// Far outside any surface, yet small enough for the rasteriser's integers.
inline constexpr double COORD_LIMIT = 1e5;

// One coordinate in pixels: nearest integer, halves upwards; nothing for a
// value that is not a number.
inline std::optional<int> to_pixel(double v) {
    if (std::isnan(v)) return std::nullopt;
    return static_cast<int>(std::floor(std::clamp(v, -COORD_LIMIT, COORD_LIMIT) + 0.5));
}

inline std::optional<QPoint> to_point(double x, double y) {
    const auto px = to_pixel(x), py = to_pixel(y);
    if (!px || !py) return std::nullopt;
    return QPoint(*px, *py);
}

// Text printed onto an image: the top of the text's line at the point,
// antialiased, in the surface's font and colour.
inline void print_text_on(QImage& image, const QFont& font, QPointF top_left, const QString& text,
                          const QColor& colour) {
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF metrics(font, &image);
    p.drawText(QPointF(top_left.x(), top_left.y() + metrics.ascent()), text);
}

}  // namespace lumbrith
