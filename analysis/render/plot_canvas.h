// An image to draw Quorvel's plots on without a window (the command line's
// --plots), with the drawing calls of the window's drawing surfaces and their
// pixel rules: coordinates in pixels, rounded to the nearest pixel with halves
// upwards, lines and boxes without antialiasing and covering both ends, pen
// and font kept as state. Needs a GUI application (for the fonts), no widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "analysis/core/simulation.h"
#include "analysis/core/state.h"
#include "common/window/drawing_surface.h"

namespace lumbrith::analysis {

// The sizes of the window's drawing surfaces in twips (15 to a pixel).
struct SurfaceTwips {
    int width, height;
};
inline constexpr SurfaceTwips PIC_GAMMA{6135, 2535}, PIC_HAZARD{6255, 2655}, PIC_CIRCLE{6135, 3735};

class PlotCanvas {
public:
    PlotCanvas(int width, int height);  // white, pen width 1 solid, bold 9.75 pt sans-serif

    int scale_width() const { return image_.width(); }
    int scale_height() const { return image_.height(); }
    const QImage& image() const { return image_; }

    void clear(const QColor& colour);
    void fill_rect(double x1, double y1, double x2, double y2, const QColor& colour);
    void rect_outline(double x1, double y1, double x2, double y2, const QColor& colour);
    void line(double x1, double y1, double x2, double y2, const QColor& colour);
    void print_text(double x, double y, const QString& text, const QColor& colour = Qt::black);
    void set_draw_width(int width) { draw_width_ = width < 1 ? 1 : width; }
    void set_draw_style(widgets::DrawStyle style) { draw_style_ = style; }
    void set_font(const QString& family, double point_size, bool bold);
    void set_font_size(double point_size);

private:
    QImage image_;
    int draw_width_ = 1;
    widgets::DrawStyle draw_style_ = widgets::DrawStyle::Solid;
    QFont font_;
};

// The segment timeline of a simulated run, as on the window's background: a
// grey bar for each active segment c at y = 20 c + 70, a blue tick for a
// leading-pass sighting, a red one where a circle-back starts.
template <class Surface>
void draw_timeline(Surface& surface, const std::vector<TimelineMark>& marks) {
    for (const TimelineMark& m : marks) {
        const double y = 20.0 * m.segment + 70;
        switch (m.kind) {
            case TimelineMark::Segment:
                surface.fill_rect(0, y, 600, y + 5, QColor(200, 200, 200));
                break;
            case TimelineMark::Sighting:
                surface.line(m.second, y, m.second, y + 5, QColor(0, 0, 255));
                break;
            case TimelineMark::CircleBack:
                surface.line(m.second, y, m.second, y + 5, QColor(255, 0, 0));
                break;
        }
    }
}

// Writes the detection-function plot (detection.png), both offset plots
// (offsets.png, the picGamma plot; offset_histogram.png, the picCircle plot)
// and, when `timeline` is not empty, timeline.png into `folder`, drawn from the
// survey tables and the panel's detection parameters as the window draws them.
// False (with a message naming the file) when a file cannot be written.
bool write_plots(const std::string& folder, const SurveyTables& tables, const WindowState& state,
                 const double detection[5], double swim, const std::vector<TimelineMark>& timeline, std::string* error);

}  // namespace lumbrith::analysis
