// The plot projection of the flight review tool and the map file reader.
#include "review/core/projection.h"

#include "common/core/error_out.h"
#include "common/core/record.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace lumbrith::review {

// The cosine shrinks a minute of longitude to its ground length at that latitude, so x and y share
// one unit; lat 60, lon 2 gives y = 3600 and x about 60, as cos 60° is about 0.5.
PlotPoint plot_units(double lat, double lon) {
    PlotPoint p;
    p.y = static_cast<float>(lat * 60.0);
    p.x = static_cast<float>(lon * 60.0 * std::cos(lat * PLOT_PI / 180.0));
    return p;
}

PlotFit fit_plot(std::span<const PlotPoint> points, int width, int height, float zoom) {
    PlotFit fit;
    for (const PlotPoint& p : points) {
        if (p.x > fit.xMax) fit.xMax = p.x;
        if (p.x < fit.xMin) fit.xMin = p.x;
        if (p.y > fit.yMax) fit.yMax = p.y;
        if (p.y < fit.yMin) fit.yMin = p.y;
    }
    // An empty span leaves the starting extents untouched, with the minimum 10000 above the
    // maximum −10000; setting all four to zero makes the steps below treat it as a single point at
    // the origin.
    if (points.empty()) fit.xMin = fit.xMax = fit.yMin = fit.yMax = 0.0f;

    fit.xCentre = (fit.xMax + fit.xMin) / 2.0f;
    fit.yCentre = (fit.yMax + fit.yMin) / 2.0f;

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float dx = fit.xMax - fit.xMin;
    float dy = fit.yMax - fit.yMin;
    // For a single point on an 800 × 600 surface, dx = dy = 10, rw = 80 and rh = 60, so the scale
    // is 600 / 10 = 60 and, after the margin, 57 pixels per minute.
    if (dx <= 0.0f && dy <= 0.0f) dx = dy = POINT_WINDOW_EXTENT;

    float scale;
    if (dx <= 0.0f) {
        scale = h / dy;  // rw would be infinite, so rw > rh
    } else if (dy <= 0.0f) {
        scale = w / dx;  // rh would be infinite, so rw <= rh
    } else {
        const float rw = w / dx;
        const float rh = h / dy;
        // The smaller ratio wins so the window fits both ways: with 800 × 600, dx = 20 and dy =
        // 10, rw = 40 is not above rh = 60, so the scale is 40 and the y extent takes 400 of the
        // 600 pixels.
        scale = rw > rh ? h / dy : w / dx;
    }
    // The margin is applied in double and rounded to float before the zoom, so the zoom multiplies
    // an already rounded scale; swapping the order can change the low bits of plotScale.
    scale = static_cast<float>(static_cast<double>(scale) * 0.95);
    fit.plotScale = scale * zoom;
    return fit;
}

PlotFit fit_plot(std::span<const Fix> fixes, int width, int height, float zoom) {
    std::vector<PlotPoint> points;
    points.reserve(fixes.size());
    for (const Fix& f : fixes) points.push_back(plot_units(f.lat, f.lon));
    return fit_plot(std::span<const PlotPoint>(points), width, height, zoom);
}

// Y is centre minus point because screen rows grow downwards while y grows north; with centre (0,
// 0), scale 57 and an 800 × 600 surface, the point (1, 1) lands at (457, 243).
ScreenPoint to_screen(const PlotFit& fit, PlotPoint p, int width, int height) {
    ScreenPoint s;
    s.x = (p.x - fit.xCentre) * fit.plotScale + static_cast<float>(width) / 2.0f;
    s.y = (fit.yCentre - p.y) * fit.plotScale + static_cast<float>(height) / 2.0f;
    return s;
}

ScreenPoint position_to_screen(const PlotFit& fit, double lat, double lon, int width, int height) {
    return to_screen(fit, plot_units(lat, lon), width, height);
}

// ---------------------------------------------------------------------------
// Map file

namespace {

// Reads one field of `line` from `pos` by the record rule and leaves `pos`
// just past the comma that ends it (or at the end of the line). `present` is
// false when the line had nothing left to read.
QString next_field(const QString& line, qsizetype& pos, bool& present) {
    // present is taken before pos moves: "12.5," leaves pos at the line's end, so the second field
    // is absent and reported as missing, while "12.5, " gives a present blank field that fails as
    // not a number.
    present = pos < line.size();
    const text::RecordSpan span = text::find_record(line, static_cast<std::size_t>(pos));
    pos = static_cast<qsizetype>(span.next);
    return line.mid(static_cast<qsizetype>(span.value_begin),
                    static_cast<qsizetype>(span.value_end - span.value_begin));
}

bool to_degrees(const QString& field, float& value) {
    bool ok = false;
    const double d = field.trimmed().toDouble(&ok);  // C locale: "." as decimal point
    if (!ok || !std::isfinite(d)) return false;
    const float f = static_cast<float>(d);
    // Both checks are needed: 1e300 is a finite double but becomes infinity as a float and is
    // rejected here; value is written only on success.
    if (!std::isfinite(f)) return false;
    value = f;
    return true;
}

QString at_line(const QString& file_name, qsizetype line_no) {
    return QStringLiteral("map file %1, line %2: ").arg(file_name).arg(line_no);
}

}  // namespace

QString map_file_path(const QString& data_folder, const QString& map_name) {
    return data_folder + QStringLiteral("map/") + map_name;
}

bool parse_map_text(const QString& text, const QString& file_name, std::vector<MapLine>& lines, QString* error) {
    lines.clear();
    QString body = text;
    // The byte order mark goes before splitting so the first row's marker compares equal to "*" or
    // "X".
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
    QStringList rows = body.split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();

    bool in_line = false;  // a "*" record has been read
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString row = rows.at(i);
        if (row.endsWith(QLatin1Char('\r'))) row.chop(1);
        const qsizetype line_no = i + 1;

        qsizetype pos = 0;
        bool present = false;
        const QString first = next_field(row, pos, present);
        const QString marker = first.trimmed();
        if (marker == QLatin1String("X")) {
            // Empty map lines are removed only here, so a successful parse never returns one; rows
            // after the "X" row are not looked at.
            std::erase_if(lines, [](const MapLine& l) { return l.empty(); });
            return true;
        }
        if (marker == QLatin1String("*")) {
            // lines.back() is read only when in_line is true, so lines is not empty then; a "*"
            // right after another "*" reuses the still empty line, so a run of markers leaves at
            // most one empty line.
            if (!in_line || !lines.back().empty()) lines.emplace_back();
            in_line = true;
            continue;
        }
        if (!in_line) {
            set_error(error,
                      at_line(file_name, line_no) + QStringLiteral("point record before the first \"*\" record"));
            lines.clear();
            return false;
        }
        MapPoint p;
        if (!to_degrees(first, p.lat)) {
            set_error(error,
                      at_line(file_name, line_no) + QStringLiteral("latitude \"%1\" is not a number").arg(first));
            lines.clear();
            return false;
        }
        const QString second = next_field(row, pos, present);
        if (!present) {
            set_error(error, at_line(file_name, line_no) + QStringLiteral("longitude missing"));
            lines.clear();
            return false;
        }
        if (!to_degrees(second, p.lon)) {
            set_error(error,
                      at_line(file_name, line_no) + QStringLiteral("longitude \"%1\" is not a number").arg(second));
            lines.clear();
            return false;
        }
        lines.back().push_back(p);
    }
    set_error(error,
              QStringLiteral("map file %1 ends at line %2 without an \"X\" record").arg(file_name).arg(rows.size()));
    lines.clear();
    return false;
}

bool read_map_file(const QString& path, std::vector<MapLine>& lines, QString* error) {
    lines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        set_error(error, QStringLiteral("cannot open map file %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        set_error(error, QStringLiteral("cannot read map file %1: %2").arg(path, file.errorString()));
        return false;
    }
    return parse_map_text(QString::fromUtf8(bytes), path, lines, error);
}

bool map_segment_drawn(ScreenPoint a, ScreenPoint b, int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Each product is positive only when both ends share a sign on that axis, and a coordinate of
    // exactly 0 makes it zero; a = (10, 10), b = (−5, 20) gives −50 for X, so that segment is left
    // out.
    return a.x * b.x > 0.0f && a.x < w && b.x < w && a.y * b.y > 0.0f && a.y < h && b.y < h;
}

std::vector<std::vector<ScreenPoint>> map_screen_polylines(const std::vector<MapLine>& lines, const PlotFit& fit,
                                                           int width, int height) {
    std::vector<std::vector<ScreenPoint>> out;
    for (const MapLine& line : lines) {
        std::vector<ScreenPoint> run;
        ScreenPoint prev{};
        bool have_prev = false;
        for (const MapPoint& mp : line) {
            const ScreenPoint c = position_to_screen(fit, mp.lat, mp.lon, width, height);
            if (have_prev && map_segment_drawn(prev, c, width, height)) {
                // A run opens with the previous point only at its first drawn segment, so every
                // polyline holds at least two points; for points A, B, C, D with only BC left out
                // the result is [A, B] and [C, D].
                if (run.empty()) run.push_back(prev);
                run.push_back(c);
            } else if (!run.empty()) {
                out.push_back(std::move(run));
                run.clear();
            }
            prev = c;
            have_prev = true;
        }
        if (!run.empty()) out.push_back(std::move(run));
    }
    return out;
}

}  // namespace lumbrith::review
