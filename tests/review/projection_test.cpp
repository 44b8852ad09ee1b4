// Tests of the plot projection: plot units, the fit of a window to the plot
// surface, the screen mapping, and the map file.
#include "review/core/projection.h"
#include "tests/support/qt_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using lumbrith::review::fit_plot;
using lumbrith::review::Fix;
using lumbrith::review::map_file_path;
using lumbrith::review::map_screen_polylines;
using lumbrith::review::map_segment_drawn;
using lumbrith::review::MapLine;
using lumbrith::review::MapPoint;
using lumbrith::review::parse_map_text;
using lumbrith::review::plot_units;
using lumbrith::review::PlotFit;
using lumbrith::review::PlotPoint;
using lumbrith::review::POINT_WINDOW_EXTENT;
using lumbrith::review::position_to_screen;
using lumbrith::review::read_map_file;
using lumbrith::review::ScreenPoint;
using lumbrith::review::to_screen;

using ::lumbrith::testing::s;

// ---------------------------------------------------------------------------
// Plot units

struct UnitsCase {
    double lat, lon;
    float y;     // lat × 60, exact
    double x;    // lon × 60 × cos(lat × 3.14159 / 180), worked out below
    double tol;  // well under the gap to the value with the full pi
};

// The projection's pi is 3.14159 in single precision, 3.14159011840820..., short
// of pi by e = 2.53518e-6. The angle is short by d = lat / 180 × e, so
// cos(angle) = cos(lat°) + d × sin(lat°) to first order.
//   54°N 8°E:  d = 7.6055e-7; cos 54° = 0.58778525, sin 54° = 0.80901699
//              x = 480 × (0.58778525 + 6.1530e-7) = 282.137216 (full pi: 282.136921)
//   60°N 3°W:  d = 8.4506e-7; cos 60° = 0.5, sin 60° = 0.86602540
//              x = −180 × (0.5 + 7.3185e-7) = −90.000132 (full pi: −90)
//   30°S 20°E: cos is even, d × sin keeps its sign: d = 4.2253e-7, sin 30° = 0.5
//              x = 1200 × (0.86602540 + 2.1126e-7) = 1039.230738 (full pi: 1039.230485)
//   0°N 10°E:  x = 600 exactly
const UnitsCase UNITS[] = {
    {54.0, 8.0, 3240.0f, 282.137216, 5e-5},
    {60.0, -3.0, 3600.0f, -90.000132, 1e-5},
    {-30.0, 20.0, -1800.0f, 1039.230738, 1e-4},
    {0.0, 10.0, 0.0f, 600.0, 0.0},
};

TEST(ProjectionPlotUnits, HandWorkedPositions) {
    for (const UnitsCase& c : UNITS) {
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
        const PlotPoint p = plot_units(c.lat, c.lon);
        EXPECT_EQ(p.y, c.y);
        EXPECT_NEAR(p.x, c.x, c.tol);
    }
}

// ---------------------------------------------------------------------------
// Fit and screen mapping

struct FitCase {
    const char* name;
    std::vector<PlotPoint> points;
    int w, h;
    float zoom;
    float scale, xCentre, yCentre;
    // pixels of the window's extreme corners (xMin, yMin) and (xMax, yMax)
    ScreenPoint low_corner, high_corner;
};

const FitCase FITS[] = {
    // 10 × 5 units on 1000 × 650: rw = 100 ≤ rh = 130, scale = 100 × 0.95 = 95.
    // Centre (5, 2.5). X = (x − 5) × 95 + 500: 25 and 975, 2.5 % of W inside.
    // Y = (2.5 − y) × 95 + 325: 562.5 and 87.5.
    {"width fits", {{0, 0}, {10, 5}, {3, 1}}, 1000, 650, 1.0f, 95.0f, 5.0f, 2.5f, {25.0f, 562.5f}, {975.0f, 87.5f}},
    // 10 × 10 units on 1000 × 650: rw = 100 > rh = 65, scale = 65 × 0.95 = 61.75.
    // Y = (5 − y) × 61.75 + 325: 633.75 and 16.25 (2.5 % of H inside);
    // X = (x − 5) × 61.75 + 500: 191.25 and 808.75.
    {"height fits", {{0, 0}, {10, 10}}, 1000, 650, 1.0f, 61.75f, 5.0f, 5.0f, {191.25f, 633.75f}, {808.75f, 16.25f}},
    // Off the origin and upside down in input order: x −3..1, y 50..52 on
    // 400 × 300: rw = 100 < rh = 150, scale 95; centre (−1, 51).
    // X = (x + 1) × 95 + 200: 10 and 390; Y = (51 − y) × 95 + 150: 245 and 55.
    {"negative x", {{1, 52}, {-3, 50}}, 400, 300, 1.0f, 95.0f, -1.0f, 51.0f, {10.0f, 245.0f}, {390.0f, 55.0f}},
    // Zoom 2 doubles the scale about the same centre: 190 pixels per unit.
    // X = (x − 5) × 190 + 500: −450 and 1450; Y = (2.5 − y) × 190 + 325: 800 and −150.
    {"zoom 2", {{0, 0}, {10, 5}}, 1000, 650, 2.0f, 190.0f, 5.0f, 2.5f, {-450.0f, 800.0f}, {1450.0f, -150.0f}},
    // All on one parallel (zero y extent): the width fits, 1000 / 8 × 0.95 = 118.75.
    // X = (x − 4) × 118.75 + 500: 25 and 975; Y = 325.
    {"one parallel", {{0, 2}, {8, 2}}, 1000, 650, 1.0f, 118.75f, 4.0f, 2.0f, {25.0f, 325.0f}, {975.0f, 325.0f}},
    // All on one meridian (zero x extent): the height fits, 650 / 13 × 0.95 = 47.5.
    // Y = (6.5 − y) × 47.5 + 325: 633.75 and 16.25; X = 500.
    {"one meridian", {{1, 0}, {1, 13}}, 1000, 650, 1.0f, 47.5f, 1.0f, 6.5f, {500.0f, 633.75f}, {500.0f, 16.25f}},
    // A single fix: the point-window extent of 10 units in both directions,
    // rw = 100 > rh = 65, scale 65 × 0.95 = 61.75; the fix at the centre.
    {"single fix", {{3, 4}}, 1000, 650, 1.0f, 61.75f, 3.0f, 4.0f, {500.0f, 325.0f}, {500.0f, 325.0f}},
    // Several fixes at one place behave as one; a tall surface fits the width:
    // 300 / 10 × 0.95 = 28.5.
    {"fixes at one point",
     {{-7, 9}, {-7, 9}, {-7, 9}},
     300,
     800,
     1.0f,
     28.5f,
     -7.0f,
     9.0f,
     {150.0f, 400.0f},
     {150.0f, 400.0f}},
};

TEST(ProjectionFit, WindowCornersCentreAndScale) {
    ASSERT_EQ(POINT_WINDOW_EXTENT, 10.0f);  // the single-fix rows assume it
    for (const FitCase& c : FITS) {
        SCOPED_TRACE(c.name);
        const PlotFit fit = fit_plot(std::span<const PlotPoint>(c.points), c.w, c.h, c.zoom);
        EXPECT_EQ(fit.plotScale, c.scale);
        EXPECT_EQ(fit.xCentre, c.xCentre);
        EXPECT_EQ(fit.yCentre, c.yCentre);

        const ScreenPoint lo = to_screen(fit, {fit.xMin, fit.yMin}, c.w, c.h);
        const ScreenPoint hi = to_screen(fit, {fit.xMax, fit.yMax}, c.w, c.h);
        EXPECT_FLOAT_EQ(lo.x, c.low_corner.x);
        EXPECT_FLOAT_EQ(lo.y, c.low_corner.y);
        EXPECT_FLOAT_EQ(hi.x, c.high_corner.x);
        EXPECT_FLOAT_EQ(hi.y, c.high_corner.y);

        // The centre of the extent is the centre of the surface at any zoom.
        const ScreenPoint mid = to_screen(fit, {fit.xCentre, fit.yCentre}, c.w, c.h);
        EXPECT_FLOAT_EQ(mid.x, c.w / 2.0f);
        EXPECT_FLOAT_EQ(mid.y, c.h / 2.0f);
    }
}

TEST(ProjectionFit, ExtentTakesInEveryPoint) {
    const std::vector<PlotPoint> pts{{2, -1}, {-4, 3}, {7, 0.5f}, {0, -6}};
    const PlotFit fit = fit_plot(std::span<const PlotPoint>(pts), 800, 600, 1.0f);
    EXPECT_EQ(fit.xMin, -4.0f);
    EXPECT_EQ(fit.xMax, 7.0f);
    EXPECT_EQ(fit.yMin, -6.0f);
    EXPECT_EQ(fit.yMax, 3.0f);
    // 11 × 9 on 800 × 600: rw = 72.72 > rh = 66.67, height fits: 600 / 9 × 0.95.
    EXPECT_FLOAT_EQ(fit.plotScale, 600.0f / 9.0f * 0.95f);
}

TEST(ProjectionFit, AspectKeptEqualScaleBothWays) {
    // One plot unit is the same number of pixels east-west and north-south:
    // a 3 × 4 step maps to a 3 : 4 pixel step, whichever direction fits.
    for (const auto& [w, h] : {std::pair{1000, 650}, std::pair{300, 900}}) {
        const std::vector<PlotPoint> pts{{0, 0}, {12, 5}};
        const PlotFit fit = fit_plot(std::span<const PlotPoint>(pts), w, h, 1.0f);
        const ScreenPoint a = to_screen(fit, {1, 1}, w, h);
        const ScreenPoint b = to_screen(fit, {4, 5}, w, h);
        EXPECT_FLOAT_EQ(b.x - a.x, 3.0f * fit.plotScale);
        EXPECT_FLOAT_EQ(a.y - b.y, 4.0f * fit.plotScale);  // north is up
    }
}

TEST(ProjectionFit, ZoomScalesAboutTheCentre) {
    const std::vector<PlotPoint> pts{{0, 0}, {10, 5}};
    const PlotFit f1 = fit_plot(std::span<const PlotPoint>(pts), 1000, 650, 1.0f);
    const PlotFit f09 = fit_plot(std::span<const PlotPoint>(pts), 1000, 650, 0.9f);
    EXPECT_EQ(f09.plotScale, 95.0f * 0.9f);
    EXPECT_EQ(f09.xCentre, f1.xCentre);
    // (0, 0) at zoom 0.9: X = −5 × 85.5 + 500 = 72.5.
    EXPECT_FLOAT_EQ(to_screen(f09, {0, 0}, 1000, 650).x, 72.5f);
}

TEST(ProjectionFit, EmptyWindowDoesNotDivideByZero) {
    const PlotFit fit = fit_plot(std::span<const PlotPoint>(), 1000, 650, 1.0f);
    EXPECT_EQ(fit.xCentre, 0.0f);
    EXPECT_EQ(fit.yCentre, 0.0f);
    EXPECT_EQ(fit.plotScale, 61.75f);
}

TEST(ProjectionFit, ZeroSizeSurfaceGivesZeroScale) {
    const std::vector<PlotPoint> pts{{0, 0}, {10, 5}};
    const PlotFit fit = fit_plot(std::span<const PlotPoint>(pts), 0, 0, 1.0f);
    EXPECT_EQ(fit.plotScale, 0.0f);
    const ScreenPoint p = to_screen(fit, {10, 5}, 0, 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST(ProjectionFit, GpsFixesOnTheEquator) {
    // On the equator x = lon × 60 exactly: fixes 0°/0°, 0°/0.5°E, 0.1°S/0°
    // span x 0..30, y −6..0. On 1200 × 600: rw = 40 < rh = 100, scale 38;
    // centre (15, −3). The fix 0°/0°: X = −15 × 38 + 600 = 30,
    // Y = (−3 − 0) × 38 + 300 = 186.
    const std::vector<Fix> fixes{{{}, 0.0, 0.0}, {{}, 0.0, 0.5}, {{}, -0.1, 0.0}};
    const PlotFit fit = fit_plot(std::span<const Fix>(fixes), 1200, 600, 1.0f);
    EXPECT_EQ(fit.plotScale, 38.0f);
    EXPECT_EQ(fit.xCentre, 15.0f);
    EXPECT_EQ(fit.yCentre, -3.0f);
    const ScreenPoint p = position_to_screen(fit, 0.0, 0.0, 1200, 600);
    EXPECT_FLOAT_EQ(p.x, 30.0f);
    EXPECT_FLOAT_EQ(p.y, 186.0f);
    const ScreenPoint q = position_to_screen(fit, -0.1, 0.0, 1200, 600);
    EXPECT_FLOAT_EQ(q.y, 300.0f + 3.0f * 38.0f);  // 414
}

TEST(ProjectionFit, SingleGpsFixSitsAtTheCentre) {
    const std::vector<Fix> fixes{{{}, 54.0, 8.0}};
    const PlotFit fit = fit_plot(std::span<const Fix>(fixes), 640, 480, 1.0f);
    EXPECT_EQ(fit.plotScale, 480.0f / 10.0f * 0.95f);  // 45.6
    const ScreenPoint p = position_to_screen(fit, 54.0, 8.0, 640, 480);
    EXPECT_EQ(p.x, 320.0f);
    EXPECT_EQ(p.y, 240.0f);
}

// ---------------------------------------------------------------------------
// Map file parsing

const QString NAME = QStringLiteral("coast.map");

TEST(ProjectionMapFile, LinesSplitAtStarAndEndAtX) {
    const QString text = QStringLiteral(
        "*,0\n"
        "54.0,8.0\n"
        "54.5,8.5\n"
        "*,0\n"
        "55,9\n"
        "55.25,-9.5\n"
        "-55.5,10\n"
        "X,0\n"
        "99,99\n"
        "not read at all\n");
    std::vector<MapLine> lines;
    QString error;
    ASSERT_TRUE(parse_map_text(text, NAME, lines, &error)) << s(error);
    const std::vector<MapLine> expected{
        {{54.0f, 8.0f}, {54.5f, 8.5f}},
        {{55.0f, 9.0f}, {55.25f, -9.5f}, {-55.5f, 10.0f}},
    };
    EXPECT_EQ(lines, expected);
}

TEST(ProjectionMapFile, RecordRuleBlanksQuotesCrLfAndExtraText) {
    // Leading blanks dropped, quotes lost, CRLF line ends, the "*" and "X"
    // records' second field ignored (or absent), text after the second field
    // ignored.
    const QString text = QStringLiteral(
        "  \"*\",\"line one\"\r\n"
        "  54.25 , 8.75\r\n"
        "\"54.5\",\"-0.125\",extra\r\n"
        "*\r\n"
        "1,2\r\n"
        "\"X\"\r\n");
    std::vector<MapLine> lines;
    QString error;
    ASSERT_TRUE(parse_map_text(text, NAME, lines, &error)) << s(error);
    const std::vector<MapLine> expected{{{54.25f, 8.75f}, {54.5f, -0.125f}}, {{1.0f, 2.0f}}};
    EXPECT_EQ(lines, expected);
}

TEST(ProjectionMapFile, SinglePointLineIsKept) {
    const QString text = QStringLiteral("*,0\n54,8\n*,0\n55,9\n56,10\nX,0\n");
    std::vector<MapLine> lines;
    QString error;
    ASSERT_TRUE(parse_map_text(text, NAME, lines, &error)) << s(error);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (MapLine{{54.0f, 8.0f}}));
    EXPECT_EQ(lines[1].size(), 2u);
}

TEST(ProjectionMapFile, EmptyLinesDropped) {
    // "*" straight after "*", and "*" straight before "X", start no line.
    const QString text = QStringLiteral("*,0\n*,0\n54,8\n55,9\n*,0\nX,0\n");
    std::vector<MapLine> lines;
    QString error;
    ASSERT_TRUE(parse_map_text(text, NAME, lines, &error)) << s(error);
    EXPECT_EQ(lines, (std::vector<MapLine>{{{54.0f, 8.0f}, {55.0f, 9.0f}}}));

    ASSERT_TRUE(parse_map_text(QStringLiteral("X,0\n"), NAME, lines, &error)) << s(error);
    EXPECT_TRUE(lines.empty());
}

struct BadMap {
    const char* text;
    const char* where;   // "line N" expected in the message
    const char* detail;  // another part of the message
};

const BadMap BAD_MAPS[] = {
    {"*,0\n54,8\nabc,9\nX,0\n", "line 3", "abc"},
    {"*,0\n54,8\n55,eight\nX,0\n", "line 3", "eight"},
    {"*,0\n54\nX,0\n", "line 2", "longitude missing"},
    {"*,0\n54,\nX,0\n", "line 2", "longitude missing"},
    {"*,0\n54,8\n\nX,0\n", "line 3", "latitude"},
    {"*,0\n54,8\nx,0\n", "line 3", "\"x\""},   // the end marker is upper case
    {"*,0\n1e99,8\nX,0\n", "line 2", "1e99"},  // beyond a 32-bit float
    {"*,0\nnan,8\nX,0\n", "line 2", "nan"},
    {"*,0\n54;5,8\nX,0\n", "line 2", "54;5"},
    {"54,8\n*,0\nX,0\n", "line 1", "before the first"},
    {"*,0\n54,8\n55,9\n", "line 3", "without an \"X\""},
    {"", "line 0", "without an \"X\""},
};

TEST(ProjectionMapFile, MalformedRecordNamesFileAndLine) {
    for (const BadMap& c : BAD_MAPS) {
        SCOPED_TRACE(c.text);
        std::vector<MapLine> lines{{{1.0f, 1.0f}}};
        QString error;
        EXPECT_FALSE(parse_map_text(QString::fromLatin1(c.text), NAME, lines, &error));
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(error.contains(NAME)) << s(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.where))) << s(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.detail))) << s(error);
    }
}

// Writes `bytes` as the map file `name` in `dir`; its path, or empty if it
// could not be written.
QString write_map_file(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    if (!dir.isValid()) return {};
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

TEST(ProjectionMapFile, ReadsFileFromDisk) {
    QTemporaryDir dir;
    const QString path =
        write_map_file(dir, "coast.map", QByteArray("\xEF\xBB\xBF*,0\r\n53.5,7.25\r\n53.75,7.5\r\nX,0\r\n"));
    ASSERT_FALSE(path.isEmpty());
    std::vector<MapLine> lines;
    QString error;
    ASSERT_TRUE(read_map_file(path, lines, &error)) << s(error);
    EXPECT_EQ(lines, (std::vector<MapLine>{{{53.5f, 7.25f}, {53.75f, 7.5f}}}));
}

TEST(ProjectionMapFile, MalformedFileOnDiskNamesItsPath) {
    QTemporaryDir dir;
    const QString path = write_map_file(dir, "bad.map", QByteArray("*,0\n53.5,7.25\n53.75,seven\nX,0\n"));
    ASSERT_FALSE(path.isEmpty());
    std::vector<MapLine> lines;
    QString error;
    EXPECT_FALSE(read_map_file(path, lines, &error));
    EXPECT_TRUE(error.contains(path)) << s(error);
    EXPECT_TRUE(error.contains(QLatin1String("line 3"))) << s(error);
}

TEST(ProjectionMapFile, MissingFileNamesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("map/none.map"));
    std::vector<MapLine> lines{{{1.0f, 1.0f}}};
    QString error;
    EXPECT_FALSE(read_map_file(path, lines, &error));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(error.contains(path)) << s(error);

    // A folder in place of the file is reported too.
    EXPECT_FALSE(read_map_file(dir.path(), lines, &error));
    EXPECT_TRUE(error.contains(dir.path())) << s(error);
}

TEST(ProjectionMapFile, PathIsDataFolderThenMapFolder) {
    EXPECT_EQ(map_file_path(QStringLiteral("/data/survey/"), QStringLiteral("coast.map")),
              QStringLiteral("/data/survey/map/coast.map"));
}

// ---------------------------------------------------------------------------
// Map on the screen

struct SegmentCase {
    ScreenPoint a, b;
    bool drawn;
};

// Surface 200 × 100.
const SegmentCase SEGMENTS[] = {
    {{10, 10}, {190, 90}, true},  {{10, 99.5f}, {199.5f, 10}, true},
    {{10, 10}, {200, 50}, false},  // end on the right edge (X = W)
    {{250, 50}, {10, 10}, false},  // start right of the surface
    {{-5, 10}, {10, 10}, false},   // start left of it
    {{0, 10}, {10, 10}, false},    // on the left edge: X × X = 0
    {{10, -1}, {10, 10}, false},   // above
    {{10, 10}, {10, 100}, false},  // on the bottom edge (Y = H)
    {{10, 10}, {20, 0}, false},    // on the top edge
    {{-10, 10}, {-20, 20}, true},  // both left: the rule lets it through (unseen)
    {{10, -10}, {20, -20}, true},  // both above: likewise
};

TEST(ProjectionMapScreen, SegmentDrawnOnlyWithBothEndsInside) {
    for (const SegmentCase& c : SEGMENTS) {
        SCOPED_TRACE(testing::Message() << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ")");
        EXPECT_EQ(map_segment_drawn(c.a, c.b, 200, 100), c.drawn);
    }
}

TEST(ProjectionMapScreen, PolylinesBreakWhereSegmentsLeaveTheSurface) {
    // Centre (0, 0), one pixel per plot unit on 200 × 100:
    // X = x + 100, Y = 50 − y. On the equator x = lon × 60; on lon 0, x = 0.
    PlotFit fit;
    fit.xCentre = 0.0f;
    fit.yCentre = 0.0f;
    fit.plotScale = 1.0f;
    const std::vector<MapLine> map{
        // (40, 50), (160, 50), (100, 20): all inside, one polyline.
        {{0.0f, -1.0f}, {0.0f, 1.0f}, {0.5f, 0.0f}},
        // (100, 50), (220, 50) right of the surface, (160, 50), (100, 80):
        // only the last segment is drawn.
        {{0.0f, 0.0f}, {0.0f, 2.0f}, {0.0f, 1.0f}, {-0.5f, 0.0f}},
        // A single point draws nothing.
        {{0.0f, 0.0f}},
        // (40, 50), (100, 80), (100, −10) above, (100, 20), (160, 50): the
        // line breaks in two.
        {{0.0f, -1.0f}, {-0.5f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 1.0f}},
    };
    const auto polylines = map_screen_polylines(map, fit, 200, 100);
    const std::vector<std::vector<ScreenPoint>> expected{
        {{40, 50}, {160, 50}, {100, 20}},
        {{160, 50}, {100, 80}},
        {{40, 50}, {100, 80}},
        {{100, 20}, {160, 50}},
    };
    EXPECT_EQ(polylines, expected);
}

}  // namespace
