#include "packing.h"

#include <cmath>
#include <string>

#include "engine.h"
#include "ifail.h"

namespace lumbrith {

namespace {

int fail(std::string* why, int code, const std::string& text) {
    if (why) *why = text;
    return code;
}

std::string num(long v) { return std::to_string(v); }

}  // namespace

int check_packing(int n, const int* iuser, const double* user, std::string* why) {
    if (n < 1 || n > N_PARMS)
        return fail(why, IFAIL_FREE_LIST, "number of free parameters " + num(n) + " outside 1..11");
    bool seen[N_PARMS + 1] = {};
    for (int i = 1; i <= n; ++i) {
        const int k = iuser[i - 1];
        if (k < 1 || k > N_PARMS)
            return fail(why, IFAIL_FREE_LIST, "IFREE(" + num(i) + ") = " + num(k) + " is not a parameter 1..11");
        if (seen[k]) return fail(why, IFAIL_FREE_LIST, "parameter " + num(k) + " is listed twice as free");
        seen[k] = true;
        const double fact = user[3 + 4 * (k - 1)];
        if (fact == 0 || !std::isfinite(fact))
            return fail(why, IFAIL_FREE_LIST, "scale factor of parameter " + num(k) + " is 0 or not finite");
    }

    const int nl = iuser[12], nt = iuser[13], ngroup = iuser[14], nsingle = iuser[15];
    struct Count { const char* name; int value, max; } counts[] = {
        {"NL", nl, MAX_DL}, {"NT", nt, MAX_DT}, {"NGROUP", ngroup, MAX_GROUP}, {"NSINGLE", nsingle, MAX_SINGLE}};
    for (const Count& c : counts)
        if (c.value < 0 || c.value > c.max)
            return fail(why, IFAIL_PACKING,
                        std::string(c.name) + " = " + num(c.value) + " outside 0.." + num(c.max));
    const long ints = 16L + 14L * ngroup + 3L * nt + 6L * nsingle;
    if (ints > PACKED_SIZE)
        return fail(why, IFAIL_PACKING, "packing needs " + num(ints) + " integers, more than 20000");
    const long doubles = 46L + 8L * nl + 6L * nt;
    if (doubles > PACKED_SIZE)
        return fail(why, IFAIL_PACKING, "packing needs " + num(doubles) + " doubles, more than 20000");

    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    const int* igroup = iuser + 16;
    for (int g = 1; g <= ngroup; ++g) {
        const int* row = igroup + 14 * (g - 1);  // row[c - 1] is IGROUP(g, c)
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
    const int* it = igroup + 14 * ngroup;
    for (int t = 1; t <= nt; ++t) {
        const int a = it[3 * (t - 1)], b = it[3 * (t - 1) + 1];
        if (a <= b && (!in(a, 0, nl) || !in(b, 0, nl)))
            return fail(why, IFAIL_PACKING,
                        "trailing sighting " + num(t) + ": candidates " + num(a) + ".." + num(b) +
                            " outside 0..NL");
    }
    return 0;
}

}  // namespace lumbrith
