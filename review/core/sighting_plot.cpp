// Placement of the sightings on the review plot.
#include "review/core/sighting_plot.h"

#include "review/core/clock_text.h"

#include <cmath>
#include <cstddef>

namespace lumbrith::review {

namespace {

// Half the length of the fix window around a sighting, in seconds.
constexpr qint64 FIX_WINDOW_HALF = 120;

// Perpendicular distance, in plot units, of an animal seen 45 degrees below
// the horizontal; other angles scale it by 1 / tan(angle).
constexpr double DISTANCE_AT_45 = 0.183;

float to_float(double v) { return static_cast<float>(v); }

}  // namespace

Rgb sighting_label_colour(const QString& LT) {
    if (LT == QLatin1String("L")) return {255, 0, 0};
    if (LT == QLatin1String("T")) return {0, 0, 192};
    return {0, 0, 0};
}

QString transect_caption(const Sighting& s) { return QStringLiteral("transect ") + s.transect_no; }

FixWindow sighting_fix_window(const QDateTime& t) { return {t.addSecs(-FIX_WINDOW_HALF), t.addSecs(FIX_WINDOW_HALF)}; }

SightingPlacement place_sighting(const Sighting& s, std::span<const Fix> fixes, const PlotFit& fit, int width,
                                 int height) {
    SightingPlacement out;
    const QDateTime& t = s.tm;
    if (fixes.empty() || !t.isValid()) {
        const FixWindow w = sighting_fix_window(t);
        out.gps_missing_message = QStringLiteral("GPS records missing from ") + clock_text(w.from) +
                                  QStringLiteral(" to ") + clock_text(w.to);
        return out;
    }
    out.drawn = true;

    // P2: the first fix at or after t; P1: the fix before it.
    std::size_t i2 = 0;
    while (i2 < fixes.size() && fixes[i2].tm < t) ++i2;
    std::size_t i1;
    if (i2 == fixes.size()) {
        // Every fix is before t: the aircraft sits on the last one.
        i2 = fixes.size() - 1;
        i1 = i2 > 0 ? i2 - 1 : i2;
        out.f = 1.0f;
    } else if (i2 == 0) {
        // No fix before t: the aircraft sits on the first one.
        i1 = 0;
        i2 = fixes.size() > 1 ? 1 : 0;
        out.f = 0.0f;
    } else {
        i1 = i2 - 1;
        // t1 < t <= t2, so the span is at least one second.
        const qint64 num = fixes[i1].tm.secsTo(t);
        const qint64 den = fixes[i1].tm.secsTo(fixes[i2].tm);
        out.f = den > 0 ? to_float(static_cast<double>(num) / static_cast<double>(den)) : 1.0f;
    }
    const Fix& fix1 = fixes[i1];
    const Fix& fix2 = fixes[i2];
    out.t1 = fix1.tm;
    out.t2 = fix2.tm;
    out.p1 = plot_units(fix1.lat, fix1.lon);
    out.p2 = plot_units(fix2.lat, fix2.lon);

    const double f = out.f;
    const float dx = to_float(static_cast<double>(out.p2.x) - out.p1.x);
    const float dy = to_float(static_cast<double>(out.p2.y) - out.p1.y);
    out.aircraft.x = to_float(f * dx + out.p1.x);
    out.aircraft.y = to_float(f * dy + out.p1.y);

    if (!s.dec_angle) {
        if (s.species == QLatin1String("hp")) {
            out.dec_angle_message = QStringLiteral("porpoise dec angle missing at ") + clock_text(t) +
                                    QStringLiteral(", zero distance assumed");
        }
        out.d = 0.0f;
    } else {
        out.d = to_float(DISTANCE_AT_45 / std::tan(*s.dec_angle * PLOT_PI / 180.0));
        if (!std::isfinite(out.d)) out.d = 0.0f;  // an angle of 0 (or not a number) gives no distance
    }

    float px, py;
    if (s.side == QLatin1String("L")) {
        px = -dy;
        py = dx;
    } else {
        px = dy;
        py = -dx;
    }
    const float len = to_float(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    // Without a direction of flight (or a distance) the animal is drawn at the aircraft.
    const float k = len > 0.0f ? to_float(std::fabs(static_cast<double>(out.d)) / len) : 0.0f;
    out.animal.x = to_float(static_cast<double>(out.aircraft.x) + static_cast<double>(px) * k);
    out.animal.y = to_float(static_cast<double>(out.aircraft.y) + static_cast<double>(py) * k);
    if (!std::isfinite(out.animal.x) || !std::isfinite(out.animal.y))
        out.animal = out.aircraft;  // a distance too large for 32-bit floats

    out.animal_pixel = to_screen(fit, out.animal, width, height);
    out.aircraft_pixel = to_screen(fit, out.aircraft, width, height);
    out.label_position = {out.animal_pixel.x - 4.0f, out.animal_pixel.y - 5.0f};
    out.label = s.species + clock_text(t);
    out.label_colour = sighting_label_colour(s.LT);
    return out;
}

std::optional<std::size_t> nearest_sighting(std::span<const Sighting> sightings, const PlotFit& fit, int width,
                                            int height, float x, float y) {
    float best = 1000000.0f;
    std::optional<std::size_t> best_index;
    for (std::size_t k = 0; k < sightings.size(); ++k) {
        const ScreenPoint p = position_to_screen(fit, sightings[k].lat, sightings[k].lon, width, height);
        const float dx = x - p.x, dy = y - p.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            best_index = k;
        }
    }
    return best_index;
}

}  // namespace lumbrith::review
