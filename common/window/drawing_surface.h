// The programs' drawing surfaces (Quorvel's plots, review's picPlot and
// picLegend): a widget backed by an image of its own size that keeps
// everything drawn on it until it is cleared. Painting the widget only shows
// the image, so a drawing survives being covered, hidden or never shown at
// all (the plots draw into surfaces that are not on screen, too).
//
// It is a plot canvas (common/render/plot_canvas.h, where the pixel rules
// are) and draws through an ImageCanvas, the canvas of the headless plots, so
// a plot gives the same pixels on a surface as on an image.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

#include "common/render/image_canvas.h"
#include "common/render/plot_canvas.h"

namespace lumbrith::widgets {

class DrawingSurface : public QWidget, public PlotCanvas {
public:
    // Starts white, with the pen and font of a new ImageCanvas.
    explicit DrawingSurface(QWidget* parent = nullptr);

    // The size of the drawing in pixels: the widget's size.
    int scale_width() const override;
    int scale_height() const override;

    // The retained drawing, of the widget's size.
    const QImage& image() const;

    // Every drawing call draws on the image, then asks for a repaint.
    void clear(const QColor& colour) override {
        synced().clear(colour);
        update();
    }
    void fill_rect(double x1, double y1, double x2, double y2, const QColor& colour) override {
        synced().fill_rect(x1, y1, x2, y2, colour);
        update();
    }
    void rect_outline(double x1, double y1, double x2, double y2, const QColor& colour) override {
        synced().rect_outline(x1, y1, x2, y2, colour);
        update();
    }
    void line(double x1, double y1, double x2, double y2, const QColor& colour) override {
        synced().line(x1, y1, x2, y2, colour);
        update();
    }
    void polyline(const std::vector<QPointF>& points, const QColor& colour) override {
        synced().polyline(points, colour);
        update();
    }
    void circle(double x, double y, double r, const QColor& colour) override {
        synced().circle(x, y, r, colour);
        update();
    }
    using PlotCanvas::print_text;
    void print_text(double x, double y, const QString& text, const QColor& colour) override {
        synced().print_text(x, y, text, colour);
        update();
    }

    void set_draw_width(int width) override { canvas_.set_draw_width(width); }
    void set_draw_style(PenStyle style) override { canvas_.set_draw_style(style); }
    int draw_width() const override { return canvas_.draw_width(); }
    PenStyle draw_style() const override { return canvas_.draw_style(); }

    void set_font(const QString& family, double point_size, bool bold) override {
        canvas_.set_font(family, point_size, bold);
    }
    void set_font_size(double point_size) override { canvas_.set_font_size(point_size); }
    void set_bold(bool bold) override { canvas_.set_bold(bold); }
    const QFont& draw_font() const override { return canvas_.draw_font(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brings the image to the widget's size (see ImageCanvas::resize). A
    // hidden widget gets no resize event until it is shown, so every access
    // goes through here.
    ImageCanvas& synced() const;

    mutable ImageCanvas canvas_;
};

}  // namespace lumbrith::widgets
