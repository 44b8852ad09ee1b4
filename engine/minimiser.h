// Bound-constrained minimiser E04JYF: minimises an objective of N variables,
// each kept within its own bounds, from function values only (BOBYQA of NLopt
// in a box rescaled to unit width per variable, restarted from its own result
// until a restart no longer improves the objective). Never prints, never stops
// the program: every outcome is in IFAIL (ifail.h). Every trial point handed to
// the objective lies within the bounds.
#pragma once

#include <functional>

namespace lumbrith {

// Objective as the minimiser calls it: (N, XC, FC, IUSER, USER); XC points at XC(1).
using Objective = std::function<void(int& n, double* xc, double& fc, int* iuser, double* user)>;

struct MinimiserSettings {
    double initial_step = 0.1;      // first trust-region radius, as a fraction of each range
    double xtol = 1e-8;             // stop when a step changes no variable by more than this fraction of its range
    double ftol = 1e-12;            // ... or the objective by less than this
    double restart_gain = 1e-9;     // restart while a local search gains more than this
    int max_local_searches = 12;
    int max_evaluations = 200000;   // over the whole call
};

// Arguments as E04JYF takes them; arrays point at their first element.
// IBOUND must be 0 (bounds BL(i), BU(i) for each variable). A start value
// outside its bounds is moved onto the nearer bound. Variables whose two bounds
// are equal stay fixed. On return X holds the best point found and F the
// objective there; IW(1) the number of evaluations, IW(2) local searches run.
void E04JYF(int& N, int& IBOUND, const Objective& FUNCT, double* BL, double* BU, double* X, double& F,
            int* IW, int& LIW, double* W, int& LW, int* IUSER, double* USER, int& IFAIL,
            const MinimiserSettings& settings = MinimiserSettings{});

// Cumulative standard normal distribution function, with the routine's IFAIL
// argument (not used: the function is defined for every x).
double S15ABF(double x, int& IFAIL);

}  // namespace lumbrith
