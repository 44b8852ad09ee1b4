// The review window's replay clock, zoom steps, circle-back selector and
// aircraft marker placement.
#include "review/core/replay.h"

#include "review/core/clock_text.h"

#include <cmath>
#include <limits>

namespace lumbrith::review {

void ReplayClock::start(const QDateTime& windowStart, const QDateTime& windowEnd) {
    window_start_ = windowStart;
    window_end_ = windowEnd;
    replay_time_ = windowStart;
    replay_tick_ = 0;
    running_ = windowStart.isValid() && windowEnd.isValid();
}

bool ReplayClock::advance(int delta) {
    // The sum is formed in int so a step past the 16-bit range is caught before narrowing: at
    // 32767 a tick makes 32768, the replay stops and the count stays 32767.
    const int next = replay_tick_ + delta;
    if (next > std::numeric_limits<std::int16_t>::max() || next < std::numeric_limits<std::int16_t>::min()) {
        running_ = false;
        return false;
    }
    replay_tick_ = static_cast<std::int16_t>(next);
    return true;
}

ReplayClock::Step ReplayClock::tick() {
    Step step;
    if (!running_ || !advance(1)) return step;
    replay_time_ = window_start_.addSecs(replay_tick_);
    // With a window from 10:00:00 to 10:00:03 the ticks show 10:00:01 and 10:00:02; the third
    // reaches 10:00:03, which is not earlier than the end, and stops, though replay_time_ has
    // already moved to it.
    if (replay_time_ < window_end_) {
        step.stopped = false;
        step.replayTime = replay_time_;
        step.time_text = clock_text(replay_time_);
    } else {
        running_ = false;
    }
    return step;
}

void ReplayClock::fore() { advance(10); }

void ReplayClock::hind() { advance(-10); }

float zoom_in(float zoom) { return static_cast<float>(static_cast<double>(zoom) * 1.1); }

float zoom_out(float zoom) { return static_cast<float>(static_cast<double>(zoom) * 0.9); }

std::optional<SelectorWindow> selector_window(int value, bool newDate, std::span<const QDateTime> quorvelTimes) {
    if (newDate || value <= 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(value);
    if (n > quorvelTimes.size()) return std::nullopt;
    // n lies in 1..size here, so index n − 1 is in range; value 3 with a start of 14:05:00 gives
    // the texts for 14:03:00 and 14:11:00.
    const QDateTime& t = quorvelTimes[n - 1];
    if (!t.isValid()) return std::nullopt;
    return SelectorWindow{t, clock_text(t.addSecs(-2 * 60)), clock_text(t.addSecs(6 * 60))};
}

namespace {

// Nearest pixel, halves up, kept within ±MARKER_POSITION_LIMIT.
int to_pixel(double v) {
    // floor(v + 0.5) rounds halves up, 2.5 to 3 and −2.5 to −2; clamping before the int conversion
    // keeps huge values from overflowing it.
    const double r = std::floor(v + 0.5);
    if (r > MARKER_POSITION_LIMIT) return MARKER_POSITION_LIMIT;
    if (r < -MARKER_POSITION_LIMIT) return -MARKER_POSITION_LIMIT;
    return static_cast<int>(r);
}

}  // namespace

std::optional<MarkerPosition> marker_position(ScreenPoint position, int marker_width, int marker_height) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return std::nullopt;
    // The half sizes are taken in double so an odd size keeps its half pixel: X = 100 with width
    // 15 gives 92.5, which rounds to 93.
    return MarkerPosition{to_pixel(static_cast<double>(position.x) - marker_width / 2.0),
                          to_pixel(static_cast<double>(position.y) - marker_height / 2.0)};
}

std::optional<MarkerPosition> marker_position(const PlotFit& fit, double lat, double lon, int width, int height,
                                              int marker_width, int marker_height) {
    return marker_position(position_to_screen(fit, lat, lon, width, height), marker_width, marker_height);
}

}  // namespace lumbrith::review
