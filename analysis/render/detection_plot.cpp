#include "analysis/render/detection_plot.h"

#include <algorithm>
#include <cmath>

#include "common/core/numtext.h"

namespace lumbrith::analysis {

namespace {

const QColor WHITE(255, 255, 255), BLACK(0, 0, 0), MAGENTA(255, 0, 255), BLUE(0, 0, 255);

// Condition class of a sighting: the tens digit of its condition code on the
// left side (y < 0), the units digit otherwise. The code is rounded to an
// integer first (halves to even); a code that is not a number has no class.
int condition_class(double y, double code) {
    if (!std::isfinite(code)) return 0;
    const auto c = static_cast<long long>(std::nearbyint(std::clamp(code, -1e15, 1e15)));
    const long long tens = c / 10, units = c - 10 * tens;
    return y < 0 ? static_cast<int>(tens) : static_cast<int>(units);
}

// Bin of a distance: the smallest j of -10..9 with (j + 1) * 0.05 > y, as
// index j + 10; -1 when there is none (y from 0.5 km on, or not a number).
int distance_bin(double y) {
    for (int j = -10; j <= 9; ++j)
        if ((j + 1) * 0.05 > y) return j + 10;
    return -1;
}

// Outlined bars of one histogram in the current pen style. Bar heights are in
// the units of the scaled detection function: the share of the sightings in a
// bin, divided by the bin width 0.05 km, times the strip width. A condition
// without sightings has flat bars.
void draw_bars(PlotCanvas& surface, const std::array<int, 20>& bins, int n, double area, double SW, double SH) {
    const double w = (SW - 20) / 20;
    for (int j = -10; j <= 9; ++j) {
        const double share = n > 0 ? static_cast<double>(bins[j + 10]) / n : 0.0;
        const double top = (SH - 10) - share * (20 * area) * (SH - 20);
        surface.rect_outline(j * w + SW / 2, SH - 10, (j + 1) * w + SW / 2, top, BLACK);
    }
}

// One curve, width 2: the point for x = i/100 is drawn half a step left of its
// place on the distance axis.
void draw_curve(PlotCanvas& surface, const std::array<double, 101>& g, const QColor& colour, double SW, double SH) {
    const double s = (SW - 20) / 100;
    for (int i = -50; i <= 49; ++i)
        surface.line((i - 0.5) * s + SW / 2, (SH - 10) - (SH - 20) * g[i + 50], (i + 0.5) * s + SW / 2,
                     (SH - 10) - (SH - 20) * g[i + 51], colour);
}

void draw_legend(PlotCanvas& surface, double SW, double SH) {
    surface.set_font_size(8);
    surface.set_draw_width(1);
    surface.line(0.7 * SW, 0.1 * SH, 0.75 * SW, 0.1 * SH, BLACK);
    surface.set_draw_width(2);
    surface.line(0.75 * SW, 0.1 * SH, 0.8 * SW, 0.1 * SH, MAGENTA);
    surface.print_text(0.8 * SW + 10, 0.1 * SH - 10, QStringLiteral("good"));
    surface.set_draw_width(1);
    surface.set_draw_style(PenStyle::Dotted);
    surface.line(0.7 * SW, 0.175 * SH, 0.75 * SW, 0.175 * SH, BLACK);
    surface.set_draw_width(2);
    surface.set_draw_style(PenStyle::Solid);
    surface.line(0.75 * SW, 0.175 * SH, 0.8 * SW, 0.175 * SH, BLUE);
    surface.print_text(0.8 * SW + 10, 0.175 * SH - 10, QStringLiteral("moderate"));
}

QString axis_number(double v) { return QString::fromStdString(text::print_form(v)); }

void draw_axes(PlotCanvas& surface, double SW, double SH) {
    surface.set_font_size(6);
    surface.set_draw_width(1);
    surface.set_draw_style(PenStyle::Solid);

    surface.line(10, SH - 10, SW - 10, SH - 10, BLACK);
    const double t = (SW - 20) / 10;
    for (int k = -4; k <= 4; ++k) {
        surface.line(k * t + SW / 2, SH - 10, k * t + SW / 2, SH - 5, BLACK);
        surface.print_text(k * t + SW / 2 + 2, SH - 8, axis_number(k * 0.1));
    }
    surface.print_text(SW - 25, SH - 8, QStringLiteral("km"));

    surface.line(SW / 2, SH - 10, SW / 2, 10, BLACK);
    for (int k = 1; k <= 9; ++k) {
        const double yk = (SH - 10) - k * 0.1 * (SH - 20);
        surface.line(SW / 2, yk, SW / 2 - 5, yk, BLACK);
        surface.print_text(SW / 2 - 20, yk - 5, axis_number(k * 0.1));
    }
}

}  // namespace

DistanceHistograms bin_sightings(const SurveyTables& tables) {
    DistanceHistograms h;
    const int n = std::min(tables.NL, TABLE_ROWS);
    for (int r = 1; r <= n; ++r) {
        const double y = tables.DL(r, 2);
        const bool good = condition_class(y, tables.DL(r, 5)) == 1;
        auto& bins = good ? h.good : h.moderate;
        ++(good ? h.n_good : h.n_moderate);
        if (const int bin = distance_bin(y); bin >= 0) ++bins[bin];
    }
    return h;
}

DetectionLabels plot_detection_functions(PlotCanvas& surface, const SurveyTables& tables, WindowState& state,
                                         double esw, double eswmod, double haza, double hazb, double haza_redu) {
    const DetectionCurves curves = scale_detection_functions(esw, eswmod, haza, hazb, haza_redu);
    if (curves.valid) {
        state.surf_good = curves.surf_good;
        state.surf_moderate = curves.surf_moderate;
    }

    const double SW = surface.scale_width(), SH = surface.scale_height();
    surface.fill_rect(0, 0, SW, SH, WHITE);

    DetectionLabels labels;
    labels.good = QString::fromStdString(tables.km_good_text);
    labels.moderate = QString::fromStdString(tables.km_moderate_text);
    labels.visible = true;

    if (tables.NL > 0) {
        const DistanceHistograms h = bin_sightings(tables);
        labels.good.prepend(QString::number(h.n_good));
        labels.moderate.prepend(QString::number(h.n_moderate));
        if (curves.valid) {
            surface.set_draw_width(1);
            surface.set_draw_style(PenStyle::Solid);
            draw_bars(surface, h.good, h.n_good, curves.area_good, SW, SH);
            surface.set_draw_style(PenStyle::Dotted);
            draw_bars(surface, h.moderate, h.n_moderate, curves.area_moderate, SW, SH);
            surface.set_draw_style(PenStyle::Solid);
        }
    }

    if (curves.valid) {
        surface.set_draw_width(2);
        surface.set_draw_style(PenStyle::Solid);
        draw_curve(surface, curves.good, MAGENTA, SW, SH);
        draw_curve(surface, curves.moderate, BLUE, SW, SH);
    }

    draw_legend(surface, SW, SH);
    draw_axes(surface, SW, SH);
    return labels;
}

void print_log_likelihood(PlotCanvas& surface, const QString& text) {
    surface.set_font_size(8);
    surface.print_text(10, 0.3 * surface.scale_height() - 10, text);
}

}  // namespace lumbrith::analysis
