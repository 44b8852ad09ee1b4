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

int fail(std::string* why, int code, const std::string& text) {
    if (why) *why = text;
    return code;
}

std::string num(long v) { return std::to_string(v); }

std::string steps_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2g", v);
    return buf;
}

// Products of many candidate counts stay finite: beyond this they are all "too many".
constexpr double SATURATED = 1e300;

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
    auto candidates = [&](int t) { return std::max(last(t) - first(t) + 1, 0); };
    auto first_row = [&](int t) { return std::max(first(t), 1); };  // rows 0 and below take no sighting

    CircleWork w;
    if (row[0] == 0) return w;  // ignored circle
    const int tfirst = row[1], tlast = row[2], lfirst = row[3], llast = row[4];
    w.leading = std::max(llast - lfirst + 1, 0);
    w.trailing = tfirst > 0 ? std::max(tlast - tfirst + 1, 0) : 0;
    if (tfirst <= 0) {
        w.steps = w.leading;
        return w;
    }
    if (tlast < tfirst) {  // only the first trailing sighting's choices are tried
        w.steps = candidates(tfirst) + 1;
        return w;
    }
    double matchings = 1;
    long pairs = 0;
    for (int t = tfirst; t <= tlast; ++t) {
        matchings = saturating_product(matchings, candidates(t) + 1.0);
        pairs += candidates(t);
    }
    const double enumeration = saturating_product(matchings, w.trailing + w.leading);
    if (pairs > MAX_CANDIDATE_PAIRS) {  // summed by the literal enumeration
        w.steps = enumeration;
        w.enumerated = true;
        return w;
    }

    // The state sum in the order the engine takes, unless that order tracks
    // more sightings than the engine keeps.
    std::vector<int> covers(nl + 1), first_t(nl + 1), last_t(nl + 1), starting(nl + 1), ending(nl + 1);
    RangeRows rows{covers.data(), first_t.data(), last_t.data(), starting.data(), ending.data()};
    const SumOrder order = lay_out_circle(tfirst, tlast, first_row, last, rows);
    if (order.widest > Engine::MAX_TRACKED) {
        w.steps = enumeration;
        w.enumerated = true;
    } else {
        w.steps = order.cost;
    }
    return w;
}

int check_packing(int n, const int* iuser, const double* user, std::string* why, int* circle) {
    if (n < 1 || n > N_PARMS)
        return fail(why, IFAIL_FREE_LIST, "number of free parameters " + num(n) + " outside 1..11");
    bool seen[N_PARMS + 1] = {};
    for (int i = 1; i <= n; ++i) {
        const int k = iuser[i - 1];
        if (k < 1 || k > N_PARMS)
            return fail(why, IFAIL_FREE_LIST, "IFREE(" + num(i) + ") = " + num(k) + " is not a parameter 1..11");
        if (seen[k]) return fail(why, IFAIL_FREE_LIST, "parameter " + num(k) + " is listed twice as free");
        seen[k] = true;
        const double fact = user[packed::parm_place(k, packed::Parm::scale) - 1];
        if (fact == 0 || !std::isfinite(fact))
            return fail(why, IFAIL_FREE_LIST, "scale factor of parameter " + num(k) + " is 0 or not finite");
    }

    const int nl = iuser[packed::NL - 1], nt = iuser[packed::NT - 1], ngroup = iuser[packed::NGROUP - 1],
              nsingle = iuser[packed::NSINGLE - 1];
    struct Count {
        const char* name;
        int value, max;
    } counts[] = {
        {"NL", nl, MAX_DL}, {"NT", nt, MAX_DT}, {"NGROUP", ngroup, MAX_GROUP}, {"NSINGLE", nsingle, MAX_SINGLE}};
    for (const Count& c : counts)
        if (c.value < 0 || c.value > c.max)
            return fail(why, IFAIL_PACKING, std::string(c.name) + " = " + num(c.value) + " outside 0.." + num(c.max));
    const long ints = packed_ints(ngroup, nt, nsingle);
    if (ints > packed::PLACES)
        return fail(why, IFAIL_PACKING, "packing needs " + num(ints) + " integers, more than " + num(packed::PLACES));
    // The covariate values after the rows are not read by the engine.
    const long doubles = packed_doubles(nl, nt) - packed::COVARIATES;
    if (doubles > packed::PLACES)
        return fail(why, IFAIL_PACKING, "packing needs " + num(doubles) + " doubles, more than " + num(packed::PLACES));

    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    for (int g = 1; g <= ngroup; ++g) {
        const int* row = iuser + packed::igroup_place(g, 1) - 1;  // row[c - 1] is IGROUP(g, c)
        const std::string where = "circle " + num(g) + ": ";
        if (row[0] != 0 && !in(row[0], 1, nl))
            return fail(why, IFAIL_PACKING, where + "triggering sighting " + num(row[0]) + " outside 1..NL");
        if (row[0] == 0) continue;  // ignored circle: nothing of it is read
        const int tfirst = row[1], tlast = row[2], lfirst = row[3], llast = row[4];
        if (tfirst > 0 && (!in(tfirst, 1, nt) || tlast > nt))
            return fail(why, IFAIL_PACKING,
                        where + "trailing rows " + num(tfirst) + ".." + num(tlast) + " outside 1..NT");
        if (lfirst <= llast && (!in(lfirst, 1, nl) || !in(llast, 1, nl)))
            return fail(why, IFAIL_PACKING,
                        where + "leading rows " + num(lfirst) + ".." + num(llast) + " outside 1..NL");
    }
    // Candidate ranges: row 0 (or below) stands for "no match", which the import
    // writes as 0..0 for a trailing sighting without a leading one nearby.
    for (int t = 1; t <= nt; ++t) {
        const int a = iuser[packed::it_place(ngroup, t, 2) - 1], b = iuser[packed::it_place(ngroup, t, 3) - 1];
        if (a <= b && (!in(a, 0, nl) || !in(b, 0, nl)))
            return fail(why, IFAIL_PACKING,
                        "trailing sighting " + num(t) + ": candidates " + num(a) + ".." + num(b) + " outside 0..NL");
    }

    return check_work(iuser, why, circle);
}

int check_work(const int* iuser, std::string* why, int* circle) {
    const int ngroup = iuser[packed::NGROUP - 1];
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
    if (total > WORK_BUDGET) {
        if (circle) *circle = worst;
        const std::string how =
            worst_work.enumerated
                ? "listing its " + steps_text(worst_steps / std::max(worst_work.leading + worst_work.trailing, 1)) +
                      " matchings one by one"
                : "its sum over states";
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
