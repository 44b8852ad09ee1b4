/*
 * Builds Figure descriptions (title, axis titles and ranges, coloured series of points) for the
 * survey's charts: detection curves with distance histograms, circle-back offsets and their
 * histogram, the run timeline, bootstrap histograms, abundance by stratum and a Q-Q plot. Nothing
 * is drawn here; each builder fills a Figure from results and returns it, and the figures helpers
 * turn bin counts into histogram series. A line series marks each break with a (NaN, NaN) point,
 * so separate segments share one legend entry. The colours are shared across figures: magenta for
 * good conditions, blue for moderate and intervals, red for estimates, grey for reference lines.
 */
#include "analysis/render/figures.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "analysis/core/detection.h"
#include "analysis/core/panel.h"
#include "analysis/render/detection_plot.h"

namespace lumbrith::analysis {

using figures::Figure;
using figures::Series;
using figures::SeriesKind;

namespace {

// The window's colours: magenta for good conditions, blue for moderate ones.
const QColor GOOD(200, 0, 200), MODERATE(0, 0, 230), ESTIMATE(220, 0, 0), INTERVAL(0, 0, 230), GREY(150, 150, 150);

// The unit of parameter k, for an axis title.
const char* unit_of(Parameter p) {
    // A parameter without a unit, or any value the cases do not list, yields the empty string, and
    // bootstrap_figure then leaves the unit out of the axis title.
    switch (p) {
        case Parameter::ENCP:
        case Parameter::ENCPSINGLE:
            return "animals per km\u00b2";
        case Parameter::ESW:
        case Parameter::ESWMOD:
        case Parameter::HAZA:
        case Parameter::DSD:
        case Parameter::DELAY:
            return "km";
        case Parameter::SWIM:
            return "m/s";
        case Parameter::HAZB:
        case Parameter::ALERT:
        case Parameter::HAZA_REDU:
            break;  // pure numbers
    }
    return "";
}

// Produces "SURVEY: what", with `what` read as UTF-8.
QString titled(const QString& survey, const char* what) {
    return survey + QStringLiteral(": ") + QString::fromUtf8(what);
}

Series series_of(const QString& name, SeriesKind kind, const QColor& colour) {
    Series s;
    s.name = name;
    s.kind = kind;
    s.colour = colour;
    return s;
}

// Vertical lines at each x from 0 to `top`, one series broken between them.
Series verticals(const QString& name, std::initializer_list<double> xs, double top, const QColor& colour) {
    Series s = series_of(name, SeriesKind::Line, colour);
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (double x : xs) {
        if (!s.points.empty()) s.points.emplace_back(gap, gap);
        s.points.insert(s.points.end(), {{x, 0}, {x, top}});
    }
    return s;
}

// The histogram of one condition on the curves' scale: each bin's share of
// the sightings per km, times the strip width (the curve's integral).
std::vector<double> scaled_bins(const std::array<int, 20>& bins, int n, double area) {
    std::vector<double> h;
    for (int count : bins) h.push_back(n > 0 ? static_cast<double>(count) / n * 20 * area : 0);
    return h;
}

}  // namespace

// An empty prefix names the simulation. Only a .leg or .sig extension is stripped before the last
// path part is kept, so "data/north.leg" gives "north". A prefix ending in a separator has an
// empty filename and is used whole.
QString survey_name(const std::string& prefix) {
    if (prefix.empty()) return QStringLiteral("simulation");
    std::filesystem::path p(prefix);
    if (p.extension() == ".leg" || p.extension() == ".sig") p.replace_extension();
    const std::string name = p.filename().string();
    return QString::fromStdString(name.empty() ? prefix : name);
}

// The curves come from the 101-entry tables at x = i/100 km from −0.5 to 0.5. The histograms start
// at −0.5 km with 20 bins of 0.05 km, matching bin_sightings' index j + 10.
Figure detection_figure(const QString& survey, const SurveyTables& tables, const double detection[5]) {
    Figure f;
    f.title = titled(survey, "detection functions and perpendicular distances");
    f.x.title = QStringLiteral("perpendicular distance (km)");
    f.x.from = -0.5, f.x.to = 0.5, f.x.step = 0.1;
    f.y.title = QStringLiteral("detection probability");
    const DetectionCurves c =
        scale_detection_functions(detection[0], detection[1], detection[2], detection[3], detection[4]);
    const DistanceHistograms h = bin_sightings(tables);
    if (c.valid) {
        const auto table_curve = [](const QString& name, const std::array<double, 101>& g, const QColor& colour) {
            Series s = series_of(name, SeriesKind::Line, colour);
            for (int i = -50; i <= 50; ++i) s.points.emplace_back(i / 100.0, g[static_cast<std::size_t>(i + 50)]);
            return s;
        };
        f.series.push_back(table_curve(QStringLiteral("good conditions: fitted"), c.good, GOOD));
        f.series.push_back(table_curve(QStringLiteral("moderate conditions: fitted"), c.moderate, MODERATE));
        // A condition gets its histogram only when it has sightings; the moderate one is dotted,
        // as on the window's plot.
        if (h.n_good > 0)
            f.series.push_back(figures::histogram_series(QStringLiteral("good conditions: %1 sightings").arg(h.n_good),
                                                         -0.5, 0.05, scaled_bins(h.good, h.n_good, c.area_good), GOOD,
                                                         SeriesKind::Steps));
        if (h.n_moderate > 0) {
            Series m = figures::histogram_series(QStringLiteral("moderate conditions: %1 sightings").arg(h.n_moderate),
                                                 -0.5, 0.05, scaled_bins(h.moderate, h.n_moderate, c.area_moderate),
                                                 MODERATE, SeriesKind::Steps);
            m.dotted = true;
            f.series.push_back(m);
        }
    } else {
        // No scale to put the sightings on: their counts.
        const auto counts = [](const std::array<int, 20>& bins) {
            return std::vector<double>(bins.begin(), bins.end());
        };
        f.y.title = QStringLiteral("sightings per 0.05 km");
        f.series.push_back(figures::histogram_series(QStringLiteral("good conditions"), -0.5, 0.05, counts(h.good),
                                                     GOOD, SeriesKind::Steps));
        f.series.push_back(figures::histogram_series(QStringLiteral("moderate conditions"), -0.5, 0.05,
                                                     counts(h.moderate), MODERATE, SeriesKind::Steps));
    }
    return f;
}

// Offsets arrive in km and are plotted in metres, so (0.2, −0.05) becomes (200, −50) on fixed
// ±1500 by ±500 axes.
Figure offsets_figure(const QString& survey, const std::vector<std::pair<double, double>>& offsets_km) {
    Figure f;
    f.title = titled(survey, "circle-back offsets, trailing less leading pass");
    f.x.title = QStringLiteral("along-track offset (m)");
    f.x.from = -1500, f.x.to = 1500;
    f.y.title = QStringLiteral("lateral offset (m)");
    f.y.from = -500, f.y.to = 500;
    Series s = series_of(QStringLiteral("pairs of sightings"), SeriesKind::Points, MODERATE);
    for (const auto& [d, e] : offsets_km) s.points.emplace_back(1000 * d, 1000 * e);
    f.series.push_back(s);
    return f;
}

// The 61 counts start at −1500 m in 50 m bins, so bin k begins at −1500 + 50k and the last begins
// at 1500.
Figure offset_histogram_figure(const QString& survey, const std::array<int, 61>& counts) {
    Figure f;
    f.title = titled(survey, "along-track offsets within 1.5 km");
    f.x.title = QStringLiteral("along-track offset (m)");
    f.x.step = 250;
    f.y.title = QStringLiteral("pairs of sightings per 50 m");
    f.y.to = 1;
    f.y.whole = true;
    f.series.push_back(figures::histogram_series(QStringLiteral("pairs of sightings"), -1500, 50,
                                                 std::vector<double>(counts.begin(), counts.end()), MODERATE));
    return f;
}

// Each segment mark becomes a horizontal line from 0 to 600 s at its segment's height, with NaN
// gaps between lines; sightings and circle-back starts become points at (second, segment). Series
// without points are left out.
Figure timeline_figure(const QString& survey, const std::vector<TimelineMark>& marks) {
    Figure f;
    f.title = titled(survey, "timeline of the last run");
    f.x.title = QStringLiteral("time within the segment (s)");
    f.x.from = 0, f.x.to = 600;
    f.y.title = QStringLiteral("active 10-minute segment");
    Series segments = series_of(QStringLiteral("segment on effort"), SeriesKind::Line, GREY);
    Series sightings = series_of(QStringLiteral("leading-pass sighting"), SeriesKind::Points, MODERATE);
    Series circles = series_of(QStringLiteral("circle-back start"), SeriesKind::Points, ESTIMATE);
    const double gap = std::numeric_limits<double>::quiet_NaN();
    int last = 0;
    for (const TimelineMark& m : marks) {
        last = std::max(last, m.segment);
        switch (m.kind) {
            case TimelineMark::Segment:
                if (!segments.points.empty()) segments.points.emplace_back(gap, gap);
                segments.points.insert(segments.points.end(), {{0.0, double(m.segment)}, {600.0, double(m.segment)}});
                break;
            case TimelineMark::Sighting:
                sightings.points.emplace_back(m.second, m.segment);
                break;
            case TimelineMark::CircleBack:
                circles.points.emplace_back(m.second, m.segment);
                break;
        }
    }
    // The y range runs from 0 to the highest segment, but to at least 1, so an empty timeline
    // still has a range.
    f.y.from = 0, f.y.to = std::max(last, 1);
    f.y.whole = true;
    for (Series* s : {&segments, &sightings, &circles})
        if (!s->points.empty()) f.series.push_back(*s);
    return f;
}

// The key is used, or the name when the key is empty, lower-cased: a key ESW gives bootstrap_esw.
QString bootstrap_stem(Parameter parameter) {
    const ParameterInfo& p = parameter_info(parameter);
    return QStringLiteral("bootstrap_") + QString::fromLatin1(*p.key ? p.key : p.name).toLower();
}

Figure bootstrap_figure(const QString& survey, Parameter parameter, const std::vector<double>& replicates,
                        double estimate, double low, double high) {
    constexpr int BINS = 30;
    const QString name = QString::fromLatin1(parameter_name(parameter));
    Figure f;
    f.title = survey + QStringLiteral(": bootstrap of %1, %2 replicates").arg(name).arg(replicates.size());
    const QString unit = QString::fromUtf8(unit_of(parameter));
    f.x.title = unit.isEmpty() ? name : name + QStringLiteral(" (") + unit + QStringLiteral(")");
    f.y.title = QStringLiteral("replicates");
    f.y.whole = true;
    // The 30 equal bins span every replicate and the estimate, so the estimate line always falls
    // inside the range.
    double a = estimate, b = estimate;
    for (double v : replicates) a = std::min(a, v), b = std::max(b, v);
    // When all values equal the estimate, the range widens by half a unit each way: all at 2.0
    // gives 1.5 to 2.5.
    if (!(b > a)) a -= 0.5, b += 0.5;
    std::vector<double> counts(BINS, 0);
    for (double v : replicates)
        ++counts[static_cast<std::size_t>(std::clamp(static_cast<int>((v - a) / (b - a) * BINS), 0, BINS - 1))];
    // The vertical lines reach the tallest bar, and at least 1 so that they show when there are no
    // replicates.
    const double top = std::max(1.0, *std::max_element(counts.begin(), counts.end()));
    f.series.push_back(figures::histogram_series(QStringLiteral("replicates"), a, (b - a) / BINS, counts, GREY));
    f.series.push_back(verticals(QStringLiteral("estimate"), {estimate}, top, ESTIMATE));
    // The interval is drawn only when both ends are finite.
    if (std::isfinite(low) && std::isfinite(high)) {
        Series interval = verticals(QStringLiteral("95 % percentile interval"), {low, high}, top, INTERVAL);
        interval.dotted = true;
        f.series.push_back(interval);
    }
    return f;
}

Figure abundance_figure(const QString& survey, const AbundanceTable& table) {
    Figure f;
    f.title = titled(survey, "abundance by stratum");
    f.x.title = QStringLiteral("stratum");
    f.y.title = QStringLiteral("abundance (animals)");
    f.y.from = 0;
    Series with = series_of(QStringLiteral("abundance with 95 % interval"), SeriesKind::Intervals, MODERATE);
    Series without = series_of(QStringLiteral("abundance, no interval"), SeriesKind::Points, ESTIMATE);
    // The strata come in table order and the total comes last, at x positions 1 to n + 1, with the
    // last labelled "total".
    std::vector<const AbundanceRow*> rows;
    for (const AbundanceRow& r : table.strata) rows.push_back(&r);
    rows.push_back(&table.total);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AbundanceRow& r = *rows[i];
        const double x = static_cast<double>(i + 1);
        f.x.labels.emplace_back(x, i + 1 == rows.size() ? QStringLiteral("total") : QString::fromStdString(r.stratum));
        // Rows with both bounds go to the interval series, whose low and high vectors stay
        // index-aligned with its points; the other rows become plain points. A series left empty
        // is dropped.
        if (r.abundance_lcl && r.abundance_ucl) {
            with.points.emplace_back(x, r.abundance);
            with.low.push_back(*r.abundance_lcl);
            with.high.push_back(*r.abundance_ucl);
        } else {
            without.points.emplace_back(x, r.abundance);
        }
    }
    for (Series* s : {&with, &without})
        if (!s->points.empty()) f.series.push_back(*s);
    return f;
}

Figure qq_figure(const QString& survey, const GoodnessOfFit& gof) {
    Figure f;
    f.title = titled(survey, "Q-Q plot of the detection function");
    f.x.title = QStringLiteral("empirical distribution function");
    f.y.title = QStringLiteral("fitted distribution function");
    // Both distribution functions run over 0 to 1, so a perfect fit lies on the diagonal drawn
    // below.
    for (figures::Axis* a : {&f.x, &f.y}) {
        a->from = 0;
        a->to = 1;
    }
    Series points = series_of(QStringLiteral("sightings within the strip"), SeriesKind::Points, MODERATE);
    for (const QqPoint& q : gof.qq) points.points.emplace_back(q.empirical, q.fitted);
    f.series.push_back(points);
    f.series.push_back(figures::diagonal(QStringLiteral("perfect fit"), 0, 1, GREY));
    return f;
}

}  // namespace lumbrith::analysis
