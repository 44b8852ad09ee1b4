#include "engine/entry.h"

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
}

}  // namespace lumbrith
