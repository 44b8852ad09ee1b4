// Tests of the replay clock, the zoom steps, the circle-back selector and the
// aircraft marker placement.
#include "review/core/replay.h"
#include "tests/support/qt_text.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using lumbrith::review::marker_position;
using lumbrith::review::MARKER_POSITION_LIMIT;
using lumbrith::review::MarkerPosition;
using lumbrith::review::PlotFit;
using lumbrith::review::ReplayClock;
using lumbrith::review::ScreenPoint;
using lumbrith::review::selector_window;
using lumbrith::review::zoom_in;
using lumbrith::review::zoom_out;

using ::lumbrith::testing::at;
using ::lumbrith::testing::s;

// ---------------------------------------------------------------------------
// Replay clock

TEST(ReplayClock, TicksThroughTheWindowAndStopsAtItsEnd) {
    ReplayClock clock;
    clock.start(at(10, 0, 0), at(10, 8, 0));
    ASSERT_TRUE(clock.running());
    EXPECT_EQ(clock.replayTick(), 0);

    std::vector<QDateTime> shown;
    ReplayClock::Step step;
    while (!(step = clock.tick()).stopped) {
        EXPECT_EQ(step.time_text, step.replayTime.time().toString(QStringLiteral("HH:mm:ss")));
        shown.push_back(step.replayTime);
        ASSERT_LT(shown.size(), 1000u) << "the replay does not stop";
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), at(10, 0, 1));
    EXPECT_EQ(shown.back(), at(10, 7, 59));
    for (std::size_t i = 1; i < shown.size(); ++i) ASSERT_EQ(shown[i - 1].secsTo(shown[i]), 1) << "at " << i;
    EXPECT_FALSE(clock.running());
    EXPECT_TRUE(step.time_text.isEmpty());

    // Stopped: further ticks show nothing and the count stays.
    const auto tick_at_stop = clock.replayTick();
    EXPECT_TRUE(clock.tick().stopped);
    EXPECT_EQ(clock.replayTick(), tick_at_stop);
}

TEST(ReplayClock, ForeAndHindMoveTheNextTick) {
    // Showing 10:00:05, "+10" makes the next tick show 11 s later.
    ReplayClock clock;
    clock.start(at(10, 0, 0), at(10, 8, 0));
    for (int i = 0; i < 5; ++i) clock.tick();
    ASSERT_EQ(s(clock.replayTime().time().toString(QStringLiteral("HH:mm:ss"))), "10:00:05");
    clock.fore();
    EXPECT_EQ(s(clock.tick().time_text), "10:00:16");
    // "-10" then makes it 9 s earlier than the one before.
    clock.hind();
    EXPECT_EQ(s(clock.tick().time_text), "10:00:07");

    // Right after a plot run, "-10" makes the first tick 9 s before the start.
    clock.start(at(10, 0, 0), at(10, 8, 0));
    clock.hind();
    const ReplayClock::Step first = clock.tick();
    ASSERT_FALSE(first.stopped);
    EXPECT_EQ(s(first.time_text), "09:59:51");
    EXPECT_EQ(first.replayTime, at(9, 59, 51));
}

TEST(ReplayClock, ClickOnTheTimeStopsUntilTheNextPlotRun) {
    ReplayClock clock;
    clock.start(at(10, 0, 0), at(10, 8, 0));
    clock.tick();
    clock.stop();
    EXPECT_TRUE(clock.tick().stopped);
    EXPECT_EQ(clock.replayTick(), 1);
    // While stopped the buttons only change the count.
    clock.fore();
    EXPECT_EQ(clock.replayTick(), 11);
    EXPECT_TRUE(clock.tick().stopped);

    clock.start(at(11, 0, 0), at(11, 8, 0));
    EXPECT_EQ(clock.replayTick(), 0);
    EXPECT_EQ(s(clock.tick().time_text), "11:00:01");
}

TEST(ReplayClock, SixteenBitCountStopsTheReplayInsteadOfWrapping) {
    // A window far longer than the count reaches.
    ReplayClock clock;
    clock.start(at(5, 0, 0), at(22, 0, 0));
    ReplayClock::Step step;
    QDateTime last;
    for (int i = 0; !(step = clock.tick()).stopped; ++i) {
        ASSERT_LT(i, 40000) << "the replay does not stop";
        last = step.replayTime;
    }
    // 32767 s = 9 h 6 min 7 s after the start.
    EXPECT_EQ(last, at(14, 6, 7));
    EXPECT_EQ(clock.replayTick(), std::numeric_limits<std::int16_t>::max());
    EXPECT_FALSE(clock.running());

    // "+10" near the top stops it and leaves the count.
    clock.start(at(5, 0, 0), at(22, 0, 0));
    for (int i = 0; i < 3276; ++i) clock.fore();
    EXPECT_EQ(clock.replayTick(), 32760);
    EXPECT_TRUE(clock.running());
    clock.fore();
    EXPECT_EQ(clock.replayTick(), 32760);
    EXPECT_FALSE(clock.running());

    // "-10" reaches −32768 exactly, and no further.
    clock.start(at(5, 0, 0), at(22, 0, 0));
    clock.tick();
    clock.tick();
    for (int i = 0; i < 3277; ++i) clock.hind();
    EXPECT_EQ(clock.replayTick(), std::numeric_limits<std::int16_t>::min());
    EXPECT_TRUE(clock.running());
    clock.hind();
    EXPECT_EQ(clock.replayTick(), std::numeric_limits<std::int16_t>::min());
    EXPECT_FALSE(clock.running());
}

TEST(ReplayClock, NotRunningBeforeTheFirstPlotRun) {
    ReplayClock clock;
    EXPECT_FALSE(clock.running());
    EXPECT_TRUE(clock.tick().stopped);
}

// ---------------------------------------------------------------------------
// Zoom

TEST(ReplayZoom, StepsInDoubleStoredAsFloat) {
    EXPECT_EQ(zoom_in(1.0f), 1.1f);
    EXPECT_EQ(zoom_out(1.0f), 0.9f);
    // In and out do not cancel: 1.1 × 0.9 = 0.99.
    EXPECT_EQ(zoom_out(zoom_in(1.0f)), 0.99f);
    // The other order ends one float below 0.99f (0.9f is short of 0.9).
    EXPECT_NEAR(zoom_in(zoom_out(1.0f)), 0.99, 1e-7);
    EXPECT_LT(zoom_in(zoom_out(1.0f)), 0.99f);

    float z = 1.0f;
    for (int i = 0; i < 5; ++i) z = zoom_in(z);
    EXPECT_NEAR(z, 1.61051, 1e-6);  // 1.1^5
}

// ---------------------------------------------------------------------------
// Circle-back selector

TEST(ReplaySelector, WindowAroundTheChosenCircleBack) {
    const std::vector<QDateTime> times = {at(9, 40, 0), at(10, 5, 12), at(10, 21, 30)};
    const auto w = selector_window(3, false, times);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->quorvel_time, at(10, 21, 30));
    EXPECT_EQ(s(w->time1), "10:19:30");
    EXPECT_EQ(s(w->time2), "10:27:30");

    const auto first = selector_window(1, false, times);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(s(first->time1), "09:38:00");
    EXPECT_EQ(s(first->time2), "09:46:00");
}

TEST(ReplaySelector, ValuesWithoutACircleBackOnlyClear) {
    const std::vector<QDateTime> three = {at(9, 40, 0), at(10, 5, 12), at(10, 21, 30)};
    struct Case {
        const char* name;
        int value;
        bool newDate;
    };
    const Case cases[] = {
        {"selector at 0", 0, false},
        {"negative", -1, false},
        {"beyond the day's circle-backs", 4, false},
        {"a day chosen, not yet plotted", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(selector_window(c.value, c.newDate, three).has_value());
    }

    // A day with more than 100 circle-backs: every one can be chosen.
    std::vector<QDateTime> many;
    for (int i = 0; i < 120; ++i) many.push_back(at(6, 0, 0).addSecs(i * 60));
    ASSERT_TRUE(selector_window(100, false, many).has_value());
    EXPECT_EQ(selector_window(100, false, many)->quorvel_time, at(7, 39, 0));
    ASSERT_TRUE(selector_window(120, false, many).has_value());
    EXPECT_EQ(selector_window(120, false, many)->quorvel_time, at(7, 59, 0));
    EXPECT_FALSE(selector_window(121, false, many).has_value());

    const std::vector<QDateTime> invalid = {QDateTime()};
    EXPECT_FALSE(selector_window(1, false, invalid).has_value());
}

// ---------------------------------------------------------------------------
// Aircraft marker

TEST(ReplayMarker, CentredOnTheMappedFix) {
    // 100 pixels per plot unit, plot origin at the centre of 200 × 100 pixels.
    PlotFit fit;
    fit.xCentre = 0.0f;
    fit.yCentre = 0.0f;
    fit.plotScale = 100.0f;
    // (lat 0, lon 0) is the pixel (100, 50); one plot unit east and north,
    // (lat 1/60, lon 1/60), is (200, −50).
    EXPECT_EQ(marker_position(fit, 0.0, 0.0, 200, 100, 10, 10), (MarkerPosition{95, 45}));
    EXPECT_EQ(marker_position(fit, 1.0 / 60.0, 1.0 / 60.0, 200, 100, 10, 10), (MarkerPosition{195, -55}));
    // A 9 × 9 marker: X − 4.5 = 95.5, so it covers pixels 96 to 104 about 100.
    EXPECT_EQ(marker_position(fit, 0.0, 0.0, 200, 100, 9, 9), (MarkerPosition{96, 46}));
    // The surface's current size moves the centre.
    EXPECT_EQ(marker_position(fit, 0.0, 0.0, 400, 300, 10, 10), (MarkerPosition{195, 145}));
}

TEST(ReplayMarker, UnusablePixelsLeaveTheMarkerOrKeepItOutOfSight) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(marker_position(ScreenPoint{nan, 10.0f}, 9, 9).has_value());
    EXPECT_FALSE(marker_position(ScreenPoint{10.0f, inf}, 9, 9).has_value());
    EXPECT_EQ(marker_position(ScreenPoint{1e12f, -1e12f}, 9, 9),
              (MarkerPosition{MARKER_POSITION_LIMIT, -MARKER_POSITION_LIMIT}));
}

}  // namespace
