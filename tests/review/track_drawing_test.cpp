// A stretch of track on a plot surface: colours by condition code, joins
// between stretches, label positions, and the map drawn over it.
#include "review/render/track_drawing.h"
#include "common/window/drawing_surface.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>
#include <optional>

namespace lumbrith::review {
namespace {

using namespace lumbrith::pixels;
using widgets::DrawingSurface;

std::string s(const QString& text) { return text.toStdString(); }

TEST(StretchColour, ByConditionCodeExactlyAndGreyOtherwise) {
    const std::pair<const char*, QRgb> cases[] = {
        {"gg", 0x00FF00}, {"g", 0x00FF00},  {"mg", 0xFFFF00}, {"gm", 0xFFFF00}, {"mm", 0xFFC080},
        {"m", 0xFFC080},  {"pm", 0xFF0000}, {"mp", 0xFF0000}, {"pg", 0xFF00FF}, {"gp", 0xFF00FF},
        {"pp", 0xC0C0C0}, {"", 0xC0C0C0},   {"GG", 0xC0C0C0}, {"g ", 0xC0C0C0}, {"mgp", 0xC0C0C0},
    };
    for (auto [code, rgb] : cases) EXPECT_EQ(stretch_colour(QString::fromLatin1(code)).rgb() & 0xFFFFFF, rgb) << code;
}

TEST(StretchPen, CircleBacksThinAndDottedEverythingElseTwoPixelsSolid) {
    DrawingSurface plot;
    for (const char* status : {"C", "B", "R", "A", ""}) {
        set_stretch_pen(plot, QString::fromLatin1(status));
        const bool c = QString::fromLatin1(status) == QLatin1String("C");
        EXPECT_EQ(plot.draw_width(), c ? 1 : 2) << status;
        EXPECT_EQ(plot.draw_style(), c ? PenStyle::Dotted : PenStyle::Solid) << status;
    }
}

// Fixes along 54° N; the fit puts one plot unit at 10 pixels about a chosen
// centre, so every pixel below is worked out by hand. The plot is 400 × 300
// pixels, so its texts and marks take the smallest scale, 0.8: stretch letters
// of 9 × 0.8 = 7.2 points, the letter's left edge (shift − 2) × 0.8 pixels
// from its anchor and its box's bottom 3 × 0.8 = 2.4 pixels above it.
class Stretches : public ::testing::Test {
protected:
    void SetUp() override {
        plot.resize(400, 300);
        legend.resize(legend_size(0.8));
        fit.xCentre = plot_units(54.0, 7.0).x;
        fit.yCentre = plot_units(54.0, 7.0).y;
        fit.plotScale = 10.0f;
    }
    // A fix `minutesEast` plot units east of the centre (along the parallel).
    Fix east(double units) const {
        const double per_degree = 60.0 * std::cos(54.0 * PLOT_PI / 180.0);
        return Fix{QDateTime(), 54.0, 7.0 + units / per_degree};
    }
    int ink_in(QRect r) const { return count_ink(plot.image(), r); }
    // The rows above the track at y 150 where a letter stands: its box ends
    // 2.4 pixels above the anchor and is one line of 7.2 points high.
    QRect letter_rows(int left, int width) const { return QRect(left, 136, width, 11); }

    DrawingSurface plot, legend;
    PlotFit fit;
    TrackJoin join;
};

TEST(PlotScale, OneAtTheDesignedSizeFollowingTheSmallerSideWithinBounds) {
    const struct {
        int w, h;
        double scale;
    } cases[] = {{1000, 650, 1.0}, {1384, 826, 826.0 / 650}, {2000, 1300, 2.0}, {4000, 2600, 2.0},
                 {2000, 650, 1.0}, {592, 254, 0.8},          {900, 650, 0.9}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(plot_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(marker_size(1.0), 13);
    EXPECT_EQ(marker_size(2.0), 27);
    EXPECT_EQ(marker_size(0.8), 11);
    EXPECT_EQ(legend_size(1.0), QSize(140, 158));
    EXPECT_EQ(legend_size(2.0), QSize(280, 316));
}

TEST_F(Stretches, AJoinedStretchIsLabelledAboveTheMiddleOfItsJoiningLine) {
    set_stretch_pen(plot, QStringLiteral("B"));
    QRectF box;
    drawmap(plot, legend, {east(-10), east(-5)}, Qt::green, QStringLiteral("B"), fit, join, Qt::black, nullptr, &box);
    // The first stretch: from x 100 to 150 at y 150; its letter's left edge at
    // 100 + (−5 − 2) × 0.8 = 94.4, above the track, which it leaves clear.
    EXPECT_EQ(at(plot.image(), 125, 150), 0x00FF00u);
    EXPECT_FLOAT_EQ(join.lastX, 150.0f);
    EXPECT_FLOAT_EQ(join.lastY, 150.0f);
    EXPECT_DOUBLE_EQ(box.left(), 94.4);
    EXPECT_NEAR(box.bottom(), 147.6, 1e-9);
    EXPECT_GT(ink_in(letter_rows(93, 9)), 0);
    EXPECT_EQ(ink_in(QRect(93, 147, 9, 2)), 0);

    // An R stretch starting 4 units further east: joined from (150, 150) to
    // (190, 150) in its own colour; the letter above the join's middle (170),
    // 7 × 0.8 pixels left of it (eastwards): at 164.4.
    drawmap(plot, legend, {east(-1), east(3)}, Qt::red, QStringLiteral("R"), fit, join, Qt::black, nullptr, &box);
    EXPECT_EQ(at(plot.image(), 160, 150), 0xFF0000u);
    EXPECT_DOUBLE_EQ(box.left(), 164.4);
    EXPECT_GT(ink_in(letter_rows(163, 9)), 0);
    EXPECT_EQ(ink_in(QRect(140, 130, 20, 17)), 0);

    // Westwards: the letter stands 3 × 0.8 pixels right of the join's middle.
    drawmap(plot, legend, {east(8), east(6)}, Qt::blue, QStringLiteral("C"), fit, join, Qt::black, nullptr, &box);
    // Join from (230, 150) to (280, 150): middle 255, letter at 257.4.
    EXPECT_DOUBLE_EQ(box.left(), 257.4);
    EXPECT_GT(ink_in(letter_rows(256, 9)), 0);
    EXPECT_EQ(ink_in(QRect(240, 130, 15, 17)), 0);
    EXPECT_DOUBLE_EQ(plot.draw_font().pointSizeF(), 7.2);
    EXPECT_TRUE(plot.draw_font().bold());
}

TEST_F(Stretches, AnAStretchIsJoinedButUnlabelledAndASingleFixBreaksTheLeg) {
    drawmap(plot, legend, {east(-10), east(-5)}, Qt::green, QStringLiteral("B"), fit, join, Qt::black, nullptr);
    QRectF box;
    drawmap(plot, legend, {east(0), east(5)}, Qt::yellow, QStringLiteral("A"), fit, join, Qt::black, nullptr, &box);
    EXPECT_EQ(at(plot.image(), 175, 150), 0xFFFF00u);  // the join, in the A stretch's colour
    EXPECT_EQ(ink_in(QRect(160, 130, 30, 17)), 0);     // no label
    EXPECT_TRUE(box.isEmpty());

    // A single fix draws no line, has no label shift and leaves no end to join.
    drawmap(plot, legend, {east(8)}, Qt::red, QStringLiteral("R"), fit, join, Qt::black, nullptr, &box);
    EXPECT_FLOAT_EQ(join.lastX, 0.0f);
    EXPECT_FLOAT_EQ(join.lastY, 0.0f);
    EXPECT_EQ(at(plot.image(), 258, 150), 0xFF0000u);  // joined to the A stretch's end (250)
    EXPECT_DOUBLE_EQ(box.left(), 265 - 1.6);           // the join's middle (265) less 2 × 0.8, no shift
    EXPECT_GT(ink_in(letter_rows(262, 9)), 0);
    EXPECT_EQ(ink_in(QRect(240, 130, 20, 17)), 0);
    drawmap(plot, legend, {east(10), east(12)}, Qt::blue, QStringLiteral("R"), fit, join, Qt::black, nullptr);
    EXPECT_EQ(at(plot.image(), 290, 150), WHITE);  // not joined across the single fix
    EXPECT_EQ(at(plot.image(), 310, 150), 0x0000FFu);
}

TEST_F(Stretches, TheLegendAndTheMapComeWithEveryStretch) {
    const std::vector<MapLine> map{{{54.1f, 6.9f}, {54.1f, 7.1f}}, {{54.0f, 6.0f}, {54.0f, 7.1f}}};
    plot.set_draw_width(2);
    drawmap(plot, legend, {east(-10), east(-5)}, Qt::green, QStringLiteral("B"), fit, join, Qt::black, &map);
    // The legend at scale 0.8: rows 12 pixels apart from y 3.2, so row k's
    // swatch (x 4 to 24) lies about y 9.2 + 12 k.
    EXPECT_EQ(at(legend.image(), 14, 9), 0x00FF00u);
    EXPECT_EQ(at(legend.image(), 14, 45), 0xFF0000u);
    EXPECT_EQ(at(legend.image(), 14, 57), 0xFF00FFu);
    EXPECT_GT(count_colour(legend.image(), QRect(4, 87, 26, 13), 0x0000C0), 0);  // the trailing sighting's "S"
    // The first map line lies 6 plot units north: y 90, drawn black.
    const ScreenPoint m = position_to_screen(fit, 54.1, 7.0, 400, 300);
    EXPECT_EQ(at(plot.image(), int(std::lround(m.x)), int(std::lround(m.y))), BLACK);
    // The second leaves the plot to the west: not drawn at all, not clipped.
    EXPECT_EQ(count_colour(plot.image(), QRect(300, 149, 100, 3), BLACK), 0);
    EXPECT_EQ(plot.draw_width(), 2);

    // Without the map the pen is left as it was.
    plot.set_draw_width(1);
    drawmap(plot, legend, {east(-10), east(-5)}, Qt::green, QStringLiteral("C"), fit, join, Qt::black, nullptr);
    EXPECT_EQ(plot.draw_width(), 1);
}

// The legend is drawn afresh each time: a second drawing gives the same
// pixels, however often it is drawn (no text darkening on text).
TEST(Legend, IsTheSameHoweverOftenItIsDrawn) {
    DrawingSurface legend;
    legend.resize(legend_size(1.0));
    draw_legend(legend, 1.0);
    const QImage once = legend.image().copy();
    for (int k = 0; k < 5; ++k) draw_legend(legend, 1.0);
    EXPECT_TRUE(legend.image() == once);
    // Every text fits inside the legend, at the designed size and twice it.
    for (double scale : {1.0, 2.0}) {
        legend.resize(legend_size(scale));
        draw_legend(legend, scale);
        const QImage& im = legend.image();
        EXPECT_EQ(count_ink(im, QRect(im.width() - 3, 0, 3, im.height())), 0) << scale;
    }
}

// A drawn sighting whose animal and aircraft are both at (90, 140): its mark is
// the box from (88, 138) to (92, 142). Labels of w × h pixels go beside the
// mark centred on y 140, right of it first (x 95), then left of it
// (x 88 − 3 − w), then one label height down, up, two down, two up, each step
// right then left.
TEST(SightingLabels, LabelsGoBesideTheirMarksAndMoveApartOrAreLeftOutAndCounted) {
    DrawingSurface plot;
    plot.resize(400, 300);
    plot.set_font(QStringLiteral("Arial"), 8.25, true);
    plot.set_font_size(9 * 0.8);
    const QFont font = plot.draw_font();
    const QFontMetricsF metrics(font);
    const double h = metrics.height();
    SightingPlacement p;
    p.drawn = true;
    p.label = QStringLiteral("hp10:04:00");
    p.label_position = ScreenPoint{86.0f, 135.0f};
    p.animal_pixel = p.aircraft_pixel = ScreenPoint{90.0f, 140.0f};
    const double w = metrics.horizontalAdvance(p.label);
    SightingPlacement hidden = p;
    hidden.drawn = false;
    SightingPlacement apart = p;
    apart.animal_pixel = apart.aircraft_pixel = ScreenPoint{300.0f, 140.0f};
    std::vector<SightingPlacement> all{p, hidden, p, p, apart, p, p, p, p, p, p, p, p};
    const auto at = place_labels(all, font);
    ASSERT_EQ(at.size(), all.size());
    const double right = 95, left = 88 - 3 - w, top = 140 - h / 2;
    const std::optional<QPointF> expected[] = {QPointF(right, top),
                                               std::nullopt,
                                               QPointF(left, top),
                                               QPointF(right, top + h),
                                               QPointF(305, top),
                                               QPointF(left, top + h),
                                               QPointF(right, top - h),
                                               QPointF(left, top - h),
                                               QPointF(right, top + 2 * h),
                                               QPointF(left, top + 2 * h),
                                               QPointF(right, top - 2 * h),
                                               QPointF(left, top - 2 * h),
                                               std::nullopt};
    for (std::size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(at[k].has_value(), expected[k].has_value());
        if (at[k]) {
            EXPECT_NEAR(at[k]->x(), expected[k]->x(), 1e-9);
            EXPECT_NEAR(at[k]->y(), expected[k]->y(), 1e-9);
        }
    }

    PlotRunResult run;
    run.placements = all;
    TrackJoin join;
    DrawingSurface legend;  // a legend of one pixel, out of the labels' way
    legend.resize(1, 1);
    plot.clear(Qt::white);
    draw_plot_run(plot, legend, run, join);
    // The count's text lies in the lower left corner, in black.
    EXPECT_GT(count_colour(plot.image(), QRect(0, 300 - 20, 160, 20), 0x000000), 20);
    plot.clear(Qt::white);
    run.placements = {p, apart};
    draw_plot_run(plot, legend, run, join);
    EXPECT_EQ(count_colour(plot.image(), QRect(0, 300 - 20, 160, 20), 0x000000), 0);
}

TEST(SightingLabels, TheNoteSaysHowManyLabelsWereLeftOutInGoodGrammar) {
    EXPECT_EQ(s(labels_left_out_text(1)), "1 sighting label left out");
    EXPECT_EQ(s(labels_left_out_text(2)), "2 sighting labels left out");
    EXPECT_EQ(s(labels_left_out_text(17)), "17 sighting labels left out");
}

// No label covers a mark: not its own sighting's, not another's, and not a
// stretch letter; one that would is moved, or left out.
TEST(SightingLabels, NoLabelCoversASightingsMarkOrAStretchLetter) {
    QFont font;
    font.setPointSizeF(9);
    font.setBold(true);
    const double h = QFontMetricsF(font).height();
    std::vector<SightingPlacement> all;
    // A row of sightings 30 pixels apart, each with a short line up or down.
    for (int k = 0; k < 12; ++k) {
        SightingPlacement p;
        p.drawn = true;
        p.label = QStringLiteral("PPHO10:%1:00").arg(k, 2, 10, QLatin1Char('0'));
        p.aircraft_pixel = ScreenPoint{100.0f + 30.0f * float(k), 200.0f};
        p.animal_pixel = ScreenPoint{p.aircraft_pixel.x, 200.0f + (k % 2 ? 25.0f : -25.0f)};
        all.push_back(p);
    }
    const std::vector<QRectF> letters{QRectF(160, 170, 10, h), QRectF(200, 215, 10, h)};
    const auto at = place_labels(all, font, letters);
    std::vector<QRectF> marks = letters;
    for (const SightingPlacement& p : all) marks.push_back(sighting_mark(p));
    int placed = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (!at[k]) continue;
        ++placed;
        const QRectF box(*at[k], QSizeF(QFontMetricsF(font).horizontalAdvance(all[k].label), h));
        for (const QRectF& m : marks) EXPECT_FALSE(box.intersects(m)) << k;
        for (std::size_t j = 0; j < k; ++j)
            if (at[j])
                EXPECT_FALSE(
                    box.intersects(QRectF(*at[j], QSizeF(QFontMetricsF(font).horizontalAdvance(all[j].label), h))))
                    << k << " over " << j;
    }
    EXPECT_GE(placed, 10);

    // Inside the plot: a sighting 3 pixels below its top edge has its label
    // moved down one line, where it lies whole inside.
    SightingPlacement top = all.front();
    top.aircraft_pixel = top.animal_pixel = ScreenPoint{50.0f, 3.0f};
    const auto inside = place_labels({top}, font, {}, QRectF(0, 0, 400, 300));
    ASSERT_TRUE(inside[0].has_value());
    EXPECT_NEAR(inside[0]->x(), 50 + 2 + 3, 1e-9);
    EXPECT_NEAR(inside[0]->y(), 3 - h / 2 + h, 1e-9);
}

// Texts and marks grow with the plot: at twice the designed size a stretch
// letter is twice as high as at the designed size, and at least 9 pixels
// high there (its font 9 points, 12 pixels, bold).
TEST(PlotTexts, StretchLettersGrowWithThePlot) {
    const auto letter_height = [](int w, int h) {
        DrawingSurface plot, legend;
        plot.resize(w, h);
        legend.resize(legend_size(plot_scale(w, h)));
        PlotFit fit;
        fit.xCentre = plot_units(54.0, 7.0).x;
        fit.yCentre = plot_units(54.0, 7.0).y;
        fit.plotScale = 10.0f;
        TrackJoin join;
        QRectF box;
        drawmap(plot, legend, {Fix{QDateTime(), 54.0, 7.0}}, Qt::green, QStringLiteral("B"), fit, join, Qt::black,
                nullptr, &box);
        // The ink of the letter, row by row.
        const QImage& im = plot.image();
        int top = -1, bottom = -1;
        for (int y = 0; y < im.height(); ++y)
            if (count_ink(im, QRect(0, y, im.width(), 1)) > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
        return bottom - top + 1;
    };
    const int designed = letter_height(1000, 650), twice = letter_height(2000, 1300);
    EXPECT_GE(designed, 9);
    EXPECT_NEAR(twice, 2 * designed, 2);
}

}  // namespace
}  // namespace lumbrith::review
