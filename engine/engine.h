// Estimation engine of circle-back line-transect surveys.
//
// One Engine object holds everything an evaluation of the likelihood needs:
// the survey tables unpacked from the packed arrays, the parameter values,
// the movement tables and the side values of the detection function. Several
// engines can work in parallel; one engine serves one evaluation at a time.
//
// Names follow the engine's routines and variables (FUNCT1, HAZ, DL, IGROUP,
// ...). Tables are numbered from 1 in both dimensions, as in the packed
// layout, and have fixed sizes: an evaluation allocates nothing.
#pragma once

#include <memory>

#include "engine/hazard_kernel.h"

namespace lumbrith {

inline constexpr int MAX_DL = 2000;      // leading-pass sightings
inline constexpr int MAX_DT = 1000;      // trailing-pass sightings (DT and IT)
inline constexpr int MAX_GROUP = 1000;   // circles
inline constexpr int MAX_SINGLE = 2000;  // effort legs
inline constexpr int N_PARMS = 11;
inline constexpr int N_CLASSES = 100;  // lateral speed classes
inline constexpr int N_STRIP = 101;    // points of a strip integral over [-0.5, 0.5] km
// Candidate pairs of one circle whose factors are kept; a circle with more is
// summed by the literal match enumeration (RECUR).
inline constexpr int MAX_CANDIDATE_PAIRS = 200000;

// Constants that the model defines in single precision, widened to double.
inline constexpr double STEP_S = static_cast<double>(0.01f);           // strip step and weight
inline constexpr double BLEND_SD_S = static_cast<double>(0.1f);        // side blend, km
inline constexpr double CLASS_WIDTH_S = static_cast<double>(7.5e-5f);  // DELY, km/s
inline constexpr double PI_S = static_cast<double>(3.14159f);
inline constexpr double INV180_S = static_cast<double>(1.0f / 180.0f);
inline constexpr double TWO_PI_S = static_cast<double>(6.28318f);
inline constexpr double TENTH_S = static_cast<double>(0.1f);  // rounding of condition codes

// Objective FUNCT1 of a point where the survey's likelihood is 0: a circle (or
// a single sighting) has no positive probability there, and −logL is +∞. The
// minimiser gets a finite value (BOBYQA cannot interpolate through infinity),
// chosen above every other value FUNCT1 returns: a point where the likelihood
// is positive, however many circles and sightings the survey holds, always
// rates better. Small enough that squares of differences of objectives, which
// BOBYQA's quadratic models form, stay finite.
inline constexpr double IMPOSSIBLE_OBJECTIVE = 1e30;

// The largest objective FUNCT1 returns where the likelihood is positive. A
// survey of the engine's size reaches at most about 3·10^6 from its logarithms
// (−ln of the smallest positive double, 745, for each of at most 3000 circles
// and sightings) and a few 10^12 from its expected counts within the parameters'
// bounds; only far outside them (densities of 10^20 per km², say) could a
// finite −logL come near IMPOSSIBLE_OBJECTIVE, and such values read as this one.
inline constexpr double POOREST_POSSIBLE_OBJECTIVE = 1e29;

// Cumulative standard normal distribution function.
double normal_cdf(double x);

// A fixed-size table numbered from 1 in both dimensions.
template <class T, int Rows, int Cols>
struct Table {
    T v[Rows + 1][Cols + 1]{};
    T& operator()(int r, int c) { return v[r][c]; }
    const T& operator()(int r, int c) const { return v[r][c]; }
};

// Side values of the two-sided hazard-rate detection function, prepared for
// fast evaluation (logarithms of the scales, equal halves detected). Its
// operator() is the engine's one scalar form of the function: Engine::HAZ
// evaluates through it, and the batch form hazard_parts (hazard_kernel.h) is
// held to it by its test.
struct Sides {
    double haza_l = 0, haza_r = 0, surf_l = 0, surf_r = 0, hazb = 0;
    double log_haza_l = 0, log_haza_r = 0;
    bool same = false;  // both halves equal: the blend across the track is skipped

    Sides() = default;
    Sides(double haza_l, double haza_r, double surf_l, double surf_r, double hazb);
    double operator()(double y) const;  // HAZ(y) with these side values
    SideShape shape() const;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;

    // Survey tables; the meaning of every column is given with the packing (packing.h).
    Table<double, MAX_DL, 8> DL;
    Table<double, MAX_DT, 6> DT;
    Table<int, MAX_DT, 4> IT;
    Table<int, MAX_GROUP, 14> IGROUP;
    Table<int, MAX_SINGLE, 6> ISINGLE;
    double YMOVE[N_CLASSES + 1]{};
    double YMOVE1[N_CLASSES + 1]{};

    int IFREE[N_PARMS + 1]{};
    int NL = 0, NT = 0, NGROUP = 0, NSINGLE = 0;
    double PARMS[N_PARMS + 1]{};
    double FACT[N_PARMS + 1]{};

    double ENCP = 0, ENCPSINGLE = 0, HAZA = 0, HAZB = 0, DSD = 0, SWIM = 0, DELAY = 0, ALERT = 0, HAZA_REDU = 0;
    double HAZA_L = 0, HAZA_R = 0, SURF_L = 0, SURF_R = 0;
    double DELT = 0, DELY = 0, P = 0, SUMGROUPLIK = 0;

    // Work tables of the match enumeration, indexed by DL row (sized to the whole
    // leading table, so that any leading row can be matched).
    int REPEAT[MAX_DL + 1]{};
    bool USEDL[MAX_DL + 1]{};

    // --- the engine's routines, literally as the model defines them ------------
    double HAZ(double y) const;  // sides()(y): the detection function with the side values in force
    double H(double yexpec) const;
    double H1(double yexpec) const;
    double RM(double dx, double dy) const;
    void CALC_YMOVE();
    void CALC_YMOVE1();
    void RECUR(int tfirst, int tcurrent, int tlast, int lfirst, int llast);
    double GROUPLIK(int tfirst, int tlast, int lfirst, int llast);

    // Sum over every matching of one circle, as RECUR leaves it in SUMGROUPLIK,
    // with the side values, movement tables and DELT in force, computed without
    // listing the matchings where the circle's candidate ranges allow (see
    // circle_probability in circle_sum.cpp). FUNCT1 sums every circle this way.
    double circle_sum(int tfirst, int tlast, int lfirst, int llast);

    // The most sightings whose use the exact circle sum keeps track of at once
    // (at most MAX_TRACKED): its state count is 2 to this power. A circle that
    // would need more is enumerated match by match instead.
    static constexpr int MAX_TRACKED = 16;
    int tracked_cap = MAX_TRACKED;
    // How the circles summed so far were done: by states over the trailing
    // sightings in order, over the leading rows in order, or enumerated.
    struct CircleCounts {
        long by_trailing = 0, by_leading = 0, enumerated = 0;
    } circle_counts;

    // Negative log-likelihood at the scaled free parameters xc(1..n) (xc points at
    // xc(1)); iuser and user point at IUSER(1) and USER(1). The packing must have
    // passed check_packing (packing.h): FUNCT1 trusts it. Never returns NaN or
    // infinity: where the likelihood is 0 (a circle or a single sighting with no
    // positive probability, or terms that are not numbers) it returns
    // IMPOSSIBLE_OBJECTIVE, and it never returns more than
    // POOREST_POSSIBLE_OBJECTIVE otherwise. Internally it evaluates the same sums
    // as the routines above, reusing work where inputs repeat; results differ
    // from theirs only by rounding.
    void FUNCT1(int n, const double* xc, double& fc, const int* iuser, const double* user);

    // The circle (its IGROUP row, 1..NGROUP; the import numbers the rows by the
    // circle-back legs) that had no positive probability at the last FUNCT1, the
    // first one in the table; 0 when there was none. The circles after it are
    // not summed: the likelihood is 0 whatever they add.
    int impossible_circle() const { return impossible_circle_; }

private:
    // Sums behind the strip integral and both-pass width of one circle (or of the
    // defaults), for fixed positions and side scales (see width_parts).
    struct Width {
        static constexpr int KEY = 8;
        bool valid = false;
        double key[KEY]{};
        double strip_a = 0, strip_b = 0;
        double q1[N_CLASSES + 1]{}, q2[N_CLASSES + 1]{}, q3[N_CLASSES + 1]{};
    };
    // Work kept by the engine between evaluations, allocated once with it.
    struct Work {
        static constexpr int MAX_PAIRS = MAX_CANDIDATE_PAIRS;
        Width widths[MAX_GROUP + 3];  // circle g in slot g; defaults in MAX_GROUP + 1 (good), + 2 (moderate)
        double pair[MAX_PAIRS]{};     // matched-pair factors of the circle being enumerated
        double points[2 * N_CLASSES]{}, pa[2 * N_CLASSES]{}, pb[2 * N_CLASSES]{};
        // State sum of a circle: the weight of each subset of tracked sightings
        // already used, and per leading row the first and last trailing sighting
        // (trailing order) or the trailing sightings starting and ending there.
        double states[1 << MAX_TRACKED]{};
        int covers[MAX_DL + 1]{}, first_t[MAX_DL + 1]{}, last_t[MAX_DL + 1]{};
        int starting[MAX_DL + 1]{}, ending[MAX_DL + 1]{}, slot[MAX_DL + 1]{};
    };

    // The heights of the detection function in good and moderate conditions
    // that give the strip widths ESW and ESWMOD, with the scales behind them.
    struct Calibration {
        double good_scale = 0, mod_scale = 0, good_height = 0, mod_height = 0;
    };

    void unpack(int n, const double* xc, const int* iuser, const double* user);
    double distance_only();
    // The full likelihood, in its steps: the movement weights and the heights,
    // then the terms of the circles, the single sightings and the effort legs,
    // each step adding its terms to the log-likelihood fc it is handed and
    // returning the sum. A circle or single sighting with no positive
    // probability makes the log-likelihood −∞, and the steps stop there.
    double full_form();
    void prepare_movement_weights();
    Calibration calibrate();
    double add_circles(double fc, const Calibration& c);
    // Straight, time between passes, condition and offset of circle g's own
    // values put in force; sets P and returns the circle's both-pass width.
    double use_own_values(int g, const Calibration& c);
    double add_single_sightings(double fc, const Calibration& c);
    double add_effort_legs(double fc);

    Sides sides() const { return Sides(HAZA_L, HAZA_R, SURF_L, SURF_R, HAZB); }
    void set_both_sides(double scale, double height);
    void set_sides_from_code(int icond, double good_height, double mod_height, bool cut_back);
    void build_shifts();
    double strip_integral(const Sides& s) const;
    double moved_detection(const Sides& s, const double* ymove, int top, double yexpec);
    const Width& width_parts(int slot, const SideShape& shape, double haza_l, double haza_r, double delt,
                             double first_arg, double base, double minus);
    double both_pass_width(const Width& w, double surf_l, double surf_r) const;
    double circle_probability(const Sides& s, int tfirst, int tlast, int lfirst, int llast);
    void enumerate(int t, int tfirst, int tlast, int lfirst, int llast);
    bool state_sum(int tfirst, int tlast, int lfirst, int llast, double& sum, bool& by_leading);

    std::unique_ptr<Work> work_;
    double esw_ = 0, eswmod_ = 0, straight_ = 3.0;
    double shift_[N_CLASSES + 1]{};  // (I - 0.5)·DELT·DELY for the DELT in force
    double shift_delt_ = -1;
    int top_ymove_ = N_CLASSES, top_ymove1_ = N_CLASSES;  // last class with weight

    // Per-circle factors of the enumeration: unmatched leading (a_), unmatched
    // trailing (b_); matched pairs in work_->pair from pair_start_ of each trailing row.
    double a_[MAX_DL + 1]{};
    double b_[MAX_DT + 1]{};
    double unmatched_[MAX_DT + 1]{};  // b_ times the number of "no match" choices offered
    int pair_start_[MAX_DT + 1]{};
    int choice_[MAX_DT + 1]{};
    double circle_sum_ = 0;
    int impossible_circle_ = 0;
};

}  // namespace lumbrith
