// Reference implementation of the circle-back objective FUNCT1, written for
// clarity rather than speed. Every routine follows the engine's published
// step order literally (same operand order, same single-precision constants
// widened to double) so that the fast engine can be compared with it at a
// relative tolerance of 1e-12.
//
// All tables are 1-based in both dimensions: row 0 and column 0 exist but
// are never used, so that T[i][j] reads exactly like T(i,j).
#pragma once

#include <vector>

namespace oracle {

// Single-precision constants of the engine, widened to double.
inline constexpr double STEP_S = static_cast<double>(0.01f);    // strip step and weight
inline constexpr double BLEND_S = static_cast<double>(0.1f);    // left/right blend width, km
inline constexpr double DELY_S = static_cast<double>(7.5e-5f);  // width of one speed class, km/s
inline constexpr double PI_S = static_cast<double>(3.14159f);   // heading conversion
inline constexpr double INV180_S = static_cast<double>(1.0f / 180.0f);
inline constexpr double TWOPI_S = static_cast<double>(6.28318f);   // circular normal norm
inline constexpr double COND_ROUND_S = static_cast<double>(0.1f);  // single-sighting code nudge

// Table sizes of the engine state.
inline constexpr int MAX_DL = 2000;
inline constexpr int MAX_DT = 1000;
inline constexpr int MAX_IT = 1000;
inline constexpr int MAX_GROUP = 1000;
inline constexpr int MAX_SINGLE = 2000;
inline constexpr int NCLASS = 100;       // lateral speed classes
inline constexpr int MATCH_ROWS = 2000;  // REPEAT / USEDL work tables of GROUPLIK, one place per leading row

struct State {
    // Survey tables, [row][col], both 1-based.
    std::vector<std::vector<double>> DL;    // leading-pass sightings, 2000 x 8
    std::vector<std::vector<double>> DT;    // trailing-pass sightings, 1000 x 6
    std::vector<std::vector<int>> IT;       // candidate ranges / current match, 1000 x 4
    std::vector<std::vector<int>> IGROUP;   // circles, 1000 x 14
    std::vector<std::vector<int>> ISINGLE;  // effort legs, 2000 x 6

    // Lateral speed-class weights, 1..100.
    std::vector<double> YMOVE;
    std::vector<double> YMOVE1;

    // Free-parameter list and parameter blocks, 1..11.
    std::vector<int> IFREE;
    std::vector<double> PARMS;
    std::vector<double> FACT;

    int NL = 0;
    int NT = 0;
    int NGROUP = 0;
    int NSINGLE = 0;

    // Model parameters in force.
    double ENCP = 0.0;
    double ESW = 0.0;
    double ESWMOD = 0.0;
    double ENCPSINGLE = 0.0;
    double HAZA = 0.0;
    double HAZB = 0.0;
    double DSD = 0.0;
    double SWIM = 0.0;
    double DELAY = 0.0;
    double ALERT = 0.0;
    double HAZA_REDU = 0.0;

    // Per-side detection settings read by haz().
    double HAZA_L = 0.0;
    double HAZA_R = 0.0;
    double SURF_L = 0.0;
    double SURF_R = 0.0;

    double DELT = 0.0;          // time between passes in force, s
    double DELY = 0.0;          // width of a speed class, km/s
    double P = 0.0;             // strip width in force for the current circle / leg, km
    double SUMGROUPLIK = 0.0;   // match-summed probability of the current circle
    double STRAIGHT = 0.0;      // straight length of the current circle, km
    int IMPOSSIBLE_CIRCLE = 0;  // the circle with no positive probability, 0 when none

    // Calibration values of the full form.
    double HZGOOD = 0.0;
    double HZMOD = 0.0;
    double P11GOOD = 0.0;
    double P11MOD = 0.0;
    double P11 = 0.0;
    double AVG_XTEL = 0.0;
    double AVG_XTET = 0.0;

    State();
};

// Cumulative standard normal distribution function.
double phi(double x);

// Two-sided hazard-rate detection probability at signed distance y (km).
double haz(const State&, double y);

// Strip integral of haz over [-0.5, 0.5] km with the side values in force.
double strip_integral(const State&);

// Side setting from a condition digit (1 good, 2 moderate, else not surveyed).
// Uses HAZA, HAZA_REDU, ESW, ESWMOD, HZGOOD, HZMOD of the state.
void set_left_side(State&, int digit);
void set_right_side(State&, int digit);

// Movement between passes.
void calc_ymove(State&);
void calc_ymove1(State&);
void blend_ymove1(State&);  // YMOVE1 = (3*YMOVE1 + YMOVE)/4
double h(const State&, double yexpec);
double h1(const State&, double yexpec);
double rm(const State&, double dx, double dy);

// Circle likelihood by enumeration of re-sighting matches.
double grouplik(State&, int tfirst, int tlast, int lfirst, int llast);
void recur(State&, int tfirst, int tcurrent, int tlast, int lfirst, int llast);

// Unpacks IUSER / USER (pointers to IUSER(1) and USER(1)) and installs the
// free parameters XC(1..n) (xc points at XC(1)).
void unpack(State&, int n, const double* xc, const int* iuser, const double* user);

// The two likelihood forms, run on an already unpacked state; return FC, +∞
// where the likelihood is 0 (the full form stops at the first circle with no
// positive probability and names it in IMPOSSIBLE_CIRCLE).
double distance_only_form(State&);
double full_form(State&);

// Negative log-likelihood for the free parameters xc[0..n-1], as FUNCT1 returns
// it: 1e30 where the likelihood is 0, at most 1e29 elsewhere. The circle that
// cannot happen (0 when none) into *impossible_circle when given.
double funct1(int n, const double* xc, const int* iuser, const double* user, int* impossible_circle = nullptr);

}  // namespace oracle
