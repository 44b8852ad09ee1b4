// Result codes (IFAIL) of the bound-constrained minimiser E04JYF and of the
// library entry N2_E04JYF. Whatever the code, X holds the best point found
// (or the start point when nothing was minimised) and F the objective there.
#pragma once

namespace lumbrith {

enum Ifail : int {
    IFAIL_OK = 0,                // converged
    IFAIL_BAD_N = 1,             // N outside 1..11, or IBOUND other than 0
    IFAIL_WORKSPACE = 2,         // LIW or LW smaller than the minimiser needs
    IFAIL_BOUNDS = 3,            // a lower bound above its upper bound, or a bound not finite
    IFAIL_EVALUATION_LIMIT = 4,  // evaluation limit reached before convergence
    IFAIL_NO_PROGRESS = 5,       // the search stopped without meeting its tolerance
    IFAIL_PACKING = 6,           // packed counts or row numbers outside the engine's tables
    IFAIL_FREE_LIST = 7,         // free list names no parameter 1..11, repeats one, or its scale is 0
    IFAIL_BUSY = 8,              // called again while an estimation of the same library runs (nothing done)
    IFAIL_WORK = 9,              // a circle's sum (or all circles') would take more work per evaluation than
                                 // an estimation can afford (nothing minimised)
    IFAIL_CANCELLED = 10,        // cancelled by the caller (N2_CANCEL) during the minimisation
};

// One line that says what a code means, for messages shown to users.
inline const char* ifail_text(int code) {
    switch (code) {
        case IFAIL_OK:
            return "converged";
        case IFAIL_BAD_N:
            return "number of free parameters outside 1..11 or bound mode not 0";
        case IFAIL_WORKSPACE:
            return "workspace too small";
        case IFAIL_BOUNDS:
            return "a lower bound lies above its upper bound or is not finite";
        case IFAIL_EVALUATION_LIMIT:
            return "evaluation limit reached before convergence";
        case IFAIL_NO_PROGRESS:
            return "the search could not make further progress";
        case IFAIL_PACKING:
            return "packed survey data do not fit the engine's tables";
        case IFAIL_FREE_LIST:
            return "free-parameter list or scale factors invalid";
        case IFAIL_BUSY:
            return "called again while an estimation runs";
        case IFAIL_WORK:
            return "a circle is too large for an estimation: its sum would take too long";
        case IFAIL_CANCELLED:
            return "cancelled";
        default:
            return "unknown result code";
    }
}

// Workspace the minimiser needs: IW(1) evaluations made, IW(2) BOBYQA runs,
// IW(3) local searches (starts), IW(4) NLopt code of the last run; W(1) the
// objective at the start point, W(2) after the first BOBYQA run.
inline constexpr int MIN_LIW = 4;
inline constexpr int MIN_LW = 2;

}  // namespace lumbrith
