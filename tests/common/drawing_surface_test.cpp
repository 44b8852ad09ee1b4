// The image-backed drawing surface: exact pixels of lines, boxes and circles,
// the pen and font state, and the drawing kept across resizes. Pixels are
// checked where the drawing rules put them, converted with the surface's rule:
// nearest pixel, halves upwards. The image canvas of the headless plots gives
// the same pixels as the surface for every call.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/render/image_canvas.h"
#include "common/window/drawing_surface.h"
#include "tests/support/pixels.h"

namespace lumbrith::widgets {
namespace {

using namespace lumbrith::pixels;

constexpr int SW_PX = 417, SH_PX = 177;

struct SurfaceTest : ::testing::Test {
    DrawingSurface s;
    void SetUp() override { s.resize(SW_PX, SH_PX); }
};

TEST_F(SurfaceTest, StartsWhiteAtTheWidgetSizeAndKeepsEverythingDrawn) {
    EXPECT_EQ(s.scale_width(), SW_PX);
    EXPECT_EQ(s.scale_height(), SH_PX);
    ASSERT_EQ(s.image().size(), QSize(SW_PX, SH_PX));
    EXPECT_EQ(count_colour(s.image(), s.image().rect(), WHITE), SW_PX * SH_PX);

    s.fill_rect(10, 10, 19, 19, Qt::red);
    s.line(100, 50, 200, 50, Qt::blue);
    s.print_text(250, 100, QStringLiteral("kept"));
    // Later drawing does not disturb earlier drawing.
    s.line(0, 150, 416, 150, Qt::black);
    EXPECT_EQ(at(s.image(), 15, 15), RED);
    EXPECT_EQ(at(s.image(), 150, 50), BLUE);
    EXPECT_GT(count_ink(s.image(), QRect(250, 100, 40, 16)), 0);

    // Painting the widget shows the retained image.
    const QImage shown = s.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(SW_PX, SH_PX));
    EXPECT_EQ(at(shown, 15, 15), RED);
    EXPECT_EQ(at(shown, 150, 50), BLUE);
    EXPECT_EQ(at(shown, 300, 150), BLACK);
    EXPECT_EQ(at(shown, 300, 10), WHITE);
}

TEST_F(SurfaceTest, ClearPaintsEveryPixel) {
    s.line(0, 0, 416, 176, Qt::black);
    s.clear(QColor(255, 0, 0));
    EXPECT_EQ(count_colour(s.image(), s.image().rect(), RED), SW_PX * SH_PX);
    s.clear(Qt::white);
    EXPECT_EQ(count_colour(s.image(), s.image().rect(), WHITE), SW_PX * SH_PX);
}

struct PixelCase {
    const char* name;
    std::function<void(PlotCanvas&)> draw;
    std::vector<QPoint> ink, blank;
};

TEST_F(SurfaceTest, LinesAndBoxesCoverExactlyTheirPixels) {
    const std::vector<PixelCase> cases = {
        {"horizontal line, both ends included",
         [](PlotCanvas& d) { d.line(5, 5, 20, 5, Qt::black); },
         {{5, 5}, {12, 5}, {20, 5}},
         {{4, 5}, {21, 5}, {12, 4}, {12, 6}}},
        {"vertical line drawn upwards",
         [](PlotCanvas& d) { d.line(30, 40, 30, 10, Qt::black); },
         {{30, 10}, {30, 25}, {30, 40}},
         {{30, 9}, {30, 41}, {29, 25}, {31, 25}}},
        {"coordinates rounded to the nearest pixel, halves upwards",
         [](PlotCanvas& d) { d.line(40.5, 60.4, 50.49, 60.4, Qt::black); },
         {{41, 60}, {50, 60}},
         {{40, 60}, {51, 60}, {45, 61}, {45, 59}}},
        {"rounded, not truncated, across the row",
         [](PlotCanvas& d) { d.line(60.2, 64.6, 70.7, 64.6, Qt::black); },
         {{60, 65}, {71, 65}},
         {{65, 64}, {59, 65}, {72, 65}}},
        {"box outline from corner to corner, hollow",
         [](PlotCanvas& d) { d.rect_outline(60, 80, 70, 90, Qt::black); },
         {{60, 80}, {70, 80}, {60, 90}, {70, 90}, {65, 80}, {65, 90}, {60, 85}, {70, 85}},
         {{65, 85}, {59, 85}, {71, 85}, {65, 79}, {65, 91}}},
        {"box outline with its corners given the other way round",
         [](PlotCanvas& d) { d.rect_outline(90, 90, 80, 80, Qt::black); },
         {{80, 80}, {90, 90}, {85, 80}, {80, 85}},
         {{85, 85}, {91, 85}, {85, 91}, {79, 85}, {85, 79}}},
        {"filled box given from bottom-left to top-right",
         [](PlotCanvas& d) { d.fill_rect(100, 93, 104, 90, Qt::black); },
         {{100, 90}, {104, 93}, {100, 93}, {104, 90}},
         {{99, 91}, {105, 91}, {102, 89}, {102, 94}}},
        {"filled box includes both corners",
         [](PlotCanvas& d) { d.fill_rect(100, 100, 104, 103, Qt::black); },
         {{100, 100}, {104, 103}, {102, 101}},
         {{99, 101}, {105, 101}, {102, 99}, {102, 104}}},
        {"width 2 covers the line's own pixel and one beside it",
         [](PlotCanvas& d) {
             d.set_draw_width(2);
             d.line(120, 120, 140, 120, Qt::black);
         },
         {{120, 120}, {130, 120}, {140, 120}, {130, 119}},
         {{130, 117}, {130, 122}}},
        {"a line that is not a number is not drawn",
         [](PlotCanvas& d) { d.line(std::numeric_limits<double>::quiet_NaN(), 150, 200, 150, Qt::black); },
         {},
         {{200, 150}, {100, 150}}},
        {"huge coordinates are clipped, not lost",
         [](PlotCanvas& d) { d.line(-1e300, 160, 1e300, 160, Qt::black); },
         {{0, 160}, {200, 160}, {416, 160}},
         {{200, 159}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingSurface d;
        d.resize(SW_PX, SH_PX);
        c.draw(d);
        ImageCanvas headless(SW_PX, SH_PX);
        c.draw(headless);
        for (const QImage& image : {d.image(), headless.image()}) {
            for (QPoint p : c.ink) EXPECT_EQ(at(image, p.x(), p.y()), BLACK) << p.x() << "," << p.y();
            for (QPoint p : c.blank) EXPECT_EQ(at(image, p.x(), p.y()), WHITE) << p.x() << "," << p.y();
        }
        EXPECT_EQ(d.image(), headless.image());
    }
}

// The headless plots and the windows share one pen and font setup: dotted
// and wide lines, circles and text in the default and in changed fonts come
// out pixel for pixel alike on a surface and on an image canvas.
TEST(SurfaceAndImageCanvas, GiveTheSamePixelsForPenAndFontState) {
    const std::vector<std::pair<const char*, std::function<void(PlotCanvas&)>>> cases = {
        {"dotted outline and line",
         [](PlotCanvas& d) {
             d.set_draw_style(PenStyle::Dotted);
             d.rect_outline(10, 40, 110, 90, Qt::black);
             d.line(10, 120, 300, 140, Qt::blue);
         }},
        {"wide polyline with round ends",
         [](PlotCanvas& d) {
             d.set_draw_width(3);
             d.polyline({QPointF(20, 20), QPointF(80.5, 60.5), QPointF(200, 30)}, Qt::red);
         }},
        {"circle in a wide pen",
         [](PlotCanvas& d) {
             d.set_draw_width(2);
             d.circle(100, 80, 7.4, Qt::magenta);
         }},
        {"text in the default font", [](PlotCanvas& d) { d.print_text(40, 50, QStringLiteral("Hgq 0.25 km")); }},
        {"text after a size, family and weight change",
         [](PlotCanvas& d) {
             d.set_font_size(6);
             d.print_text(40, 20, QStringLiteral("logL: -123.4"), Qt::red);
             d.set_font(QStringLiteral("Arial"), 8.25, false);
             d.print_text(40, 60, QStringLiteral("moderate"));
             d.set_bold(true);
             d.print_text(40, 100, QStringLiteral("moderate"));
         }},
    };
    for (const auto& [name, draw] : cases) {
        SCOPED_TRACE(name);
        DrawingSurface d;
        d.resize(SW_PX, SH_PX);
        ImageCanvas headless(SW_PX, SH_PX);
        draw(d);
        draw(headless);
        EXPECT_GT(count_ink(headless.image(), headless.image().rect()), 0);
        EXPECT_EQ(d.image(), headless.image());
        EXPECT_EQ(d.draw_font(), headless.draw_font());
        EXPECT_EQ(d.draw_width(), headless.draw_width());
        EXPECT_EQ(d.draw_style(), headless.draw_style());
    }
}

TEST_F(SurfaceTest, DottedStyleLeavesGapsAndSolidStyleNone) {
    s.set_draw_style(PenStyle::Dotted);
    s.line(10, 20, 110, 20, Qt::black);
    s.rect_outline(10, 40, 110, 90, Qt::black);
    s.set_draw_style(PenStyle::Solid);
    s.line(10, 120, 110, 120, Qt::black);

    const Runs dotted = runs(s.image(), {10, 20}, {1, 0}, 101);
    EXPECT_GT(dotted.ink, 20);
    EXPECT_GT(dotted.white, 20);
    EXPECT_LE(dotted.longest_ink, 3);
    EXPECT_LE(dotted.longest_white, 3);

    for (const auto& [from, step, n] : {std::tuple{QPoint(12, 40), QPoint(1, 0), 97},  // top side
                                        std::tuple{QPoint(10, 42), QPoint(0, 1), 47},  // left side
                                        std::tuple{QPoint(110, 42), QPoint(0, 1), 47}}) {
        const Runs side = runs(s.image(), from, step, n);
        EXPECT_GT(side.ink, 5);
        EXPECT_GT(side.white, 5);
        EXPECT_LE(side.longest_white, 3);
    }
    EXPECT_EQ(at(s.image(), 60, 65), WHITE);  // still hollow

    const Runs solid = runs(s.image(), {10, 120}, {1, 0}, 101);
    EXPECT_EQ(solid.white, 0);
}

TEST_F(SurfaceTest, PenStateStaysUntilChanged) {
    s.set_draw_width(2);
    s.set_draw_style(PenStyle::Dotted);
    s.line(10, 20, 110, 20, Qt::black);
    s.line(10, 40, 110, 40, Qt::black);
    EXPECT_EQ(s.draw_width(), 2);
    EXPECT_EQ(s.draw_style(), PenStyle::Dotted);
    for (int y : {19, 39}) {
        SCOPED_TRACE(y);
        const Runs r = runs(s.image(), {10, y}, {1, 0}, 101);
        EXPECT_GT(r.ink, 10);
        EXPECT_GT(r.white, 10);
    }
    s.set_draw_width(0);
    EXPECT_EQ(s.draw_width(), 1);
}

TEST_F(SurfaceTest, ResizeKeepsTheDrawingAtTheTopLeft) {
    s.fill_rect(0, 0, 9, 9, Qt::red);
    s.line(400, 170, 416, 170, Qt::black);

    s.resize(500, 200);
    ASSERT_EQ(s.image().size(), QSize(500, 200));
    EXPECT_EQ(s.scale_width(), 500);
    EXPECT_EQ(s.scale_height(), 200);
    EXPECT_EQ(at(s.image(), 5, 5), RED);
    EXPECT_EQ(at(s.image(), 410, 170), BLACK);
    EXPECT_EQ(at(s.image(), 450, 170), WHITE);  // new area
    EXPECT_EQ(at(s.image(), 5, 190), WHITE);

    s.resize(100, 50);
    ASSERT_EQ(s.image().size(), QSize(100, 50));
    EXPECT_EQ(at(s.image(), 5, 5), RED);
    EXPECT_EQ(at(s.image(), 10, 10), WHITE);

    // What was cut off by shrinking does not come back.
    s.resize(SW_PX, SH_PX);
    EXPECT_EQ(at(s.image(), 5, 5), RED);
    EXPECT_EQ(at(s.image(), 410, 170), WHITE);
}

TEST_F(SurfaceTest, TextHangsBelowAndRightOfItsPositionInItsColourAndSize) {
    s.set_font_size(8);
    s.print_text(40, 50, QStringLiteral("Hgq"), Qt::red);
    const QImage& im = s.image();
    EXPECT_EQ(count_ink(im, QRect(0, 0, SW_PX, 50)), 0);        // nothing above y
    EXPECT_EQ(count_ink(im, QRect(0, 0, 39, SH_PX)), 0);        // nothing left of x
    EXPECT_EQ(count_ink(im, QRect(0, 50 + 20, SW_PX, 30)), 0);  // one line of 8 pt text
    EXPECT_GT(count_colour(im, QRect(40, 50, 40, 20), RED), 5);

    // A larger size gives a taller text.
    auto ink_height = [](const QImage& image, QRect box) {
        int top = -1, bottom = -1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (count_ink(image, QRect(box.left(), y, box.width(), 1)) > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
        return top < 0 ? 0 : bottom - top + 1;
    };
    s.set_font_size(16);
    s.print_text(200, 50, QStringLiteral("Hgq"));
    EXPECT_GE(ink_height(s.image(), QRect(200, 50, 100, 60)), ink_height(s.image(), QRect(40, 50, 60, 30)) * 3 / 2);
    EXPECT_DOUBLE_EQ(s.draw_font().pointSizeF(), 16);
    EXPECT_TRUE(s.draw_font().bold());
}

TEST(SurfaceFont, DefaultsToBoldNineAndThreeQuarterPointSansSerif) {
    DrawingSurface d;
    EXPECT_DOUBLE_EQ(d.draw_font().pointSizeF(), 9.75);
    EXPECT_TRUE(d.draw_font().bold());
    EXPECT_EQ(d.draw_font().families().value(0), QStringLiteral("Arial"));
    d.set_font(QStringLiteral("DejaVu Sans"), 12, false);
    EXPECT_DOUBLE_EQ(d.draw_font().pointSizeF(), 12);
    EXPECT_FALSE(d.draw_font().bold());
}

TEST_F(SurfaceTest, CircleRingsItsRadiusInThePenAndLeavesTheCentre) {
    s.set_draw_width(2);
    s.circle(100, 80, 7, Qt::magenta);
    const QImage& im = s.image();
    EXPECT_EQ(at(im, 100, 80), WHITE);  // outline only
    EXPECT_EQ(count_colour(im, QRect(97, 77, 7, 7), MAGENTA), 0);
    for (auto [x, y] : {std::pair{107, 80}, {93, 80}, {100, 87}, {100, 73}}) {
        const QRect near(x - 1, y - 1, 3, 3);
        EXPECT_GT(count_colour(im, near, MAGENTA), 0) << x << "," << y;
    }
    EXPECT_EQ(count_ink(im, QRect(0, 0, 90, SH_PX)), 0);  // nothing beyond the ring
    s.circle(std::numeric_limits<double>::quiet_NaN(), 10, 5, Qt::black);
    s.circle(50, 10, -1, Qt::black);
    EXPECT_EQ(count_colour(s.image(), QRect(0, 0, SW_PX, SH_PX), BLACK), 0);
}

}  // namespace
}  // namespace lumbrith::widgets
