// Drawing of the flight track on the review window's plot: the colour and pen
// of a track stretch, the stretch itself with its join to the previous one and
// its effort label, the legend, and the map overlaid after every stretch.
//
// A stretch is the track between two effort events. It is drawn in the colour
// of the condition code in force (the observers' subjective code: g good,
// m moderate, p poor, one letter per side or one for both) and in a pen that
// shows the effort status that opened it: a circle-back (C) thin and dotted,
// anything else 2 pixels wide and solid.
#pragma once

#include "common/render/plot_canvas.h"
#include "review/core/plot_run.h"
#include "review/core/projection.h"
#include "review/core/survey_db.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace lumbrith::review {

// The colour of a stretch by its condition code (exact, case-sensitive):
// gg/g green, mg/gm yellow, mm/m light orange, pm/mp red, pg/gp magenta, and
// grey for any other text, the empty text included.
QColor stretch_colour(const QString& subjective);

// The pen of a stretch by the status that opened it: "C" 1 pixel dotted,
// anything else 2 pixels solid. Sets the pen of `plot`.
void set_stretch_pen(PlotCanvas& plot, const QString& status);

// Where the previous stretch of track ended, in pixels of the plot; (0, 0)
// means none, so the next stretch starts unjoined.
struct TrackJoin {
    float lastX = 0.0f;
    float lastY = 0.0f;
};

// How much the texts and marks of the plot grow with it: the smaller of its
// width over 1000 pixels and its height over 650 (1 at the window's designed
// size), kept from 0.8 (a small window keeps legible text) to 2.
double plot_scale(int width, int height);

// Sizes in points at scale 1: the stretch letters (B, C, R), the sighting
// labels, the legend's texts and the note of labels left out.
inline constexpr double STRETCH_LABEL_PT = 9, SIGHTING_LABEL_PT = 9, LEGEND_PT = 9, NOTE_PT = 9;
// The aircraft marker's diameter in pixels at scale 1.
inline constexpr int MARKER_SIZE = 13;
// The marker's diameter at `scale`: an odd number of pixels, so that it has
// a centre pixel.
int marker_size(double scale);

// The legend, readable on white: six condition rows, each a swatch of the
// track's colour (a line 4 pixels thick at scale 1 from x 5 to 30) beside its
// text in dark grey; three sighting rows, each an "S" in the label colour of
// its pass (leading red, trailing dark blue, single black) beside dark text;
// and a last row for the transect of the last sighting. At scale 1 the rows
// are LEGEND_PITCH pixels apart, 4 pixels from the top, and the legend is
// LEGEND_WIDTH × LEGEND_HEIGHT pixels; every size scales with `scale`.
inline constexpr int LEGEND_LEFT = 8, LEGEND_TOP = 8;  // its place on the plot, in pixels
inline constexpr int LEGEND_ROWS = 6 + 3 + 1;
inline constexpr int LEGEND_PITCH = 15;
inline constexpr int LEGEND_WIDTH = 140;
inline constexpr int LEGEND_HEIGHT = 2 * 4 + LEGEND_ROWS * LEGEND_PITCH;
QSize legend_size(double scale);
// Where the transect's caption goes on the legend (the last row).
QRectF legend_caption_rect(double scale);
// The legend's font (normal weight) at `scale`.
QFont legend_font(double scale);
// Clears `legend` (of legend_size(scale)) to white and draws it at `scale`.
void draw_legend(PlotCanvas& legend, double scale);
// Dark grey of the legend's texts.
inline const QColor LEGEND_TEXT(34, 34, 34);

// One stretch of track on `plot` with the pen set by the caller, at the scale
// s = plot_scale of the plot's size:
// - `fixes` (oldest first, at least one) mapped with `fit`;
// - a stretch opened by "B" or the empty status starts a new leg: `join` is
//   reset first; otherwise, when the previous stretch left an end, a line in
//   `colour` joins that end to the first fix and the label moves to the
//   middle of that line;
// - the label (the status letter, none for "A"), bold, STRETCH_LABEL_PT × s
//   (which stays the plot's font size), in `text_colour`, standing above the
//   track: its box's left edge 2 s pixels left of the anchor, and 5 s further
//   left when the stretch starts eastwards or 5 s right otherwise (no shift
//   for a single fix), its bottom edge 3 s pixels above the anchor;
//   `label_box` (may be null) receives the box, empty when none is drawn;
// - `join` is left at the last point drawn, or (0, 0) for a single fix;
// - the legend is drawn on `legend` (draw_legend at scale s);
// - with `map` (the map lines, or null when the map is off) the map is drawn
//   over it in black with pen width 1, after which the plot's pen width is 2.
void drawmap(PlotCanvas& plot, PlotCanvas& legend, const std::vector<Fix>& fixes, const QColor& colour,
             const QString& effort1, const PlotFit& fit, TrackJoin& join, const QColor& text_colour,
             const std::vector<MapLine>* map, QRectF* label_box = nullptr);

// The mark of a drawn sighting: the box of its line from the animal to the
// aircraft, 2 pixels wider on every side.
QRectF sighting_mark(const SightingPlacement& p);

// Where the sighting labels go, in `font`, so that none covers another label,
// a sighting's mark (sighting_mark) or any of `marks` (the stretch letters,
// the legend, the note of labels left out), and each lies inside `bounds`
// (the plot; no bounds when it is empty):
// each drawn sighting's label in the order of the placements is tried beside
// its own mark, centred on the animal's height, first at its right (its left
// edge 3 pixels past the mark's right), then at its left, then both sides
// moved down and up by whole label heights (down one, up one, down two, ...
// at most LABEL_MOVES moves); nullopt for a label that finds no free place
// (and for a sighting not drawn).
inline constexpr int LABEL_MOVES = 4;
std::vector<std::optional<QPointF>> place_labels(const std::vector<SightingPlacement>& placements, const QFont& font,
                                                 const std::vector<QRectF>& marks = {},
                                                 const QRectF& bounds = QRectF());

// The note of the labels left out: "1 sighting label left out",
// "3 sighting labels left out".
QString labels_left_out_text(int left_out);

// Draws what a plot run found, in the order the run met it: every stretch
// (its pen, unless it keeps the pen in force, then drawmap with the run's map
// when there is one), then every placed sighting: a red line 1 pixel wide
// from the animal to the aircraft, and its label (species and time, where
// place_labels puts it inside the plot, clear of the marks, the stretch
// letters, the legend (at LEGEND_LEFT, LEGEND_TOP, of the legend canvas's size)
// and the place of the note below; left out where it finds no place) bold in
// SIGHTING_LABEL_PT × s in the colour of its pass; when labels were left out,
// labels_left_out_text in black NOTE_PT × s at the plot's lower left corner; the plot is left with pen width 2 and the
// stretch letters' font size. `join` carries the end of the previous stretch
// between runs. Returns whether any stretch was drawn (the legend is then to
// be shown).
bool draw_plot_run(PlotCanvas& plot, PlotCanvas& legend, const PlotRunResult& run, TrackJoin& join);

}  // namespace lumbrith::review
