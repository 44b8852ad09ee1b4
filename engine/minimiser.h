// Bound-constrained minimiser E04JYF: minimises an objective of N variables,
// each kept within its own bounds, from function values only.
//
// Each variable is searched in [0, 1] between its bounds: linearly, or on the
// logarithm when both bounds are positive and at least a factor 10 apart. A
// local search is BOBYQA (NLopt), restarted from its own result until a restart
// gains no more than `restart_gain`. One local search starts from the caller's
// point; further ones start from the best points of a fixed low-discrepancy
// screen of the box, so that a fit does not depend on where it started: the
// best point of all is returned. Never prints, never stops the program: every
// outcome is in IFAIL (ifail.h). Every trial point lies within the bounds.
#pragma once

#include <atomic>
#include <functional>

namespace lumbrith {

// Objective as the minimiser calls it: (N, XC, FC, IUSER, USER); XC points at XC(1).
using Objective = std::function<void(int& n, double* xc, double& fc, int* iuser, double* user)>;

// Told during a minimisation how far it has got: the objective evaluations so
// far and the best objective value so far. Called at most every
// `progress_every` evaluations and once at the end with the evaluations and the
// objective value that E04JYF returns in IW(1) and F. It may let pending window
// events be processed; it must not start another minimisation on the same engine.
using ProgressFn = void (*)(int evaluations, double best_f, void* context);

struct MinimiserSettings {
    double initial_step = 0.1;    // first trust-region radius, as a fraction of each range
    double xtol = 1e-8;           // stop when a step changes no variable by more than this fraction of its range
    double ftol = 1e-12;          // ... or the objective by less than this
    double restart_gain = 1e-9;   // restart while a local search gains more than this
    int max_local_searches = 12;  // restarts of one local search
    int spread_starts = 2;        // further local searches from the best screened points
    int screen_points_per_variable = 4;
    int max_evaluations = 200000;   // over the whole call
    ProgressFn progress = nullptr;  // none when null
    void* progress_context = nullptr;
    int progress_every = 100;
    // Read after every evaluation: once true, the minimisation stops with
    // IFAIL_CANCELLED and the best point so far. None when null.
    const std::atomic<bool>* cancel = nullptr;
};

// Arguments as E04JYF takes them; arrays point at their first element.
// IBOUND must be 0 (bounds BL(i), BU(i) for each variable). A start value
// outside its bounds is moved onto the nearer bound. Variables whose two bounds
// are equal stay fixed. On return X holds the best point found and F the
// objective there; IW(1) the number of evaluations, IW(2) BOBYQA runs, IW(3)
// local searches (starts), IW(4) NLopt's code of the last run; W(1) the objective
// at the start point, W(2) after the first BOBYQA run.
void E04JYF(int& N, int& IBOUND, const Objective& FUNCT, double* BL, double* BU, double* X, double& F, int* IW,
            int& LIW, double* W, int& LW, int* IUSER, double* USER, int& IFAIL,
            const MinimiserSettings& settings = MinimiserSettings{});

// Cumulative standard normal distribution function, with the routine's IFAIL
// argument (not used: the function is defined for every x).
double S15ABF(double x, int& IFAIL);

}  // namespace lumbrith
