// The flight review tool's plot projection: geographic positions to pixels of
// the plot surface, the fit of a time window to that surface, and the map file
// that is overlaid on every plot.
//
// Plot units. A position of latitude lat and longitude lon (decimal degrees,
// north and east positive) has the plot coordinates
//
//   y = lat × 60                                  (minutes of latitude)
//   x = lon × 60 × cos(lat × 3.14159 / 180)
//
// where 3.14159 is the single-precision constant widened to double (not the
// full value of pi) and the cosine is taken in double precision. Both are held
// as 32-bit floats. One plot unit is a minute of latitude in both directions;
// x grows to the east, y to the north.
//
// Screen mapping. With the fit's centre and scale and the surface's current
// inner size W × H in pixels, a plot point (x, y) lies at the pixel
//
//   X = (x − xCentre) × plotScale + W / 2
//   Y = (yCentre − y) × plotScale + H / 2
//
// (origin top left, Y growing downwards), held as 32-bit floats. All
// arithmetic is in 32-bit floats, as the values are held.
//
// This file has no widget or painting code: the map comes out as screen-space
// polylines that the window draws in black, 1 pixel wide.
#pragma once

#include "review/core/survey_db.h"

#include <QString>

#include <span>
#include <vector>

namespace lumbrith::review {

// pi as the plot projection has always used it: 3.14159 in single precision.
inline constexpr double PLOT_PI = static_cast<double>(3.14159f);

// A point in plot units.
struct PlotPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

// A pixel of the plot surface (may lie outside it).
struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The plot units of a position.
PlotPoint plot_units(double lat, double lon);

// The fit of a window of fixes to the plot surface: the window's extent in
// plot units, the plot point shown at the centre of the surface and the scale
// in pixels per plot unit (zoom included).
struct PlotFit {
    float xMin = 10000.0f;
    float xMax = -10000.0f;
    float yMin = 10000.0f;
    float yMax = -10000.0f;
    float xCentre = 0.0f;
    float yCentre = 0.0f;
    float plotScale = 1.0f;
};

// Extent, in plot units, that stands in for a window whose fixes all lie on
// one point (a single fix, or several at the same place): the point is shown
// at the centre with this many plot units (minutes of latitude, about
// 18.5 km) across the narrower direction of the surface, before the 0.95
// margin and the zoom are applied. Ten minutes shows a circle-back and the
// coast around it.
inline constexpr float POINT_WINDOW_EXTENT = 10.0f;

// Fits a window to a surface of `width` × `height` pixels at `zoom`.
//
// The extent starts at xMin = yMin = 10000, xMax = yMax = −10000 and takes in
// every point; the centre is the middle of the extent. With the extents
// dx = xMax − xMin and dy = yMax − yMin, rw = W / dx and rh = H / dy (32-bit
// floats): if rw > rh the scale is H / dy, otherwise (ties included) W / dx,
// so the window fills the narrower direction. The scale is then multiplied by
// 0.95 (a margin of 2.5 % on each side of the fitting direction at zoom 1),
// rounded to a 32-bit float, and multiplied by `zoom`.
//
// Zero extents never divide:
// - zero in one direction only (all fixes on one meridian or one parallel):
//   the other direction fits, as the rule above gives when its ratio is
//   taken as infinite;
// - zero in both directions (a single fix, or all fixes at one point): the
//   extent is taken as POINT_WINDOW_EXTENT in both directions, so the scale is
//   min(W, H) / POINT_WINDOW_EXTENT before margin and zoom;
// - no points at all (the plot run never fits an empty window): the extent is
//   the point (0, 0) and the scale as for a single fix.
// A surface of zero size gives scale 0 (every point maps to its centre).
PlotFit fit_plot(std::span<const PlotPoint> points, int width, int height, float zoom);

// The same for the GPS fixes of a window, each converted with plot_units.
PlotFit fit_plot(std::span<const Fix> fixes, int width, int height, float zoom);

// The pixel of a plot point on a surface of `width` × `height` pixels.
ScreenPoint to_screen(const PlotFit& fit, PlotPoint p, int width, int height);

// The pixel of a position: plot_units, then to_screen.
ScreenPoint position_to_screen(const PlotFit& fit, double lat, double lon, int width, int height);

// ---------------------------------------------------------------------------
// The map file.
//
// A text file of records, one per line, each of two fields separated by a
// comma. A field is read by the tool's record rule: leading blanks are
// dropped; a value that starts with a double quote runs to the next double
// quote and loses its quotes; any other value runs to the first comma or the
// end of the line. Surrounding blanks do not matter for the markers and
// numbers below. Text after the second field is ignored.
//
//   "*", any      the next record is the first point of a new map line
//   "X", any      end of the map; nothing after it is read
//   lat, lon      the next point of the current line (decimal degrees,
//                 converted to 32-bit floats, "." as decimal point)
//
// The file is read whole before anything is drawn, so a bad file draws no
// map at all. These are errors, reported with the file's path and the line
// number (counted from 1):
//   - the file cannot be opened or read;
//   - a point record whose latitude or longitude is missing, empty, not a
//     number or not finite;
//   - a point record before the first "*" record (it would have nothing to
//     join to);
//   - no "X" record.
// Lines may end in LF or CRLF; a UTF-8 byte order mark is skipped. A "*"
// record followed directly by another "*" or by "X" gives an empty line,
// which is dropped. A line with a single point is kept (it draws nothing).

// One point of the map, in decimal degrees.
struct MapPoint {
    float lat = 0.0f;
    float lon = 0.0f;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

using MapLine = std::vector<MapPoint>;

// The map file's path: the data folder (with its trailing separator, as held
// in the settings), then "map/", then the map file name.
QString map_file_path(const QString& data_folder, const QString& map_name);

// Reads the map file at `path` into `lines` (cleared first). Returns false on
// any error above, with `lines` empty and `error` (may be null) set to a
// message naming the file and, where there is one, the line.
bool read_map_file(const QString& path, std::vector<MapLine>& lines, QString* error);

// The same for the file's text already in memory; `file_name` only names the
// file in messages.
bool parse_map_text(const QString& text, const QString& file_name, std::vector<MapLine>& lines, QString* error);

// Whether the map segment from `a` to `b` is drawn on a surface of
// `width` × `height` pixels. It is drawn, unclipped, when all six hold:
// a.X × b.X > 0, a.X < W, b.X < W, a.Y × b.Y > 0, a.Y < H, b.Y < H;
// otherwise it is left out whole.
bool map_segment_drawn(ScreenPoint a, ScreenPoint b, int width, int height);

// The map as it is drawn with `fit` on a surface of `width` × `height`
// pixels: each map line's points go to pixels, and each run of consecutive
// drawn segments (map_segment_drawn) becomes one screen polyline of at least
// two points. A map line breaks into several polylines where a segment is
// left out; a line with a single point gives none.
std::vector<std::vector<ScreenPoint>> map_screen_polylines(const std::vector<MapLine>& lines, const PlotFit& fit,
                                                           int width, int height);

}  // namespace lumbrith::review
