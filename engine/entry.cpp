#include "engine/entry.h"

#include "engine/ifail.h"
#include "engine/packing.h"

namespace lumbrith {

void N2_E04JYF(Engine& engine, int& N, int& IBOUND, double* BL, double* BU, double* X, double& F, int* IW, int& LIW,
               double* W, int& LW, int* IUSER, double* USER, int& IFAIL, const MinimiserSettings& settings) {
    if (N >= 1 && N <= N_PARMS) {
        if (const int code = check_packing(N, IUSER, USER); code != 0) {
            IFAIL = code;
            return;
        }
    }
    const Objective objective = [&engine](int& n, double* xc, double& fc, int* iuser, double* user) {
        engine.FUNCT1(n, xc, fc, iuser, user);
    };
    E04JYF(N, IBOUND, objective, BL, BU, X, F, IW, LIW, W, LW, IUSER, USER, IFAIL, settings);
    // A search that ended on a point of likelihood 0 found no other: every point
    // it tried rated the same or worse. The objective is evaluated once more at
    // that point, so that the engine names its impossible circle.
    const bool search_ended = IFAIL == IFAIL_OK || IFAIL == IFAIL_EVALUATION_LIMIT || IFAIL == IFAIL_NO_PROGRESS;
    if (search_ended && F >= IMPOSSIBLE_OBJECTIVE) {
        double f = 0;
        engine.FUNCT1(N, X, f, IUSER, USER);
        IFAIL = IFAIL_IMPOSSIBLE;
    }
}

}  // namespace lumbrith
