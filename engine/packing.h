// Layout of the packed survey arrays IUSER (32-bit integers) and USER (doubles),
// 20000 places each, numbered from 1.
//
// IUSER: 1-11 free-parameter list IFREE, 12 N, 13 NL, 14 NT, 15 NGROUP,
//   16 NSINGLE, then NGROUP rows of IGROUP (14 each), for every trailing
//   sighting IT columns 2, 3, 4, then NSINGLE rows of ISINGLE (6 each).
// USER: 1 DELT (default seconds between passes), 2 survey seconds (unused),
//   3-46 for each of the 11 parameters start value, scale, lower and upper bound,
//   then NL rows of DL (8 each), NT rows of DT (6 each), five covariate values.
//
// DL columns: 1 along-track km, 2 signed perpendicular distance km (negative =
//   left), 3 cross-track error of the leading pass, 4 of the trailing pass at the
//   same place, 5 condition code, 6 circle number (<= 0 single sighting),
//   7/8 forward/lateral swim factors.
// DT columns: 1 along-track, 2 perpendicular distance from the trailing track,
//   3 trailing cross-track error, 4 leading cross-track error, 5/6 swim factors.
// IT columns: 2/3 first/last candidate DL row, 4 working match slot.
// IGROUP columns: 1 triggering DL row (0 = ignored), 2/3 first/last DT row,
//   4/5 first/last DL row, 6 > 0 when 7-10 apply, 7 straight length m, 8 seconds
//   between passes, 9 condition code, 10 offset between passes m, 11-14 covariates.
// ISINGLE columns: 1 length m, 2 condition code, 3-6 covariates.
#pragma once

#include <string>

namespace lumbrith {

// The first value of a packing that the engine cannot read: the IFAIL it gives
// (IFAIL_PACKING or IFAIL_FREE_LIST), what kind of fault it is, and the place of
// the value at fault, numbered from 1 as IUSER(k) and USER(k) are. `why` says it
// in words of the whole packing (the engine's refusal); `at_place` says what is
// wrong with the value at that place, for a reader that names the place itself
// (the user.txt reader gives its line and field).
struct PackingFault {
    enum class Kind {
        none,
        free_count,      // N outside 1..11, at IUSER(12)
        free_parameter,  // IFREE(i) not a parameter 1..11, at IUSER(i)
        free_twice,      // IFREE(i) names a parameter listed before, at IUSER(i)
        scale,           // the scale factor of a free parameter is 0 or not finite, at its USER place
        count,           // NL, NT, NGROUP or NSINGLE beyond the engine's tables, at IUSER(13..16)
        size,            // the counts need more than packed::PLACES places, at IUSER(13)
        circle_row,      // a row number of a circle outside its table, at its IGROUP place
        candidates,      // a trailing sighting's candidate range outside 0..NL, at its IT place
    };
    enum class Array { IUSER, USER };
    int code = 0;
    Kind kind = Kind::none;
    Array array = Array::IUSER;
    int place = 0;
    std::string why, at_place;
};

// Checks that the counts and every row number stored in the packing lie within
// the engine's tables and the packed::PLACES places, and that the free list names
// parameters 1..11 with non-zero finite scales. Returns the first fault found
// (code 0 when the objective can read the packing safely).
PackingFault check_layout(int n, const int* iuser, const double* user);

// check_layout, then the work part below. Returns 0 when the objective can read
// the packing safely, otherwise IFAIL_PACKING, IFAIL_FREE_LIST or IFAIL_WORK;
// `why` (when given) receives a sentence naming the offending value.
//
// It also bounds the work of one evaluation: a circle whose sum would take more
// than WORK_BUDGET steps, or circles that together would, give IFAIL_WORK; then
// `circle` (when given) receives the number of the circle named in `why`.
int check_packing(int n, const int* iuser, const double* user, std::string* why = nullptr, int* circle = nullptr);

// The work part of check_packing alone, for a packing whose counts and rows
// passed the checks before it: 0, or IFAIL_WORK with `why` and `circle` set.
int check_work(const int* iuser, std::string* why = nullptr, int* circle = nullptr);

// Steps of one evaluation an estimation can afford, all circles together: about
// a third of a second on a current processor, so that a fit of a few thousand
// evaluations ends within the hour.
inline constexpr double WORK_BUDGET = 268435456.0;  // 2^28

// What one evaluation of a circle's sum costs, told from its candidate ranges
// alone: the circle's leading and trailing sightings, and the steps of the way
// the engine sums it (states over the cheaper order, or, where those would track
// more sightings than the engine keeps, the enumeration of every matching, each
// matching costing one step per trailing sighting).
struct CircleWork {
    int leading = 0, trailing = 0;
    double steps = 0;
    bool enumerated = false;
};
// Circle g (1..NGROUP) of a packing that passed the row checks above.
CircleWork circle_work(const int* iuser, int g);

// The engine's names of parameters 1..11 (place 0 unused).
inline constexpr const char* PARAMETER_NAMES[12] = {"",     "ENCP", "ESW",  "ESWMOD", "ENCPSINGLE", "HAZA",
                                                    "HAZB", "DSD",  "SWIM", "DELAY",  "ALERT",      "HAZA_REDU"};

// The places of the layout, numbered from 1 as IUSER(k) and USER(k) are; the
// array element of place k is [k - 1].
namespace packed {

inline constexpr int PLACES = 20000;  // places in IUSER and in USER

// IUSER
inline constexpr int IFREE = 1;  // IFREE(i) at place IFREE + i - 1, i = 1..11
inline constexpr int N = 12, NL = 13, NT = 14, NGROUP = 15, NSINGLE = 16;
inline constexpr int INT_HEAD = 16;  // places before the first IGROUP row
inline constexpr int IGROUP_COLS = 14, ISINGLE_COLS = 6;
inline constexpr int IT_FIRST_COL = 2, IT_COLS = 3;  // IT columns 2..4 are packed

// USER
inline constexpr int DELT = 1, SURVEY_SECONDS = 2;
inline constexpr int DOUBLE_HEAD = 46;  // places before the first DL row
inline constexpr int DL_COLS = 8, DT_COLS = 6, COVARIATES = 5;

// The four USER places of parameter k (1..11).
enum class Parm { start = 0, scale = 1, lower = 2, upper = 3 };
constexpr int parm_place(int k, Parm field) { return 3 + 4 * (k - 1) + static_cast<int>(field); }

constexpr int igroup_place(int g, int c) { return INT_HEAD + IGROUP_COLS * (g - 1) + c; }
// Column c (2..4) of trailing sighting t.
constexpr int it_place(int ngroup, int t, int c) {
    return INT_HEAD + IGROUP_COLS * ngroup + IT_COLS * (t - 1) + (c - IT_FIRST_COL + 1);
}
constexpr int isingle_place(int ngroup, int nt, int s, int c) {
    return INT_HEAD + IGROUP_COLS * ngroup + IT_COLS * nt + ISINGLE_COLS * (s - 1) + c;
}
constexpr int dl_place(int l, int c) { return DOUBLE_HEAD + DL_COLS * (l - 1) + c; }
constexpr int dt_place(int nl, int t, int c) { return DOUBLE_HEAD + DL_COLS * nl + DT_COLS * (t - 1) + c; }
// Covariate value i (1..5), after the DT rows.
constexpr int covariate_place(int nl, int nt, int i) { return DOUBLE_HEAD + DL_COLS * nl + DT_COLS * nt + i; }

}  // namespace packed

// Number of IUSER and USER places a packing with these counts occupies
// (USER including the five covariate values).
constexpr int packed_ints(int ngroup, int nt, int nsingle) {
    return packed::INT_HEAD + packed::IGROUP_COLS * ngroup + packed::IT_COLS * nt + packed::ISINGLE_COLS * nsingle;
}
constexpr int packed_doubles(int nl, int nt) {
    return packed::DOUBLE_HEAD + packed::DL_COLS * nl + packed::DT_COLS * nt + packed::COVARIATES;
}

// The survey tables into and out of the packing. `Tables` is any type with the
// counts NL, NT, NGROUP, NSINGLE and the tables DL, DT, IT, IGROUP, ISINGLE
// called as (row, column), numbered from 1 (the engine's state, the analysis
// program's survey tables). pack_tables writes the counts and the rows, not the
// free list, the parameters or the covariates; unpack_tables reads them back
// (IT column 1 is not packed and is left alone). iuser and user point at
// IUSER(1) and USER(1); unpack_tables trusts a packing that passed check_packing.
template <class Tables>
void pack_tables(const Tables& t, int* iuser, double* user) {
    iuser[packed::NL - 1] = t.NL;
    iuser[packed::NT - 1] = t.NT;
    iuser[packed::NGROUP - 1] = t.NGROUP;
    iuser[packed::NSINGLE - 1] = t.NSINGLE;
    int i = packed::INT_HEAD;  // places written so far
    for (int g = 1; g <= t.NGROUP; ++g)
        for (int c = 1; c <= packed::IGROUP_COLS; ++c) iuser[i++] = t.IGROUP(g, c);
    for (int r = 1; r <= t.NT; ++r)
        for (int c = packed::IT_FIRST_COL; c < packed::IT_FIRST_COL + packed::IT_COLS; ++c) iuser[i++] = t.IT(r, c);
    for (int r = 1; r <= t.NSINGLE; ++r)
        for (int c = 1; c <= packed::ISINGLE_COLS; ++c) iuser[i++] = t.ISINGLE(r, c);
    int u = packed::DOUBLE_HEAD;
    for (int l = 1; l <= t.NL; ++l)
        for (int c = 1; c <= packed::DL_COLS; ++c) user[u++] = t.DL(l, c);
    for (int r = 1; r <= t.NT; ++r)
        for (int c = 1; c <= packed::DT_COLS; ++c) user[u++] = t.DT(r, c);
}

template <class Tables>
void unpack_tables(const int* iuser, const double* user, Tables& t) {
    t.NL = iuser[packed::NL - 1];
    t.NT = iuser[packed::NT - 1];
    t.NGROUP = iuser[packed::NGROUP - 1];
    t.NSINGLE = iuser[packed::NSINGLE - 1];
    int i = packed::INT_HEAD;  // places read so far
    for (int g = 1; g <= t.NGROUP; ++g)
        for (int c = 1; c <= packed::IGROUP_COLS; ++c) t.IGROUP(g, c) = iuser[i++];
    for (int r = 1; r <= t.NT; ++r)
        for (int c = packed::IT_FIRST_COL; c < packed::IT_FIRST_COL + packed::IT_COLS; ++c) t.IT(r, c) = iuser[i++];
    for (int r = 1; r <= t.NSINGLE; ++r)
        for (int c = 1; c <= packed::ISINGLE_COLS; ++c) t.ISINGLE(r, c) = iuser[i++];
    int u = packed::DOUBLE_HEAD;
    for (int l = 1; l <= t.NL; ++l)
        for (int c = 1; c <= packed::DL_COLS; ++c) t.DL(l, c) = user[u++];
    for (int r = 1; r <= t.NT; ++r)
        for (int c = 1; c <= packed::DT_COLS; ++c) t.DT(r, c) = user[u++];
}

}  // namespace lumbrith
