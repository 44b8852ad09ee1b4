// What the review plot is drawn on: the window's drawing surfaces, or an
// image of the same size for the headless plot (review --plot-day). Both
// follow one set of rules, so the two give the same pixels:
//
// Units are pixels with y growing downwards. Every coordinate is converted to
// a pixel by rounding to the nearest integer, halves upwards; coordinates that
// are not numbers are not drawn, huge ones are clamped far outside. Lines are
// drawn without antialiasing; a line 1 pixel wide has square caps, a wider
// one round caps. Text has the top-left corner of its line box at the given
// point. Pen and font are state: a width, style or size set once applies to
// every later line or text until changed.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>

#include <vector>

namespace lumbrith::review {

enum class PenStyle { Solid, Dotted };

class PlotCanvas {
public:
    virtual ~PlotCanvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void line(double x1, double y1, double x2, double y2, const QColor& colour) = 0;
    // Consecutive lines from each point to the next, each drawn as by line().
    virtual void polyline(const std::vector<QPointF>& points, const QColor& colour) = 0;
    virtual void print_text(double x, double y, const QString& text, const QColor& colour) = 0;
    virtual void set_draw_width(int width) = 0;
    virtual void set_draw_style(PenStyle style) = 0;
    virtual void set_font_size(double point_size) = 0;
    virtual void set_bold(bool bold) = 0;
};

// An image drawn on without any widget: white at the start, 96 pixels to the
// inch, pen 1 pixel solid, bold 9.75 pt Arial (or the machine's sans-serif
// face where Arial is missing).
class ImageCanvas : public PlotCanvas {
public:
    ImageCanvas(int width, int height);

    const QImage& image() const { return image_; }
    QImage& image() { return image_; }

    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void line(double x1, double y1, double x2, double y2, const QColor& colour) override;
    void polyline(const std::vector<QPointF>& points, const QColor& colour) override;
    void print_text(double x, double y, const QString& text, const QColor& colour) override;
    void set_draw_width(int width) override;
    void set_draw_style(PenStyle style) override { style_ = style; }
    void set_font_size(double point_size) override;
    void set_bold(bool bold) override { font_.setBold(bold); }
    void set_font(const QString& family, double point_size, bool bold);

private:
    QImage image_;
    int width_ = 1;
    PenStyle style_ = PenStyle::Solid;
    QFont font_;
};

}  // namespace lumbrith::review
