// Drawing of the flight track, its legend and the map; see track_drawing.h.
#include "review/render/track_drawing.h"

#include <QFontMetricsF>
#include <QRectF>

#include "common/render/canvas_state.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumbrith::review {

// The smaller ratio decides, then the clamp applies: 2000×1000 gives min(2.0, 1.538) = 1.538;
// 400×300 gives 0.4, raised to 0.8; 3000×2000 gives 3.0, cut to 2.0.
double plot_scale(int width, int height) { return std::clamp(std::min(width / 1000.0, height / 650.0), 0.8, 2.0); }

// Halving, rounding and doubling plus one always gives an odd size. At scale 1: 13/2 − 0.5 = 6.0,
// rounded to 6, gives 13. At 1.5: 19.5/2 − 0.5 = 9.25, rounded to 9, gives 19. At 0.8: 10.4/2 −
// 0.5 = 4.7, rounded to 5, gives 11.
int marker_size(double scale) { return 2 * int(std::lround(MARKER_SIZE * scale / 2 - 0.5)) + 1; }

QRectF sighting_mark(const SightingPlacement& p) {
    const QPointF a(p.animal_pixel.x, p.animal_pixel.y), b(p.aircraft_pixel.x, p.aircraft_pixel.y);
    // normalized() gives a box of positive size whichever side of the aircraft the animal lies on;
    // the 2-pixel margin keeps labels off the line's ends.
    return QRectF(a, b).normalized().adjusted(-2, -2, 2, 2);
}

std::vector<std::optional<QPointF>> place_labels(const std::vector<SightingPlacement>& placements, const QFont& font,
                                                 const std::vector<QRectF>& marks, const QRectF& bounds) {
    const QFontMetricsF metrics(font);
    // One slot per placement, so indices match run.placements; slots of undrawn sightings stay
    // nullopt.
    std::vector<std::optional<QPointF>> at(placements.size());
    // Every mark is there before any label is placed.
    std::vector<QRectF> taken = marks;
    for (const SightingPlacement& p : placements)
        if (p.drawn) taken.push_back(sighting_mark(p));
    // Labels are placed first come, first served in placement order: an earlier label can take the
    // only free spot near a later sighting.
    for (std::size_t k = 0; k < placements.size(); ++k) {
        const SightingPlacement& p = placements[k];
        if (!p.drawn) continue;
        const QRectF mark = sighting_mark(p);
        const double w = metrics.horizontalAdvance(p.label), h = metrics.height();
        const double top = p.animal_pixel.y - h / 2;
        const QRectF sides[] = {QRectF(mark.right() + 3, top, w, h), QRectF(mark.left() - 3 - w, top, w, h)};
        // Steps 0 to LABEL_MOVES give five heights; each height tries the right side before the
        // left, and the loop stops as soon as at[k] is set.
        for (int step = 0; step <= LABEL_MOVES && !at[k]; ++step) {
            // Down one label height, then up one, down two, up two...
            const double dy = h * ((step + 1) / 2) * (step % 2 ? 1 : -1);
            for (const QRectF& side : sides) {
                const QRectF moved = side.translated(0, dy);
                // An empty bounds means no limit; otherwise the whole moved label must lie inside
                // it, not just overlap it.
                const bool free =
                    (bounds.isEmpty() || bounds.contains(moved)) &&
                    std::none_of(taken.begin(), taken.end(), [&](const QRectF& r) { return r.intersects(moved); });
                if (!free) continue;
                // The chosen box becomes an obstacle, so no later label can cover this one.
                taken.push_back(moved);
                at[k] = moved.topLeft();
                break;
            }
        }
    }
    return at;
}

QString labels_left_out_text(int left_out) {
    // Only exactly one gets the singular form; any other count, 0 included, takes the plural text.
    return left_out == 1 ? QStringLiteral("1 sighting label left out")
                         : QStringLiteral("%1 sighting labels left out").arg(left_out);
}

QColor stretch_colour(const QString& s) {
    // Converts the shared condition colour, so the track and the legend's swatches use the same
    // mapping.
    const Rgb c = condition_colour(s);
    return QColor(c.red, c.green, c.blue);
}

void set_stretch_pen(PlotCanvas& plot, const QString& status) {
    // Only the exact text "C" is dotted; "c", " C" and any other status get the solid 2-pixel pen.
    if (status == QLatin1String("C")) {
        plot.set_draw_width(1);
        plot.set_draw_style(PenStyle::Dotted);
    } else {
        plot.set_draw_width(2);
        plot.set_draw_style(PenStyle::Solid);
    }
}

namespace {

// The legend's rows at `scale`: the pitch between rows and the top margin.
struct LegendRows {
    // swatch_left to swatch_right is the colour line's x span; text_left is where each row's text
    // starts.
    double pitch, top, swatch_left, swatch_right, text_left;
};

LegendRows legend_rows(double scale) {
    // At scale 1: pitch 15, top 4, swatch from x 5 to 30, text at 36; at scale 2 every value
    // doubles (30, 8, 10, 60, 72).
    return LegendRows{LEGEND_PITCH * scale, 4 * scale, 5 * scale, 30 * scale, 36 * scale};
}

struct LegendRow {
    QColor colour;
    const char* text;
};

// Condition rows: the track's colours. Sighting rows: the labels' colours.
const LegendRow CONDITION_ROWS[] = {
    {QColor(0, 255, 0), "gg or g"},  {QColor(255, 255, 0), "gm or mg"}, {QColor(255, 192, 128), "mm or m"},
    {QColor(255, 0, 0), "mp or pm"}, {QColor(255, 0, 255), "gp or pg"}, {QColor(192, 192, 192), "pp or p etc"},
};
const char* const SIGHTING_ROWS[] = {"leading sighting", "trailing sighting", "single sighting"};
// Same order as SIGHTING_ROWS: entry k is the pass letter whose label colour row k shows; the
// empty text stands for a single sighting.
const char* const SIGHTING_PASSES[] = {"L", "T", ""};

}  // namespace

QFont legend_font(double scale) {
    QFont font;
    set_surface_font(font, QStringLiteral("Arial"), LEGEND_PT * scale, false);
    return font;
}

QSize legend_size(double scale) {
    // At scale 1 this is 140 × 158 (2·4 + 10·15); at 1.5 it is 210 × 237.
    return QSize(int(std::lround(LEGEND_WIDTH * scale)), int(std::lround(LEGEND_HEIGHT * scale)));
}

QRectF legend_caption_rect(double scale) {
    const LegendRows r = legend_rows(scale);
    const QSize size = legend_size(scale);
    // The top of the tenth row: at scale 1 the box is x 5, y 4 + 9·15 = 139, 135 wide and 15 high.
    return QRectF(r.swatch_left, r.top + (LEGEND_ROWS - 1) * r.pitch, size.width() - r.swatch_left, r.pitch);
}

void draw_legend(PlotCanvas& legend, double scale) {
    const LegendRows r = legend_rows(scale);
    const QFont font = legend_font(scale);
    const double line = QFontMetricsF(font).height();
    legend.clear(Qt::white);
    // The font goes to the canvas by family and size, because the canvas takes those rather than a
    // QFont.
    legend.set_font(font.families().value(0), font.pointSizeF(), false);
    // The caller's pen width is saved here and restored after the swatches, so drawing the legend
    // leaves the pen unchanged.
    const int width = legend.draw_width();
    // At scale 1 the swatch is 4 pixels thick; at 0.8, 3.2 rounds to 3, and 3 is also the least
    // width.
    legend.set_draw_width(std::max(3, int(std::lround(4 * scale))));
    for (int k = 0; k < 6; ++k) {
        // The middle of row k, e.g. 4 + 0.5·15 = 11.5 at scale 1. The text's top is set half a
        // line above it, so text and swatch share a centre.
        const double middle = r.top + (k + 0.5) * r.pitch;
        legend.line(r.swatch_left, middle, r.swatch_right, middle, CONDITION_ROWS[k].colour);
        legend.print_text(r.text_left, middle - line / 2, QLatin1String(CONDITION_ROWS[k].text), LEGEND_TEXT);
    }
    legend.set_draw_width(width);
    for (int k = 0; k < 3; ++k) {
        const double middle = r.top + (6 + k + 0.5) * r.pitch;
        const Rgb c = sighting_label_colour(QLatin1String(SIGHTING_PASSES[k]));
        // Bold is switched on only for the "S" and off again, so the row texts stay normal weight.
        legend.set_bold(true);
        legend.print_text(r.swatch_left + 8 * scale, middle - line / 2, QStringLiteral("S"),
                          QColor(c.red, c.green, c.blue));
        legend.set_bold(false);
        legend.print_text(r.text_left, middle - line / 2, QLatin1String(SIGHTING_ROWS[k]), LEGEND_TEXT);
    }
}

void drawmap(PlotCanvas& plot, PlotCanvas& legend, const std::vector<Fix>& fixes, const QColor& colour,
             const QString& effort1, const PlotFit& fit, TrackJoin& join, const QColor& text_colour,
             const std::vector<MapLine>* map, QRectF* label_box) {
    // The box is cleared first, so it is empty on every early return.
    if (label_box) *label_box = QRectF();
    // With no fixes nothing is drawn: `join` keeps the previous end and the legend is not redrawn.
    if (fixes.empty()) return;
    const int W = plot.scale_width();
    const int H = plot.scale_height();
    const double scale = plot_scale(W, H);

    // Resetting here means no join line is drawn across the start of a new leg.
    if (starts_leg(effort1)) join = TrackJoin{};

    const ScreenPoint p0 = position_to_screen(fit, fixes.front().lat, fixes.front().lon, W, H);
    ScreenPoint anchor = p0;
    // The join line is drawn only when both saved coordinates are non-zero. Its middle becomes the
    // label's anchor: an end at (100, 200) and a first fix at (140, 220) give an anchor of (120,
    // 210).
    if (join.lastX != 0.0f && join.lastY != 0.0f) {
        plot.line(join.lastX, join.lastY, p0.x, p0.y, colour);
        anchor = ScreenPoint{(join.lastX + p0.x) / 2.0f, (join.lastY + p0.y) / 2.0f};
    }

    float shift = 0.0f;
    // `join` is overwritten with each later point, so it ends at the last fix; with a single fix
    // it stays (0, 0).
    join = TrackJoin{};
    std::vector<QPointF> track;
    track.reserve(fixes.size());
    track.emplace_back(p0.x, p0.y);
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        const ScreenPoint p = position_to_screen(fit, fixes[i].lat, fixes[i].lon, W, H);
        // Only the first two fixes set the shift: moving towards larger x gives −5, which puts the
        // label to the left of the anchor.
        if (i == 1) shift = p0.x < p.x ? -5.0f : 5.0f;
        track.emplace_back(p.x, p.y);
        join = TrackJoin{p.x, p.y};
    }
    plot.polyline(track, colour);

    // This size and bold stay in force after the call; draw_plot_run reads this size back as the
    // stretch letters' size.
    plot.set_font_size(STRETCH_LABEL_PT * scale);
    plot.set_bold(true);
    if (effort1 != QLatin1String("A") && !effort1.isEmpty()) {
        const QFontMetricsF metrics(plot.draw_font());
        const QRectF box(anchor.x + (shift - 2.0) * scale, anchor.y - 3 * scale - metrics.height(),
                         metrics.horizontalAdvance(effort1), metrics.height());
        plot.print_text(box.left(), box.top(), effort1, text_colour);
        if (label_box) *label_box = box;
    }

    // The legend is redrawn for each stretch that has fixes, at the plot's current scale.
    draw_legend(legend, scale);

    // The map is drawn after every stretch, so it always lies over the track drawn so far.
    if (!map) return;
    plot.set_draw_width(1);
    for (const auto& line : map_screen_polylines(*map, fit, W, H)) {
        std::vector<QPointF> points;
        points.reserve(line.size());
        for (const ScreenPoint& p : line) points.emplace_back(p.x, p.y);
        plot.polyline(points, Qt::black);
    }
    // The pen is left at width 2, whatever width the stretch pen had.
    plot.set_draw_width(2);
}

bool draw_plot_run(PlotCanvas& plot, PlotCanvas& legend, const PlotRunResult& run, TrackJoin& join) {
    // Turns the run's optional map into the pointer drawmap takes; null means no map.
    const std::vector<MapLine>* map = run.map ? &*run.map : nullptr;
    const double scale = plot_scale(plot.scale_width(), plot.scale_height());
    std::vector<QRectF> letters;
    for (const TrackStretch& s : run.stretches) {
        // A stretch that does not set the pen is drawn with the pen left by the previous stretch
        // or by the map's width reset.
        if (s.sets_pen) set_stretch_pen(plot, s.effort1);
        QRectF letter;
        drawmap(plot, legend, s.fixes, QColor(s.colour.red, s.colour.green, s.colour.blue), s.effort1, run.fit, join,
                Qt::black, map, &letter);
        // Only drawn letters become obstacles; "A" stretches and empty statuses leave nothing to
        // avoid.
        if (!letter.isEmpty()) letters.push_back(letter);
    }
    // Saved before the note and label sizes change the font, so the stretch letters' size can be
    // restored at the end.
    const double letter_size = plot.draw_font().pointSizeF();
    // The note of labels left out, should there be one, and the legend keep
    // their places free of labels.
    plot.set_bold(true);
    plot.set_font_size(NOTE_PT * scale);
    const QFontMetricsF note_metrics(plot.draw_font());
    // The box is sized for "999 sighting labels left out" and reserved even when no label is left
    // out, so the spot is free whenever the note is needed. It lies 5·s from the left and 4·s
    // above the bottom.
    const QRectF note(5 * scale, plot.scale_height() - 4 * scale - note_metrics.height(),
                      note_metrics.horizontalAdvance(labels_left_out_text(999)), note_metrics.height());
    letters.push_back(note);
    letters.push_back(QRectF(LEGEND_LEFT, LEGEND_TOP, legend.scale_width(), legend.scale_height()));
    plot.set_font_size(SIGHTING_LABEL_PT * scale);
    const std::vector<std::optional<QPointF>> labels =
        place_labels(run.placements, plot.draw_font(), letters, QRectF(0, 0, plot.scale_width(), plot.scale_height()));
    int left_out = 0;
    for (std::size_t k = 0; k < run.placements.size(); ++k) {
        const SightingPlacement& p = run.placements[k];
        if (!p.drawn) continue;
        // Each sighting's line is drawn at width 1 even when its label is left out; the pen then
        // goes back to 2.
        plot.set_draw_width(1);
        plot.line(p.animal_pixel.x, p.animal_pixel.y, p.aircraft_pixel.x, p.aircraft_pixel.y,
                  QColor(SIGHTING_LINE_COLOUR.red, SIGHTING_LINE_COLOUR.green, SIGHTING_LINE_COLOUR.blue));
        plot.set_draw_width(2);
        if (labels[k])
            plot.print_text(labels[k]->x(), labels[k]->y(), p.label,
                            QColor(p.label_colour.red, p.label_colour.green, p.label_colour.blue));
        else
            ++left_out;
    }
    if (left_out > 0) {
        plot.set_font_size(NOTE_PT * scale);
        plot.print_text(note.left(), note.top(), labels_left_out_text(left_out), Qt::black);
    }
    // QFont reports a point size of −1 when its size is set in pixels; in that case the size is
    // not restored.
    if (letter_size > 0) plot.set_font_size(letter_size);
    // Reports whether the run had any stretch, even if none of its stretches had fixes.
    return !run.stretches.empty();
}

}  // namespace lumbrith::review
