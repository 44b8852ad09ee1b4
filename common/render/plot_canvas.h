// What every plot of the suite is drawn on: Quorvel's detection, offset and
// timeline plots, review's track and legend. An image without any widget
// (image_canvas.h: the headless plots and the tests) and the windows' drawing
// surfaces (common/window/drawing_surface.h) both draw through ImageCanvas, so
// the same calls give the same pixels headless and in a window.
//
// Units are pixels with y growing downwards; the scale is the canvas's size.
// Coordinates are doubles, as the plots compute them; every coordinate is
// converted to a pixel by rounding to the nearest integer, halves upwards
// (floor(v + 0.5)), so 208.5 -> 209 and -0.5 -> 0. Coordinates that are not
// numbers are not drawn; huge ones are clamped far outside before conversion.
//
// Lines, boxes, filled boxes and circles are drawn without antialiasing, so
// their pixels are exact: a line 1 pixel wide has square caps, a wider one
// round caps, and covers both its end pixels; a box outline and a filled box
// cover the pixels from one corner to the other, both included. Text may be
// antialiased and has the top-left corner of its line box at the given point.
//
// Pen and font are state, as on the original picture boxes: a width, style or
// size set once applies to every later line, box or text until changed.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <vector>

namespace lumbrith {

enum class PenStyle { Solid, Dotted };

class PlotCanvas {
public:
    virtual ~PlotCanvas() = default;

    // The size of the drawing in pixels.
    virtual int scale_width() const = 0;
    virtual int scale_height() const = 0;

    // Drawing.
    virtual void clear(const QColor& colour) = 0;
    virtual void fill_rect(double x1, double y1, double x2, double y2, const QColor& colour) = 0;
    virtual void rect_outline(double x1, double y1, double x2, double y2, const QColor& colour) = 0;
    virtual void line(double x1, double y1, double x2, double y2, const QColor& colour) = 0;
    // Consecutive lines from each point to the next, each drawn as by line()
    // (a dotted pattern starts afresh on every segment), in one go.
    virtual void polyline(const std::vector<QPointF>& points, const QColor& colour) = 0;
    // A circle of radius r pixels about (x, y), outline only, in the pen.
    virtual void circle(double x, double y, double r, const QColor& colour) = 0;
    // Text with the top-left corner of its line box at (x, y).
    virtual void print_text(double x, double y, const QString& text, const QColor& colour) = 0;
    void print_text(double x, double y, const QString& text) { print_text(x, y, text, Qt::black); }

    // Pen state. Widths below 1 count as 1.
    virtual void set_draw_width(int width) = 0;
    virtual void set_draw_style(PenStyle style) = 0;
    virtual int draw_width() const = 0;
    virtual PenStyle draw_style() const = 0;

    // Font state: the named family (else the sans-serif faces installed with
    // the programs); a size that is not a positive number leaves the size.
    virtual void set_font(const QString& family, double point_size, bool bold) = 0;
    virtual void set_font_size(double point_size) = 0;
    virtual void set_bold(bool bold) = 0;
    virtual const QFont& draw_font() const = 0;
};

}  // namespace lumbrith
