// The review window's drawing surfaces (picPlot, picLegend) as plot canvases,
// and the track drawing on them.
#pragma once

#include "common/window/drawing_surface.h"
#include "review/render/track_drawing.h"

namespace lumbrith::review {

using widgets::DrawingSurface;
using widgets::DrawStyle;

// Draws on a DrawingSurface, which keeps the drawing and the pen and font.
class SurfaceCanvas : public PlotCanvas {
public:
    explicit SurfaceCanvas(DrawingSurface& surface) : s_(surface) {}
    int width() const override { return s_.scale_width(); }
    int height() const override { return s_.scale_height(); }
    void line(double x1, double y1, double x2, double y2, const QColor& colour) override {
        s_.line(x1, y1, x2, y2, colour);
    }
    void polyline(const std::vector<QPointF>& points, const QColor& colour) override { s_.polyline(points, colour); }
    void print_text(double x, double y, const QString& text, const QColor& colour) override {
        s_.print_text(x, y, text, colour);
    }
    void set_draw_width(int width) override { s_.set_draw_width(width); }
    void set_draw_style(PenStyle style) override {
        s_.set_draw_style(style == PenStyle::Dotted ? DrawStyle::Dotted : DrawStyle::Solid);
    }
    void set_font_size(double point_size) override { s_.set_font_size(point_size); }
    void set_bold(bool bold) override { s_.set_bold(bold); }

private:
    DrawingSurface& s_;
};

// The track drawing of track_drawing.h on the window's surfaces.
inline void set_stretch_pen(DrawingSurface& plot, const QString& status) {
    SurfaceCanvas c(plot);
    set_stretch_pen(c, status);
}

inline void draw_legend(DrawingSurface& legend) {
    SurfaceCanvas c(legend);
    draw_legend(c);
}

inline void drawmap(DrawingSurface& plot, DrawingSurface& legend, const std::vector<Fix>& fixes, const QColor& colour,
                    const QString& effort1, const PlotFit& fit, TrackJoin& join, const QColor& text_colour,
                    const std::vector<MapLine>* map) {
    SurfaceCanvas p(plot), l(legend);
    drawmap(p, l, fixes, colour, effort1, fit, join, text_colour, map);
}

}  // namespace lumbrith::review
