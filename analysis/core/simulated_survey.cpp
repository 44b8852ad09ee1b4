#include "analysis/core/simulated_survey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/core/rounding.h"

namespace lumbrith::analysis {

namespace {

constexpr int SPEED_MPS = 50;            // the simulation's kilometre is 20 seconds
constexpr long long START_S = 6 * 3600;  // the run's second 0 is 06:00:00
constexpr int HALF_STRAIGHT_S = 30;      // 1.5 km either side of a circle's start
constexpr long long MOST_LEG_S = 36000;  // single legs of at most 10 hours
constexpr double PI = 3.14159;           // as the import turns degrees into the direction factors

long long whole(double v) { return static_cast<long long>(std::nearbyint(v)); }

// Seconds of the run (from its start) as "H M S" of the clock, hours going on
// past 23 for runs longer than a day.
std::string clock(long long run_second) {
    const long long t = START_S + run_second;
    char text[64];
    std::snprintf(text, sizeof text, "%lld %lld %lld", t / 3600, t / 60 % 60, t % 60);
    return text;
}

// The run's second at an along-track position (km).
long long second_at(double km) { return whole(km * 1000 / SPEED_MPS); }

long long metres(double km) { return whole(km * 1000); }

// A swimming direction (cos, sin) in whole degrees 0..359; the trailing
// sightings of a run carry none (0, 0): -1, unknown.
long long degrees(double c, double s) {
    if (c == 0 && s == 0) return -1;
    long long d = whole(std::atan2(s, c) * 180 / PI);
    d = ((d % 360) + 360) % 360;
    return d;
}

struct SingleLeg {
    int number, code;
    long long start, end;  // run seconds
    float speed;
};

// The effort of one condition, `length` metres from run second `from` on, as
// legs of at most 10 hours whose lengths add up to `length` exactly.
bool effort_legs(int code, long long length, long long from, std::vector<SingleLeg>& legs, std::string* error) {
    const long long duration = std::max(1LL, whole(static_cast<double>(length) / SPEED_MPS));
    const long long pieces = (duration + MOST_LEG_S - 1) / MOST_LEG_S;
    long long done = 0;
    for (long long j = 1; j <= pieces; ++j) {
        const long long upto =
            whole(static_cast<double>(length) * static_cast<double>(j) / static_cast<double>(pieces));
        const long long piece = upto - done;
        const long long d = std::max(1LL, whole(static_cast<double>(piece) / SPEED_MPS));
        const float speed = static_cast<float>(static_cast<double>(piece) / static_cast<double>(d));
        // The import takes the length as speed times duration, rounded.
        if (round_half_even(static_cast<double>(speed) * static_cast<double>(d)) != static_cast<double>(piece)) {
            if (error) *error = "a single leg of " + std::to_string(piece) + " m cannot be written to the metre";
            return false;
        }
        legs.push_back({static_cast<int>(legs.size()) + 1, code, from, from + d, speed});
        from += d;
        done = upto;
    }
    return true;
}

}  // namespace

bool simulated_survey_texts(const WindowState& state, SurveyTexts& out, std::string* error) {
    const SurveyTables& t = state.tables;
    if (t.NGROUP == 0) {
        if (error)
            *error =
                "the run has no circle-back, and a survey without circle-back legs cannot be imported; simulate "
                "more hours or fewer empty segments";
        return false;
    }
    std::string legs, sightings;
    char line[512];

    for (int g = 1; g <= t.NGROUP; ++g) {
        const int trigger = t.IGROUP(g, 1);
        const long long start = second_at(t.DL(trigger, 1)) - HALF_STRAIGHT_S;
        const long long offset = metres(t.DL(trigger, 3)) - metres(t.DL(trigger, 4));
        // The offset as the centre of one bin of width 2|offset| (bin 11 is
        // centred on W/2, bin 10 on -W/2); no offset as one count either side.
        int counts[21] = {};
        long long width = 2 * std::llabs(offset);
        if (offset > 0)
            counts[11] = 1;
        else if (offset < 0)
            counts[10] = 1;
        else
            width = 20, counts[10] = counts[11] = 1;
        std::string histogram;
        for (int k = 1; k <= 20; ++k) histogram += " " + std::to_string(counts[k]);
        std::snprintf(line, sizeof line, "%d %s %s %d %d %d%s %lld 2\n", g, clock(start).c_str(),
                      clock(start + 2 * HALF_STRAIGHT_S).c_str(), t.IGROUP(g, 9), SPEED_MPS, t.IGROUP(g, 8) * SPEED_MPS,
                      histogram.c_str(), width);
        legs += line;

        for (int p = t.IGROUP(g, 4); p >= 1 && p <= t.IGROUP(g, 5); ++p) {
            std::snprintf(line, sizeof line, "%d 'L' %s %lld %lld 0 0 0 %lld %lld\n", g,
                          clock(second_at(t.DL(p, 1))).c_str(), metres(t.DL(p, 2)), metres(t.DL(p, 3)),
                          metres(t.DL(p, 4)), degrees(t.DL(p, 7), t.DL(p, 8)));
            sightings += line;
        }
        if (t.IGROUP(g, 2) > 0)
            for (int r = t.IGROUP(g, 2); r <= t.IGROUP(g, 3); ++r) {
                std::snprintf(line, sizeof line, "%d 'T' 0 0 0 %lld %lld %s %lld %lld\n", g, metres(t.DT(r, 2)),
                              metres(t.DT(r, 3)), clock(second_at(t.DT(r, 1))).c_str(), metres(t.DT(r, 4)),
                              degrees(t.DT(r, 5), t.DT(r, 6)));
                sightings += line;
            }
    }

    // Effort: ISINGLE row 1 holds the good kilometres, row 2 the moderate ones.
    std::vector<SingleLeg> single;
    const long long moderate_from = 2LL * state.run_seconds / 3;
    for (int row = 1; row <= std::min(t.NSINGLE, 2); ++row) {
        const int length = t.ISINGLE(row, 1);
        if (length > 0 && !effort_legs(t.ISINGLE(row, 2), length, row == 1 ? 0 : moderate_from, single, error))
            return false;
    }
    for (const SingleLeg& s : single) {
        std::snprintf(line, sizeof line, "%d %s %s %d %.9g 0%s 0 1\n", s.number, clock(s.start).c_str(),
                      clock(s.end).c_str(), s.code, static_cast<double>(s.speed),
                      " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
        legs += line;
    }

    for (int p = 1; p <= t.NL; ++p) {
        if (t.DL(p, 6) > 0) continue;  // in a circle
        const int code = static_cast<int>(std::nearbyint(t.DL(p, 5)));
        const long long at = second_at(t.DL(p, 1));
        const SingleLeg* leg = nullptr;
        for (const SingleLeg& s : single)
            if (s.code == code && (!leg || s.start <= at)) leg = &s;
        if (!leg) {
            if (error)
                *error = "the circle-backs cover the whole track of condition " + std::to_string(code) +
                         ": no effort is left for a single leg to hold its single sightings";
            return false;
        }
        std::snprintf(line, sizeof line, "%d 'S' %s %lld 0 0 0 0 0 %lld\n", leg->number, clock(at).c_str(),
                      metres(t.DL(p, 2)), degrees(t.DL(p, 7), t.DL(p, 8)));
        sightings += line;
    }
    out.legs = std::move(legs);
    out.sightings = std::move(sightings);
    return true;
}

}  // namespace lumbrith::analysis
