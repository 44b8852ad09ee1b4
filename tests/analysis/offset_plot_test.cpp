// The circle-back offset plot on surfaces of picGamma's size (6135 x 2535 twips
// = 409 x 169 pixels) and picCircle's size (6135 x 3735 twips = 409 x 249
// pixels). Offsets are chosen as sums of powers of two where a bin edge is
// near, so that the bins worked out by hand are the bins of the doubles.
// Pixels are checked where the drawing rules put them, converted with the
// surface's rule: nearest pixel, halves upwards.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/render/offset_plot.h"
#include "common/window/drawing_surface.h"

namespace lumbrith::analysis {
namespace {

using widgets::DrawingSurface;

constexpr int GW_PX = 409, GH_PX = 169;  // picGamma
constexpr int CW_PX = 409, CH_PX = 249;  // picCircle
constexpr double W = GW_PX, H = GH_PX, SW = CW_PX, SH = CH_PX;

constexpr QRgb WHITE = 0xFFFFFF, BLACK = 0x000000, BLUE = 0x0000FF, MAGENTA = 0xFF00FF, GREEN = 0x00FF00;

int px(double v) { return static_cast<int>(std::floor(v + 0.5)); }

QRgb at(const QImage& im, int x, int y) { return im.pixel(x, y) & 0xFFFFFF; }

// Text is antialiased: blue text on white leaves pixels whose blue channel
// dominates, red text pixels whose red channel dominates.
bool blueish(QRgb p) { return p != WHITE && qBlue(p) > qRed(p) && qBlue(p) > qGreen(p); }
bool reddish(QRgb p) { return p != WHITE && qRed(p) > qGreen(p) && qRed(p) > qBlue(p); }

template <class Pred>
int count_if(const QImage& im, QRect r, Pred pred) {
    int n = 0;
    r = r.intersected(im.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(at(im, x, y))) ++n;
    return n;
}
int count_colour(const QImage& im, QRect r, QRgb c) {
    return count_if(im, r, [c](QRgb p) { return p == c; });
}
int count_ink(const QImage& im, QRect r) {
    return count_if(im, r, [](QRgb p) { return p != WHITE; });
}

// Smallest box holding every non-white pixel (empty when there is none).
QRect ink_box(const QImage& im) {
    QRect box;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (at(im, x, y) != WHITE) box |= QRect(x, y, 1, 1);
    return box;
}

// A text drawn alone on a blank surface of picGamma's size, to find where the
// plot must have put the same text.
QImage reference_text(double x, double y, const QString& text, double size, const QColor& colour) {
    DrawingSurface ref;
    ref.resize(GW_PX, GH_PX);
    ref.set_font_size(size);
    ref.print_text(x, y, text, colour);
    return ref.image();
}

// Expects the plot to hold exactly the reference's text where the text's ink
// lies, the ink hanging below and right of (x, y).
void expect_text_at(const QImage& plot, double x, double y, const QString& text, double size, const QColor& colour) {
    const QImage ref = reference_text(x, y, text, size, colour);
    const QRect box = ink_box(ref);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), px(x));
    EXPECT_GE(box.top(), px(y));
    EXPECT_LE(box.right(), px(x) + 16);
    EXPECT_LE(box.bottom(), px(y) + 20);
    EXPECT_TRUE(plot.copy(box) == ref.copy(box)) << text.toStdString() << " at " << x << "," << y;
}

// Star position of a pair with along-track offset d and lateral offset e.
double star_x(double d) { return W / 2 + d * W / 6 - 2; }
double star_y(double e) { return H / 2 + e * W / 6 - 5; }

// Histogram geometry on picCircle.
constexpr double Y0 = 0.9 * SH, BAR = SW / 80, FULL = 0.8 * SH;
double bin_x(double k) { return SW / 2 + k * BAR; }
// Pixels of a bar's columns, both edges included.
int bar_columns(int k) { return px(bin_x(k) + BAR / 2) - px(bin_x(k) - BAR / 2) + 1; }

using Bins = std::map<int, int>;  // bin k -> count; every other bin 0

std::array<int, 61> counts_of(const Bins& bins) {
    std::array<int, 61> c{};
    for (const auto& [k, n] : bins) c[k + 30] = n;
    return c;
}

// ---------------------------------------------------------------- bins

TEST(OffsetPlotBins, FloorOfTwentyTimesTheOffsetWithinOneAndAHalfKilometres) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double d;
        std::optional<int> bin;
    };
    const Case cases[] = {
        {0.0, 0},
        {0.01, 0},
        {-0.01, -1},
        {0.0625, 1},
        {-0.0625, -2},
        {1.5, 30},
        {-1.5, -30},
        {1.49, 29},
        {-1.49, -30},
        {1.5000001, std::nullopt},
        {-1.5000001, std::nullopt},
        {3.0, std::nullopt},
        {nan, std::nullopt},
        {std::nextafter(1.5, 0.0), 29},
        {std::nextafter(-1.5, 0.0), -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(offset_bin(c.d), c.bin);
    }
}

// ---------------------------------------------------------------- plot fixture

struct OffsetPlotTest : ::testing::Test {
    DrawingSurface gamma, circle;
    SurveyTables tables;
    OffsetCounts state;

    void SetUp() override {
        gamma.resize(GW_PX, GH_PX);
        circle.resize(CW_PX, CH_PX);
    }

    void leg(int g, int t_first, int t_last, int l_first, int l_last, int seconds) {
        tables.IGROUP(g, 2) = t_first;
        tables.IGROUP(g, 3) = t_last;
        tables.IGROUP(g, 4) = l_first;
        tables.IGROUP(g, 5) = l_last;
        tables.IGROUP(g, 8) = seconds;
    }
    void leading(int r, double along, double perp, double cross, double dir_x, double dir_y) {
        tables.DL(r, 1) = along;
        tables.DL(r, 2) = perp;
        tables.DL(r, 3) = cross;
        tables.DL(r, 7) = dir_x;
        tables.DL(r, 8) = dir_y;
    }
    void trailing(int r, double along, double perp, double cross) {
        tables.DT(r, 1) = along;
        tables.DT(r, 2) = perp;
        tables.DT(r, 3) = cross;
    }

    // Two circle-back legs:
    //   leg 1, 500 s between the passes: trailing rows 1-2 against leading row 1;
    //   leg 2, 1000 s: trailing row 3 against leading rows 2-3;
    // and legs that do not take part: leg 3 has no leading rows, leg 4 no
    // trailing rows, leg 5 lies beyond NGROUP.
    void two_legs() {
        leading(1, 2.0, 0.2, 0.05, 0.25, 0.4);
        leading(2, 5.0, 0.0, 0.0, 0.125, -0.5);
        leading(3, 6.0, 0.0, 0.0, -0.25, 0.0);
        trailing(1, 2.0, -0.1, 0.15);
        trailing(2, 2.4375, 0.0, 0.0);
        trailing(3, 5.0, 0.0, 0.0);
        leg(1, 1, 2, 1, 1, 500);
        leg(2, 3, 3, 2, 3, 1000);
        leg(3, 1, 2, 0, 1, 500);
        leg(4, 0, 2, 1, 1, 500);
        leg(5, 1, 2, 1, 1, 500);
        tables.NL = 3;
        tables.NT = 3;
        tables.NGROUP = 4;
    }

    // Legs that all lack one pass.
    void legs_without_both_passes() {
        two_legs();
        leg(1, 1, 2, -1, 1, 500);
        leg(2, 0, 3, 2, 3, 1000);
    }

    void plot(std::optional<double> swim, bool accumulate) {
        plot_circle_offsets(gamma, circle, tables, swim, accumulate, state);
    }
    const QImage& g_im() const { return gamma.image(); }
    const QImage& c_im() const { return circle.image(); }
};

// ---------------------------------------------------------------- counting

// Worked by hand from two_legs(), with s = speed * seconds / 1000 km:
//   leg 1, leading row 1 moved by s * (0.25, 0.4):
//     trailing 1: d = 2 + 0.25 s - 2,      e = (0.4 s + 0.2 + 0.1) + (0.05 - 0.15)
//     trailing 2: d = 2 + 0.25 s - 2.4375, e = (0.4 s + 0.2) + 0.05
//   leg 2, trailing row 3:
//     leading 2: d = 5 + 0.125 s - 5,      e = -0.5 s
//     leading 3: d = 6 - 0.25 s - 5,       e = 0
struct SpeedCase {
    const char* name;
    double swim;
    Bins bins;
    int max;
};

TEST_F(OffsetPlotTest, TwoLegsCountedByHandAtSeveralSwimmingSpeeds) {
    const SpeedCase cases[] = {
        // d = 0, -0.4375, 0, 1
        {"no swimming: plain differences of the along-track positions", 0.0, {{0, 2}, {-9, 1}, {20, 1}}, 2},
        // s = 0.25 and 0.5: d = 0.0625, -0.375, 0.0625, 0.875
        {"0.5 m/s moves the leading sightings along their direction", 0.5, {{1, 2}, {-8, 1}, {17, 1}}, 2},
        // s = 1 and 2: d = 0.25, -0.1875, 0.25, 0.5
        {"2 m/s", 2.0, {{5, 2}, {-4, 1}, {10, 1}}, 2},
        // s = 4 and 8: d = 1, -0.4375 + 1, 1, 1 - 2
        {"8 m/s", 8.0, {{20, 2}, {11, 1}, {-20, 1}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyTables fresh;
        tables = fresh;
        two_legs();
        state.counts.fill(7);  // left from an earlier run
        state.max_count = 7;
        plot(c.swim, false);
        EXPECT_EQ(state.counts, counts_of(c.bins));
        EXPECT_EQ(state.max_count, c.max);

        // The histogram shows the counts: a full bar for the doubled bin, half a
        // bar for the others, nothing where nothing was counted.
        for (const auto& [k, n] : c.bins) {
            SCOPED_TRACE(k);
            const int mid = px(bin_x(k)), top = px(Y0 - n * FULL / c.max);
            EXPECT_EQ(at(c_im(), mid, top), BLUE);
            EXPECT_EQ(at(c_im(), mid, top - 1), WHITE);
        }
        for (int k : {-29, -15, 3, 25}) EXPECT_EQ(at(c_im(), px(bin_x(k)), px(Y0) - 2), WHITE) << k;
    }
}

TEST_F(OffsetPlotTest, StarsStandAtTheirOffsetsFromTheOrigin) {
    two_legs();
    plot(0.5, false);
    // s = 0.25 km on leg 1 and 0.5 km on leg 2 (see above).
    struct Star {
        const char* name;
        double d, e;
    };
    const Star stars[] = {
        {"leg 1, trailing 1: lateral offset includes the cross-track offsets", 0.0625, 0.3},
        {"leg 1, trailing 2", -0.375, 0.35},
        {"leg 2, leading 2: moved sideways by the swim", 0.0625, -0.25},
        {"leg 2, leading 3", 0.875, 0.0},
    };
    for (const auto& s : stars) {
        SCOPED_TRACE(s.name);
        expect_text_at(g_im(), star_x(s.d), star_y(s.e), QStringLiteral("*"), 10, QColor(0, 0, 255));
    }
    // Nothing blue left and right of the four stars.
    EXPECT_EQ(count_if(g_im(), QRect(25, 0, 140, 140), blueish), 0);
    EXPECT_EQ(count_if(g_im(), QRect(280, 0, 129, 169), blueish), 0);
    EXPECT_DOUBLE_EQ(gamma.draw_font().pointSizeF(), 10);
}

// One pair on one leg without swimming: d is DL(1,1) - DT(1,1) exactly; the
// leading sighting lies 0.5 km to the side, so that its star stays clear of
// the origin mark.
TEST_F(OffsetPlotTest, BinEdgesOfSinglePairs) {
    struct Case {
        const char* name;
        double d;
        std::optional<int> bin;
    };
    const Case cases[] = {
        {"1.5 km is the last bin", 1.5, 30},
        {"-1.5 km is the first bin", -1.5, -30},
        {"just beyond 1.5 km: drawn, not counted", 1.5000001, std::nullopt},
        {"just beyond -1.5 km: drawn, not counted", -1.5000001, std::nullopt},
        {"a little behind: the bin below 0", -0.01, -1},
        {"a little ahead: bin 0", 0.01, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyTables fresh;
        tables = fresh;
        leading(1, c.d, 0.5, 0.0, 0.5, 0.5);
        trailing(1, 0.0, 0.0, 0.0);
        leg(1, 1, 1, 1, 1, 900);
        tables.NGROUP = 1;
        plot(0.0, false);
        EXPECT_EQ(state.counts, c.bin ? counts_of({{*c.bin, 1}}) : counts_of({}));
        EXPECT_EQ(state.max_count, c.bin ? 1 : 0);
        expect_text_at(g_im(), star_x(c.d), star_y(0.5), QStringLiteral("*"), 10, QColor(0, 0, 255));
        const int bar_pixels = c.bin ? (px(Y0) - px(Y0 - FULL)) * bar_columns(*c.bin) : 0;
        EXPECT_EQ(count_colour(c_im(), c_im().rect(), BLUE), bar_pixels);
    }
}

TEST_F(OffsetPlotTest, SumFreqAddsTheCountsOfEveryCallUntilItIsOff) {
    two_legs();
    const Bins once = {{1, 2}, {-8, 1}, {17, 1}};
    struct Step {
        bool accumulate;
        int times;
    };
    const Step steps[] = {{false, 1}, {true, 2}, {true, 3}, {false, 1}, {true, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.times);
        plot(0.5, s.accumulate);
        Bins expected;
        for (const auto& [k, n] : once) expected[k] = n * s.times;
        EXPECT_EQ(state.counts, counts_of(expected));
        EXPECT_EQ(state.max_count, 2 * s.times);
        // One count tick per count, evenly up to full height.
        for (int n = 1; n <= state.max_count; ++n) {
            const int yn = px(Y0 - n * FULL / state.max_count);
            EXPECT_EQ(at(c_im(), 10, yn), MAGENTA) << n;
            EXPECT_EQ(at(c_im(), 20, yn), MAGENTA) << n;
            EXPECT_EQ(at(c_im(), 21, yn), WHITE) << n;
        }
        EXPECT_EQ(count_colour(c_im(), QRect(15, 0, 1, px(Y0)), MAGENTA), state.max_count);
    }
}

TEST_F(OffsetPlotTest, RowRangesAreCutAtTheEndOfTheTables) {
    // Trailing rows 1 to past the end, all at d = 0; legs counted up to the
    // table's last row even when NGROUP claims more.
    leg(1, 1, TABLE_ROWS + 50, 1, 1, 0);
    tables.NGROUP = TABLE_ROWS + 5;
    plot(1.0, false);
    EXPECT_EQ(state.counts, counts_of({{0, TABLE_ROWS}}));
    EXPECT_EQ(state.max_count, TABLE_ROWS);
}

// ---------------------------------------------------------------- nothing to place

enum class Legs { None, LackingAPass, BothPasses };

struct EmptyCase {
    const char* name;
    Legs legs;
    std::optional<double> swim;
};

TEST_F(OffsetPlotTest, WithoutPairsOnlyAreaTicksAndOriginAndTheCountsStay) {
    const EmptyCase cases[] = {
        {"legs lacking the leading or the trailing pass", Legs::LackingAPass, 0.5},
        {"no legs at all", Legs::None, 0.5},
        {"no swimming speed", Legs::BothPasses, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyTables fresh;
        tables = fresh;
        if (c.legs == Legs::BothPasses) two_legs();
        if (c.legs == Legs::LackingAPass) legs_without_both_passes();

        state.counts = counts_of({{3, 4}, {-1, 1}});
        state.max_count = 9;
        gamma.clear(QColor(0, 255, 0));
        circle.clear(QColor(0, 255, 0));

        // Summing: the counts stay, their maximum is taken afresh.
        plot(c.swim, true);
        EXPECT_EQ(state.counts, counts_of({{3, 4}, {-1, 1}}));
        EXPECT_EQ(state.max_count, 4);
        EXPECT_EQ(count_colour(g_im(), g_im().rect(), GREEN), 0);
        EXPECT_EQ(count_if(g_im(), g_im().rect(), blueish), 0);
        // Black only in the tick strips at the left and bottom edges, red only
        // around the origin.
        const QRect inner(21, 0, GW_PX - 21, px(H - 20));
        EXPECT_EQ(count_if(g_im(), inner, [](QRgb p) { return p != WHITE && !reddish(p); }), 0);
        EXPECT_EQ(count_if(g_im(), g_im().rect(), reddish),
                  count_if(g_im(), QRect(px(W / 2 - 4), px(H / 2 - 8), 17, 21), reddish));
        EXPECT_GT(count_if(g_im(), g_im().rect(), reddish), 10);
        // The histogram of the kept counts.
        EXPECT_EQ(at(c_im(), px(bin_x(3)), px(Y0 - FULL)), BLUE);
        EXPECT_EQ(at(c_im(), px(bin_x(-1)), px(Y0 - FULL / 4)), BLUE);
        EXPECT_EQ(at(c_im(), px(bin_x(-1)), px(Y0 - FULL / 4) - 1), WHITE);

        // Starting afresh: everything 0, no bars and no count ticks.
        plot(c.swim, false);
        EXPECT_EQ(state.counts, counts_of({}));
        EXPECT_EQ(state.max_count, 0);
        EXPECT_EQ(count_colour(c_im(), c_im().rect(), BLUE), 0);
        EXPECT_EQ(count_ink(c_im(), QRect(0, 0, CW_PX, px(Y0))), 0);
        EXPECT_EQ(at(c_im(), px(SW / 2), px(Y0)), MAGENTA);
        EXPECT_EQ(count_if(g_im(), g_im().rect(), blueish), 0);
    }
}

// ---------------------------------------------------------------- picGamma frame

TEST_F(OffsetPlotTest, TicksEveryTenthOfAKilometreAlongTheLeftAndBottomEdges) {
    gamma.clear(QColor(0, 255, 0));
    plot(std::nullopt, false);
    const QImage& im = g_im();
    EXPECT_EQ(count_colour(im, im.rect(), GREEN), 0);
    for (QPoint p : {QPoint(GW_PX - 1, 0), QPoint(100, 40), QPoint(300, 120), QPoint(30, 5)})
        EXPECT_EQ(at(im, p.x(), p.y()), WHITE) << p.x() << "," << p.y();

    const double step = 0.1 * W / 6;  // 0.1 km in pixels
    for (int p = 0; p <= 10; ++p)
        for (int sign : {1, -1}) {
            SCOPED_TRACE("lateral " + std::to_string(sign * p));
            const int y = px(H / 2 + sign * p * step), len = (p == 0 || p == 10) ? 20 : 10;
            EXPECT_EQ(at(im, 0, y), BLACK);
            EXPECT_EQ(at(im, len, y), BLACK);
            EXPECT_EQ(at(im, len + 1, y), WHITE);
            if (p < 10) {
                EXPECT_EQ(at(im, 5, px(H / 2 + sign * (p + 0.5) * step)), WHITE);
            }
        }
    EXPECT_EQ(at(im, 5, px(H / 2 + 10.5 * step)), WHITE);
    EXPECT_EQ(at(im, 5, px(H / 2 - 10.5 * step)), WHITE);

    for (int p = 0; p <= 27; ++p)
        for (int sign : {1, -1}) {
            SCOPED_TRACE("along-track " + std::to_string(sign * p));
            const int x = px(W / 2 + sign * p * step), len = p % 10 == 0 ? 20 : 10;
            EXPECT_EQ(at(im, x, GH_PX - 1), BLACK);
            EXPECT_EQ(at(im, x, px(H - len)), BLACK);
            EXPECT_EQ(at(im, x, px(H - len) - 1), WHITE);
            EXPECT_EQ(at(im, px(W / 2 + sign * (p + 0.5) * step), GH_PX - 1), WHITE);
        }
}

TEST_F(OffsetPlotTest, OriginIsARedPlusInTheLargerFont) {
    plot(std::nullopt, false);
    expect_text_at(g_im(), W / 2 - 4, H / 2 - 8, QStringLiteral("+"), 12, QColor(255, 0, 0));
    // Not the stars' size.
    const QImage smaller = reference_text(W / 2 - 4, H / 2 - 8, QStringLiteral("+"), 10, QColor(255, 0, 0));
    const QRect box = ink_box(reference_text(W / 2 - 4, H / 2 - 8, QStringLiteral("+"), 12, QColor(255, 0, 0)));
    EXPECT_FALSE(g_im().copy(box) == smaller.copy(box));
}

// ---------------------------------------------------------------- histogram

struct OffsetPlotHistogram : ::testing::Test {
    DrawingSurface s;
    void SetUp() override {
        s.resize(CW_PX, CH_PX);
        s.clear(QColor(0, 255, 0));
    }
    const QImage& im() const { return s.image(); }
};

TEST_F(OffsetPlotHistogram, BarsStandOnTheBaseLineScaledToTheMaximum) {
    const Bins bins = {{-30, 3}, {2, 4}, {30, 1}};
    draw_offset_histogram(s, counts_of(bins), 4);
    EXPECT_EQ(count_colour(im(), im().rect(), GREEN), 0);

    const int y0 = px(Y0);
    int blue = 0;
    for (const auto& [k, n] : bins) {
        SCOPED_TRACE(k);
        const int left = px(bin_x(k) - BAR / 2), right = px(bin_x(k) + BAR / 2), top = px(Y0 - n * FULL / 4);
        for (int x = left; x <= right; ++x) {
            EXPECT_EQ(at(im(), x, top), BLUE) << x;
            EXPECT_EQ(at(im(), x, top - 1), WHITE) << x;
            EXPECT_EQ(at(im(), x, y0 - 1), BLUE) << x;
        }
        EXPECT_EQ(at(im(), px(bin_x(k)), (top + y0) / 2), BLUE);
        EXPECT_EQ(at(im(), left - 1, (top + y0) / 2), WHITE);
        EXPECT_EQ(at(im(), right + 1, (top + y0) / 2), WHITE);
        EXPECT_EQ(at(im(), px(bin_x(k)), y0), MAGENTA);  // the base line over the bar's foot
        blue += bar_columns(k) * (y0 - top);
    }
    // Bins without counts have no bar: the three bars are all the blue there is.
    EXPECT_EQ(count_colour(im(), im().rect(), BLUE), blue);
}

TEST_F(OffsetPlotHistogram, BaseLineAndTicksInMagenta) {
    struct Case {
        const char* name;
        int max;
    };
    for (const Case c : {Case{"with counts", 4}, Case{"all counts 0", 0}}) {
        SCOPED_TRACE(c.name);
        s.clear(QColor(0, 255, 0));
        draw_offset_histogram(s, c.max ? counts_of({{0, 4}}) : counts_of({}), c.max);
        EXPECT_EQ(count_colour(im(), im().rect(), GREEN), 0);
        const int y0 = px(Y0);

        EXPECT_EQ(at(im(), 10, y0), MAGENTA);
        EXPECT_EQ(at(im(), CW_PX - 10, y0), MAGENTA);
        EXPECT_EQ(at(im(), 9, y0), WHITE);
        EXPECT_EQ(at(im(), CW_PX - 9, y0), WHITE);
        EXPECT_EQ(count_colour(im(), QRect(10, y0, CW_PX - 19, 1), MAGENTA), CW_PX - 19);

        for (int k = -30; k <= 30; ++k) {
            SCOPED_TRACE(k);
            const int x = px(bin_x(k)), end = px(Y0 + (k == 0 ? 20 : 10));
            EXPECT_EQ(at(im(), x, y0 + 1), MAGENTA);
            EXPECT_EQ(at(im(), x, end), MAGENTA);
            EXPECT_EQ(at(im(), x, end + 1), WHITE);
            if (k < 30) {
                EXPECT_EQ(at(im(), px(bin_x(k + 0.5)), y0 + 5), WHITE);
            }
        }

        // Count ticks: one per count from 1 to the maximum, none without counts.
        EXPECT_EQ(count_colour(im(), QRect(10, 0, 11, y0), MAGENTA), 11 * c.max);
        for (int n = 1; n <= c.max; ++n) {
            const int yn = px(Y0 - n * FULL / c.max);
            EXPECT_EQ(count_colour(im(), QRect(10, yn, 11, 1), MAGENTA), 11) << n;
        }
        EXPECT_EQ(count_colour(im(), im().rect(), BLUE), c.max ? bar_columns(0) * (y0 - px(Y0 - FULL)) : 0);
    }
}

}  // namespace
}  // namespace lumbrith::analysis
