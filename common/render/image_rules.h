// The rules the image-backed drawing surfaces share (Quorvel's and
// try_Lumbrith's drawing surface, Quorvel's headless plots, the review
// window's plot canvas): the resolution, the rounding of a coordinate to a
// pixel, rectangles, the pen, the font and printed text.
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
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

namespace lumbrith {

// 15 twips to a pixel: 96 pixels to the inch, so that point sizes give the
// same pixel sizes as on the screens the layout was made for.
inline constexpr int TWIPS = 15;  // twips to a pixel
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

// A blank surface: white, at the surfaces' resolution.
inline QImage blank_image(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(DOTS_PER_METRE);
    image.setDotsPerMeterY(DOTS_PER_METRE);
    image.fill(Qt::white);
    return image;
}

// The pixels from one corner to the other, both included, whichever corner
// comes first. (QRect::normalized() would drop the outer row and column of a
// rectangle given from bottom-right to top-left.)
inline QRect corner_rect(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The pen of lines and outlines: square ends for hairlines, round ends for
// wider lines, mitred corners.
inline QPen surface_pen(const QColor& colour, int width, bool dotted) {
    QPen pen(colour, width, dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(width == 1 ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A font size in points; a size that is not a positive number leaves the font as it is.
inline void set_point_size(QFont& font, double point_size) {
    if (std::isfinite(point_size) && point_size > 0) font.setPointSizeF(point_size);
}

// The named family, else the sans-serif faces installed with the program.
inline void set_surface_font(QFont& font, const QString& family, double point_size, bool bold) {
    font.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    set_point_size(font, point_size);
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
