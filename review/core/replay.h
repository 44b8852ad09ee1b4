// The review window's replay clock, zoom steps, circle-back selector and
// aircraft marker placement, without the window.
//
// After every plot run the window replays the plotted time window: once a
// second (Timer1) the clock advances by one second, its time of day goes into
// txtTime2 (which plays that moment's audio) and the aircraft marker moves to
// the GPS fix of that second. "+10" and "-10" move the clock; a click on
// txtTime2 stops it until the next plot run.
#pragma once

#include "review/core/projection.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace lumbrith::review {

// The replay clock. replayTick counts the seconds of replay since windowStart
// as a 16-bit signed count, so the clock reaches at most 32767 s (9 h 6 min
// 7 s) past windowStart and "-10" can take it down to −32768. A tick or a
// button that would take the count out of that range stops the replay and
// leaves the count as it was.
class ReplayClock {
public:
    // What a tick of Timer1 does.
    struct Step {
        bool stopped = true;   // the replay is over (or was not running): disable Timer1
        QDateTime replayTime;  // windowStart + replayTick s; set when not stopped
        QString time_text;     // "HH:mm:ss" of replayTime for txtTime2; empty when stopped
    };

    // The end of a completed plot run: the replay of [windowStart, windowEnd)
    // starts with replayTick = 0. Replaces any replay that was running.
    void start(const QDateTime& windowStart, const QDateTime& windowEnd);

    // One tick: replayTick + 1 and replayTime = windowStart + replayTick
    // seconds. While replayTime is earlier than windowEnd the step names the
    // time to show (then the window moves the marker to the fix of that
    // second); otherwise the replay stops, and txtTime2 and the marker keep
    // the last time and position shown. A tick while stopped does nothing.
    // After start() the first tick shows windowStart + 1 s, the last one
    // shown is windowEnd − 1 s.
    Step tick();

    // "+10" and "-10": replayTick ± 10, nothing shown at once; the next tick
    // adds its own second. While stopped they only change the count.
    void fore();
    void hind();

    // A click on txtTime2: the replay stops until the next start().
    void stop() { running_ = false; }

    bool running() const { return running_; }
    std::int16_t replayTick() const { return replay_tick_; }
    QDateTime windowStart() const { return window_start_; }
    QDateTime windowEnd() const { return window_end_; }
    // The clock's time at the last tick (windowStart right after start()).
    QDateTime replayTime() const { return replay_time_; }

private:
    // Adds `delta` to the count; stops the replay instead when the sum leaves
    // the 16-bit range. Returns whether the count changed.
    bool advance(int delta);

    QDateTime window_start_;
    QDateTime window_end_;
    QDateTime replay_time_;
    std::int16_t replay_tick_ = 0;
    bool running_ = false;
};

// The zoom buttons: zoom × 1.1 ("Z+") or × 0.9 ("Z-"), the product taken in
// double and stored as a 32-bit float. "Z+" then "Z-" gives 0.99f, not 1.
float zoom_in(float zoom);
float zoom_out(float zoom);

// The window that the circle-back selector plots: from 2 minutes before the
// circle-back's start to 6 minutes after it.
struct SelectorWindow {
    QDateTime quorvel_time;  // start of circle-back n
    QString time1;           // txtTime1: time text of quorvel_time − 2 min
    QString time2;           // txtTime2: time text of quorvel_time + 6 min
};

// A change of the selector vscQuorvels to `value`, with `quorvelTimes` the
// day's circle-back starts (circle-back n at index n − 1). The window clears
// the plot in every case; it plots the returned window (txtTime1, txtTime2,
// then the plot run) when there is one. There is none while `newDate` is true
// (a day chosen and not yet plotted), and for a value with no circle-back:
// n <= 0 or n beyond the day's circle-backs (the list keeps every one),
// or an invalid start time.
std::optional<SelectorWindow> selector_window(int value, bool newDate, std::span<const QDateTime> quorvelTimes);

// Where the aircraft marker, `marker_width` × `marker_height` pixels, goes so
// that its centre lies on `position` (a pixel of the screen mapping): left =
// X − width / 2, top = Y − height / 2, rounded to the nearest pixel (halves
// up) for the widget move.
struct MarkerPosition {
    int left = 0;
    int top = 0;
    friend bool operator==(const MarkerPosition&, const MarkerPosition&) = default;
};

// Nullopt when the pixel is not finite (the marker then stays where it is).
// Positions far outside the surface are clamped to ±MARKER_POSITION_LIMIT,
// which keeps the marker out of sight.
inline constexpr int MARKER_POSITION_LIMIT = 1000000;
std::optional<MarkerPosition> marker_position(ScreenPoint position, int marker_width, int marker_height);

// The marker position for the fix (lat, lon) with the last plot run's fit on
// a surface of `width` × `height` pixels.
std::optional<MarkerPosition> marker_position(const PlotFit& fit, double lat, double lon, int width, int height,
                                              int marker_width, int marker_height);

}  // namespace lumbrith::review
