// The programs' drawing surfaces (Quorvel's plots, review's picPlot and
// picLegend): a widget backed
// by an image of its own size that keeps everything drawn on it until it is
// cleared. Painting the widget only shows the image, so a drawing survives being
// covered, hidden or never shown at all (the plots draw into surfaces that are
// not on screen, too).
//
// Units are pixels with y growing downwards. Coordinates are doubles, as the
// plots compute them; every coordinate is converted to a pixel by rounding to
// the nearest integer, halves upwards (floor(v + 0.5)), so 208.5 -> 209 and
// -0.5 -> 0. Coordinates that are not numbers are not drawn; huge ones are
// clamped far outside the image before conversion.
//
// Lines, boxes and filled boxes are drawn without antialiasing, so their pixels
// are exact: a line covers both its end pixels; a box outline and a filled box
// cover the pixels from one corner to the other, both included. Text may be
// antialiased.
//
// Pen and font are state of the surface, as on the original picture boxes: a
// width or style set once applies to every later line and box until changed.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>
#include <QWidget>

#include <vector>

namespace lumbrith::widgets {

enum class DrawStyle { Solid, Dotted };

class DrawingSurface : public QWidget {
public:
    // Starts white, with pen width 1, solid, and the surfaces' font: bold
    // 9.75 pt Arial (or the machine's sans-serif face where Arial is missing).
    explicit DrawingSurface(QWidget* parent = nullptr);

    // The size of the drawing in pixels: the widget's size.
    int scale_width() const;
    int scale_height() const;

    // The retained drawing, of the widget's size.
    const QImage& image() const;

    // Drawing.
    void clear(const QColor& colour);
    void fill_rect(double x1, double y1, double x2, double y2, const QColor& colour);
    void rect_outline(double x1, double y1, double x2, double y2, const QColor& colour);
    void line(double x1, double y1, double x2, double y2, const QColor& colour);
    // Consecutive lines from each point to the next, each drawn as by line()
    // (a dotted pattern starts afresh on every segment), in one go.
    void polyline(const std::vector<QPointF>& points, const QColor& colour);
    // A circle of radius r pixels about (x, y), outline only, in the pen.
    void circle(double x, double y, double r, const QColor& colour);
    // Text with the top-left corner of its line box at (x, y).
    void print_text(double x, double y, const QString& text, const QColor& colour = Qt::black);

    // Pen state. Widths below 1 count as 1.
    void set_draw_width(int width);
    void set_draw_style(DrawStyle style);
    int draw_width() const { return draw_width_; }
    DrawStyle draw_style() const { return draw_style_; }

    // Font state.
    void set_font(const QString& family, double point_size, bool bold);
    void set_font_size(double point_size);
    void set_bold(bool bold);
    const QFont& draw_font() const { return font_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brings the image to the widget's size, keeping the old drawing at the
    // top-left and whitening the new area. A hidden widget gets no resize event
    // until it is shown, so every access goes through here.
    void sync_image() const;
    QPen pen(const QColor& colour) const;

    mutable QImage image_;
    int draw_width_ = 1;
    DrawStyle draw_style_ = DrawStyle::Solid;
    QFont font_;
};

}  // namespace lumbrith::widgets
