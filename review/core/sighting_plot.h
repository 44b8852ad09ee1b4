// Placement of the sightings on the review plot, without the window.
//
// A sighting is recorded with its time, the side of the aircraft and the
// angle below the horizontal at which the observer saw the animal. The plot
// puts the aircraft at the sighting time by interpolating between the GPS
// fixes around it, puts the animal at the perpendicular distance the angle
// gives, on the recorded side of the track, and draws a short red line from
// the animal to the aircraft with a label of species and time, coloured by
// leading / trailing / single sighting.
//
// Geometry, in plot units (projection.h); every named value is a 32-bit
// float, computed from its operands in double and rounded once when stored:
//
//   P1 = (x1, y1) at t1   the last fix before the sighting time t
//   P2 = (x2, y2) at t2   the first fix at or after t
//   f  = (t − t1) / (t2 − t1)          both in whole seconds
//   dx = x2 − x1,  dy = y2 − y1
//   A  = (f × dx + x1, f × dy + y1)    the aircraft at t
//   d  = 0.183 / tan(dec_angle × 3.14159 / 180)   0 for a Null angle
//   (px, py) = (−dy, dx) for side "L" (a quarter turn left of the flight),
//              ( dy, −dx) for any other side (a quarter turn right)
//   len = √(dx² + dy²),  k = |d| / len
//   S  = (xa + px × k, ya + py × k)    the animal
//
// The label, the species immediately followed by the time text ("hp10:21:30"),
// has its top left corner at (Xs − 4, Ys − 5), where (Xs, Ys) is the pixel of S.
//
// Where the fixes do not bracket the sighting, or the geometry would divide
// by zero, the placement stays finite:
//   - all fixes before t: the aircraft is at the last fix (P1 = the fix before
//     it, or the same fix when there is only one; P2 = the last fix; f = 1);
//   - all fixes at or after t: the aircraft is at the first fix (P1 = the
//     first fix, P2 = the next one, or the same fix when there is only one;
//     f = 0);
//   so the offset keeps the direction of flight of the nearest two fixes;
//   - P1 and P2 at the same position (len = 0): no direction of flight, so the
//     animal is drawn at the aircraft;
//   - a dec_angle whose distance is not a finite 32-bit float (0 degrees, where
//     the tangent is 0): d = 0, the animal is drawn at the aircraft.
#pragma once

#include "review/core/projection.h"
#include "review/core/survey_db.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <span>

namespace lumbrith::review {

// An RGB colour, 0 to 255 each.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colour of the line from the animal to the aircraft.
inline constexpr Rgb SIGHTING_LINE_COLOUR{255, 0, 0};

// Label colour by LT: "L" leading (255, 0, 0), "T" trailing (0, 0, 192), any
// other value a single sighting (0, 0, 0).
Rgb sighting_label_colour(const QString& LT);

// The caption of Label1 while a sighting is plotted: "transect " and the text
// of transect_no ("transect " alone when it is Null or empty).
QString transect_caption(const Sighting& s);

// The time window whose fixes place a sighting at `t`: t − 120 s to t + 120 s,
// both ends included (SurveyDb::gps). The bounds are real moments, so a
// sighting near midnight reaches into the neighbouring day.
struct FixWindow {
    QDateTime from;
    QDateTime to;
};
FixWindow sighting_fix_window(const QDateTime& t);

// Where one sighting goes on the plot.
struct SightingPlacement {
    // False when the window held no fix: nothing is drawn for the sighting and
    // gps_missing_message is shown. All other fields are then left at defaults.
    bool drawn = false;

    // "GPS records missing from HH:mm:ss to HH:mm:ss" (t − 120 s and
    // t + 120 s); set only when nothing is drawn.
    QString gps_missing_message;

    // "porpoise dec angle missing at HH:mm:ss, zero distance assumed", for a
    // drawn sighting of species "hp" with a Null dec_angle; empty otherwise.
    // The sighting is still drawn, at distance 0.
    QString dec_angle_message;

    // The geometry above, in plot units.
    QDateTime t1, t2;
    PlotPoint p1, p2;
    float f = 0.0f;
    PlotPoint aircraft;  // A
    float d = 0.0f;
    PlotPoint animal;  // S

    // Pixels of the plot surface: the red line runs from animal_pixel to
    // aircraft_pixel; the label's top left corner is label_position.
    ScreenPoint animal_pixel;
    ScreenPoint aircraft_pixel;
    ScreenPoint label_position;
    QString label;
    Rgb label_colour;
};

// Places sighting `s` with `fixes`, the GPS fixes of sighting_fix_window(s.tm),
// oldest first (as SurveyDb::gps returns them), and the screen mapping of the
// last plot run on a surface of `width` × `height` pixels.
SightingPlacement place_sighting(const Sighting& s, std::span<const Fix> fixes, const PlotFit& fit, int width,
                                 int height);

// The sighting recorded nearest to the pixel (x, y) of a click: each
// sighting's recorded position (lat, lon) is mapped with `fit` on a surface of
// `width` × `height` pixels and its squared pixel distance to the click taken
// as a 32-bit float; the first of equal distances wins. Nullopt when no
// sighting lies closer than 1000 pixels (a squared distance below 1 000 000).
// Returns the index into `sightings`.
std::optional<std::size_t> nearest_sighting(std::span<const Sighting> sightings, const PlotFit& fit, int width,
                                            int height, float x, float y);

}  // namespace lumbrith::review
