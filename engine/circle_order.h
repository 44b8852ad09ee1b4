// How a circle's state sum is laid out and which order it takes: one rule for
// the engine, which sums the circle that way, and for the packing check, which
// tells the work of a circle before any estimation runs.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

namespace lumbrith {

// Per leading row l, how the candidate ranges of the trailing sightings meet
// it: how many ranges cover it, the first and last trailing sighting covering
// it, and how many ranges start and end there. The arrays are the caller's and
// must hold index hi; only rows lo..hi are written.
struct RangeRows {
    int* covers;
    int* first_t;
    int* last_t;
    int* starting;
    int* ending;
    int lo = INT_MAX, hi = 0;  // rows some range names; lo > hi when none does
};

// The order a circle's states are summed in. Each step of an order costs
// 2^(sightings tracked) times (choices + 1): trailing sightings in order, each
// choosing among its candidate rows, or leading rows in order, each choosing
// among the ranges covering it. The cheaper order is taken.
struct SumOrder {
    bool by_leading = false;
    double cost = 0;  // steps of one evaluation in the order taken
    int widest = 0;   // the most sightings that order tracks at once
};

// Lays out the ranges first_row(t)..last_row(t) of trailing sightings
// tfirst..tlast (an empty range names no row) and weighs the two orders.
template <class FirstRow, class LastRow>
SumOrder lay_out_circle(int tfirst, int tlast, FirstRow first_row, LastRow last_row, RangeRows& rows) {
    rows.lo = INT_MAX;
    rows.hi = 0;
    for (int t = tfirst; t <= tlast; ++t)
        if (first_row(t) <= last_row(t)) {
            rows.lo = std::min(rows.lo, first_row(t));
            rows.hi = std::max(rows.hi, last_row(t));
        }
    for (int l = rows.lo; l <= rows.hi; ++l) {
        rows.covers[l] = rows.starting[l] = rows.ending[l] = 0;
        rows.first_t[l] = tlast + 1;
        rows.last_t[l] = 0;
    }
    for (int t = tfirst; t <= tlast; ++t) {
        if (first_row(t) > last_row(t)) continue;
        ++rows.starting[first_row(t)];
        ++rows.ending[last_row(t)];
        for (int l = first_row(t); l <= last_row(t); ++l) {
            ++rows.covers[l];
            rows.first_t[l] = std::min(rows.first_t[l], t);
            rows.last_t[l] = t;
        }
    }

    double cost_t = 0, cost_l = 0;
    int widest_t = 0, widest_l = 0, live = 0;
    for (int t = tfirst; t <= tlast; ++t) {
        for (int l = first_row(t); l <= last_row(t); ++l) live += (rows.first_t[l] == t);
        widest_t = std::max(widest_t, live);
        cost_t += std::ldexp(1.0, std::min(live, 60)) * (std::max(last_row(t) - first_row(t) + 1, 0) + 1);
        for (int l = first_row(t); l <= last_row(t); ++l) live -= (rows.last_t[l] == t);
    }
    live = 0;
    for (int l = rows.lo; l <= rows.hi; ++l) {
        if (rows.covers[l] == 0) continue;
        live += rows.starting[l];
        widest_l = std::max(widest_l, live);
        cost_l += std::ldexp(1.0, std::min(live, 60)) * (rows.covers[l] + 1);
        live -= rows.ending[l];
    }
    SumOrder order;
    order.by_leading = cost_l < cost_t;
    order.cost = order.by_leading ? cost_l : cost_t;
    order.widest = order.by_leading ? widest_l : widest_t;
    return order;
}

}  // namespace lumbrith
