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

// Checks that the counts and every row number stored in the packing lie within
// the engine's tables and the 20000 places, and that the free list names
// parameters 1..11 with non-zero finite scales. Returns 0 when the objective can
// read the packing safely, otherwise IFAIL_PACKING or IFAIL_FREE_LIST; `why`
// (when given) receives a sentence naming the offending value.
//
// It also bounds the work of one evaluation: a circle whose sum would take more
// than WORK_BUDGET steps, or circles that together would, give IFAIL_WORK; then
// `circle` (when given) receives the number of the circle named in `why`.
int check_packing(int n, const int* iuser, const double* user, std::string* why = nullptr,
                  int* circle = nullptr);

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

// Number of IUSER and USER places a packing with these counts occupies
// (USER including the five covariate values).
inline int packed_ints(int ngroup, int nt, int nsingle) { return 16 + 14 * ngroup + 3 * nt + 6 * nsingle; }
inline int packed_doubles(int nl, int nt) { return 46 + 8 * nl + 6 * nt + 5; }

}  // namespace lumbrith
