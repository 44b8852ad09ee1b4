/*
 * Checks a packed survey in IUSER and USER before the engine reads it, and estimates what one
 * evaluation of each circle's sum costs. check_layout runs the free-list, count, circle-row and
 * candidate checks in that order and returns the first fault. check_packing turns that fault into
 * an IFAIL code and sentence, then calls check_work, which adds circle_work over all circles and
 * compares the total with WORK_BUDGET. circle_work indexes with the stored row numbers, so it
 * needs a packing that passed the row checks. Sums and products are capped at SATURATED, so huge
 * counts compare as too many rather than growing without bound.
 */
#include "engine/packing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/circle_order.h"
#include "engine/engine.h"
#include "engine/ifail.h"

namespace lumbrith {

namespace {

// Writes the text only when a destination is given, but returns the code either way, so a caller
// can report a failure in a single return.
int fail(std::string* why, int code, const std::string& text) {
    if (why) *why = text;
    return code;
}

std::string num(long v) { return std::to_string(v); }

std::string steps_text(double v) {
    char buf[32];
    // Keeps two significant digits, so WORK_BUDGET prints as 2.7e+08.
    std::snprintf(buf, sizeof buf, "%.2g", v);
    return buf;
}

// Products of many candidate counts stay finite: beyond this they are all "too many".
constexpr double SATURATED = 1e300;

// The cap also holds when a * b overflows to infinity, because min picks SATURATED.
double saturating_product(double a, double b) { return std::min(a * b, SATURATED); }

std::string circle_size(int g, const CircleWork& w) {
    return "circle " + num(g) + " (" + num(w.leading) + " x " + num(w.trailing) + " sightings, leading x trailing)";
}

}  // namespace

CircleWork circle_work(const int* iuser, int g) {
    const int nl = iuser[packed::NL - 1], ngroup = iuser[packed::NGROUP - 1];
    const int* row = iuser + packed::igroup_place(g, 1) - 1;                        // row[c - 1] is IGROUP(g, c)
    auto first = [&](int t) { return iuser[packed::it_place(ngroup, t, 2) - 1]; };  // IT(t, 2)
    auto last = [&](int t) { return iuser[packed::it_place(ngroup, t, 3) - 1]; };   // IT(t, 3)
    // The number of DL rows first..last, or 0 when last < first; candidates 3..5 give 3.
    auto candidates = [&](int t) { return std::max(last(t) - first(t) + 1, 0); };
    auto first_row = [&](int t) { return std::max(first(t), 1); };  // rows 0 and below take no sighting

    CircleWork w;
    // An ignored circle keeps all fields zero, so it adds no steps.
    if (row[0] == 0) return w;  // ignored circle
    const int tfirst = row[1], tlast = row[2], lfirst = row[3], llast = row[4];
    w.leading = std::max(llast - lfirst + 1, 0);
    w.trailing = tfirst > 0 ? std::max(tlast - tfirst + 1, 0) : 0;
    // With no trailing rows, the cost is one step per leading sighting.
    if (tfirst <= 0) {
        w.steps = w.leading;
        return w;
    }
    if (tlast < tfirst) {  // only the first trailing sighting's choices are tried
        // Candidates 2..4 for the first trailing sighting give 3 + 1 = 4 steps.
        w.steps = candidates(tfirst) + 1;
        return w;
    }
    double matchings = 1;
    long pairs = 0;
    for (int t = tfirst; t <= tlast; ++t) {
        // Each trailing sighting multiplies the count by its candidates plus one; candidate counts
        // 2 and 3 give 3 * 4 = 12.
        matchings = saturating_product(matchings, candidates(t) + 1.0);
        pairs += candidates(t);
    }
    // Every matching costs trailing + leading steps; 12 matchings with 2 trailing and 3 leading
    // sightings give 60.
    const double enumeration = saturating_product(matchings, w.trailing + w.leading);
    // Beyond this many candidates in total, no order is laid out at all.
    if (pairs > MAX_CANDIDATE_PAIRS) {  // summed by the literal enumeration
        w.steps = enumeration;
        w.enumerated = true;
        return w;
    }

    // The state sum in the order the engine takes, unless that order tracks
    // more sightings than the engine keeps.
    std::vector<int> covers(nl + 1), first_t(nl + 1), last_t(nl + 1), starting(nl + 1), ending(nl + 1);
    // Each vector has nl + 1 entries, so index nl is in range for lay_out_circle.
    RangeRows rows{covers.data(), first_t.data(), last_t.data(), starting.data(), ending.data()};
    const SumOrder order = lay_out_circle(tfirst, tlast, first_row, last, rows);
    // When the order is too wide, the cost falls back to the enumeration, and enumerated makes
    // check_work describe it as a list of matchings.
    if (order.widest > Engine::MAX_TRACKED) {
        w.steps = enumeration;
        w.enumerated = true;
    } else {
        w.steps = order.cost;
    }
    return w;
}

namespace {

using Kind = PackingFault::Kind;

// Every fault starts out in IUSER; only the scale check switches it to USER.
PackingFault fault(int code, Kind kind, int place, const std::string& why, const std::string& at_place) {
    return {code, kind, PackingFault::Array::IUSER, place, why, at_place};
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

PackingFault check_free_list(int n, const int* iuser, const double* user) {
    if (n < 1 || n > N_PARMS) {
        const std::string range = num(n) + " outside 1..11";
        return fault(IFAIL_FREE_LIST, Kind::free_count, packed::N, "number of free parameters " + range,
                     "N = " + range);
    }
    // Indexed by parameter number, so index 0 is unused; a repeat is reported at its second IFREE
    // place.
    bool seen[N_PARMS + 1] = {};
    for (int i = 1; i <= n; ++i) {
        const int k = iuser[i - 1];
        if (k < 1 || k > N_PARMS)
            return fault(IFAIL_FREE_LIST, Kind::free_parameter, packed::IFREE + i - 1,
                         "IFREE(" + num(i) + ") = " + num(k) + " is not a parameter 1..11",
                         "free parameter " + num(k) + " outside 1..11");
        if (seen[k]) {
            const std::string twice = "parameter " + num(k) + " is listed twice as free";
            return fault(IFAIL_FREE_LIST, Kind::free_twice, packed::IFREE + i - 1, twice, twice);
        }
        seen[k] = true;
        const int scale = packed::parm_place(k, packed::Parm::scale);
        // The scale is read from the parameter's USER place; parameter 2's scale is at place 3 + 4
        // + 1 = 8.
        if (user[scale - 1] == 0 || !std::isfinite(user[scale - 1])) {
            PackingFault f = fault(IFAIL_FREE_LIST, Kind::scale, scale,
                                   "scale factor of parameter " + num(k) + " is 0 or not finite",
                                   "scale factor of free parameter " + num(k) + " is 0 or not finite");
            f.array = PackingFault::Array::USER;
            return f;
        }
    }
    return {};
}

PackingFault check_counts(const int* iuser) {
    const int nl = iuser[packed::NL - 1], nt = iuser[packed::NT - 1], ngroup = iuser[packed::NGROUP - 1],
              nsingle = iuser[packed::NSINGLE - 1];
    struct Count {
        const char* name;
        int place, value, max;
    } counts[] = {{"NL", packed::NL, nl, MAX_DL},
                  {"NT", packed::NT, nt, MAX_DT},
                  {"NGROUP", packed::NGROUP, ngroup, MAX_GROUP},
                  {"NSINGLE", packed::NSINGLE, nsingle, MAX_SINGLE}};
    // The first count out of range is reported at its own place, and at_place shows all four
    // counts.
    for (const Count& c : counts)
        if (c.value < 0 || c.value > c.max) {
            const std::string range = num(c.value) + " outside 0.." + num(c.max);
            return fault(IFAIL_PACKING, Kind::count, c.place, std::string(c.name) + " = " + range,
                         range + " (NL, NT, NGROUP, NSINGLE = " + num(nl) + ", " + num(nt) + ", " + num(ngroup) + ", " +
                             num(nsingle) + ")");
        }
    // Sizes are checked only after every count is in range; NGROUP 10, NT 20, NSINGLE 5 need 16 +
    // 140 + 60 + 30 = 246 integers.
    const long ints = packed_ints(ngroup, nt, nsingle);
    if (ints > packed::PLACES) {
        const std::string why = "packing needs " + num(ints) + " integers, more than " + num(packed::PLACES);
        return fault(IFAIL_PACKING, Kind::size, packed::NL, why, why);
    }
    // The covariate values after the rows are not read by the engine.
    const long doubles = packed_doubles(nl, nt) - packed::COVARIATES;
    if (doubles > packed::PLACES) {
        const std::string why = "packing needs " + num(doubles) + " doubles, more than " + num(packed::PLACES);
        return fault(IFAIL_PACKING, Kind::size, packed::NL, why, why);
    }
    return {};
}

// The rows of circle g: the triggering sighting, the trailing and the leading
// rows, each within its table. An ignored circle (no triggering sighting) is
// not read.
PackingFault check_circle(const int* iuser, int g) {
    const int nl = iuser[packed::NL - 1], nt = iuser[packed::NT - 1];
    const int* row = iuser + packed::igroup_place(g, 1) - 1;  // row[c - 1] is IGROUP(g, c)
    // An ignored circle is not checked any further.
    if (row[0] == 0) return {};
    const int tfirst = row[1], tlast = row[2], lfirst = row[3], llast = row[4];
    // Column c of the circle is at fault: the texts are made only then.
    auto bad = [&](int c) {
        auto rows = [](const char* what, int a, int b, const char* table) {
            return std::string(what) + " rows " + num(a) + ".." + num(b) + " outside 1.." + table;
        };
        auto row_text = [](const char* what, int v, const char* table) {
            return std::string(what) + " row " + num(v) + " outside 1.." + table;
        };
        std::string why, at_place;
        switch (c) {
            case 1:
                why = at_place = "triggering sighting " + num(row[0]) + " outside 1..NL";
                break;
            case 2:
            case 3:
                why = rows("trailing", tfirst, tlast, "NT");
                // why names the whole range, while at_place names only the single column at fault.
                at_place = row_text(c == 2 ? "first trailing" : "last trailing", row[c - 1], "NT");
                break;
            default:
                why = rows("leading", lfirst, llast, "NL");
                at_place = row_text(c == 4 ? "first leading" : "last leading", row[c - 1], "NL");
        }
        const std::string where = "circle " + num(g) + ": ";
        return fault(IFAIL_PACKING, Kind::circle_row, packed::igroup_place(g, c), where + why, where + at_place);
    };
    // Columns are checked in order. Trailing rows count only when the first is above 0, and the
    // last is bounded only by NT, so tlast below tfirst passes. A leading range with lfirst >
    // llast passes whatever its values.
    if (!in(row[0], 1, nl)) return bad(1);
    if (tfirst > 0 && !in(tfirst, 1, nt)) return bad(2);
    if (tfirst > 0 && tlast > nt) return bad(3);
    if (lfirst <= llast && !in(lfirst, 1, nl)) return bad(4);
    if (lfirst <= llast && !in(llast, 1, nl)) return bad(5);
    return {};
}

// Candidate ranges: row 0 (or below) stands for "no match", which the import
// writes as 0..0 for a trailing sighting without a leading one nearby.
PackingFault check_candidates(const int* iuser) {
    const int nl = iuser[packed::NL - 1], nt = iuser[packed::NT - 1], ngroup = iuser[packed::NGROUP - 1];
    for (int t = 1; t <= nt; ++t) {
        const int a = iuser[packed::it_place(ngroup, t, 2) - 1], b = iuser[packed::it_place(ngroup, t, 3) - 1];
        // An empty range such as 3..1 is not checked, and 0..0 passes.
        if (a <= b && (!in(a, 0, nl) || !in(b, 0, nl))) {
            const std::string why =
                "trailing sighting " + num(t) + ": candidates " + num(a) + ".." + num(b) + " outside 0..NL";
            // The fault points at column 2 unless the first row is within 0..NL, in which case it
            // points at column 3.
            return fault(IFAIL_PACKING, Kind::candidates, packed::it_place(ngroup, t, in(a, 0, nl) ? 3 : 2), why, why);
        }
    }
    return {};
}

}  // namespace

PackingFault check_layout(int n, const int* iuser, const double* user) {
    // Counts come before the circles because IGROUP places depend on NGROUP, and circle rows are
    // checked against NL and NT.
    if (PackingFault f = check_free_list(n, iuser, user); f.code != 0) return f;
    if (PackingFault f = check_counts(iuser); f.code != 0) return f;
    for (int g = 1; g <= iuser[packed::NGROUP - 1]; ++g)
        if (PackingFault f = check_circle(iuser, g); f.code != 0) return f;
    return check_candidates(iuser);
}

int check_packing(int n, const int* iuser, const double* user, std::string* why, int* circle) {
    const PackingFault f = check_layout(n, iuser, user);
    // Only the whole-packing sentence reaches the caller here; at_place is left unused.
    if (f.code != 0) return fail(why, f.code, f.why);
    // The work is measured only after the layout passes, because circle_work reads the rows
    // without bounds checks.
    return check_work(iuser, why, circle);
}

int check_work(const int* iuser, std::string* why, int* circle) {
    const int ngroup = iuser[packed::NGROUP - 1];
    // worst_steps starts at -1, so the first circle is taken even at zero steps; on a tie the
    // earlier circle is kept.
    double total = 0, worst_steps = -1;
    int worst = 0;
    CircleWork worst_work;
    for (int g = 1; g <= ngroup; ++g) {
        const CircleWork w = circle_work(iuser, g);
        total = std::min(total + w.steps, SATURATED);
        if (w.steps > worst_steps) {
            worst_steps = w.steps;
            worst = g;
            worst_work = w;
        }
    }
    // circle is set only when the budget is exceeded.
    if (total > WORK_BUDGET) {
        if (circle) *circle = worst;
        const std::string how =
            worst_work.enumerated
                ? "listing its " + steps_text(worst_steps / std::max(worst_work.leading + worst_work.trailing, 1)) +
                      " matchings one by one"
                : "its sum over states";
        // A circle that exceeds the budget on its own is named alone; otherwise the total is
        // reported along with the largest circle.
        if (worst_steps > WORK_BUDGET)
            return fail(why, IFAIL_WORK,
                        circle_size(worst, worst_work) + " needs about " + steps_text(worst_steps) +
                            " steps per evaluation (" + how + "), more than the " + steps_text(WORK_BUDGET) +
                            " an estimation can afford");
        return fail(why, IFAIL_WORK,
                    "the circles together need about " + steps_text(total) + " steps per evaluation, more than the " +
                        steps_text(WORK_BUDGET) + " an estimation can afford; the largest is " +
                        circle_size(worst, worst_work));
    }
    return 0;
}

}  // namespace lumbrith
