// The library entry: maximum-likelihood estimation of a packed survey.
#pragma once

#include "engine/engine.h"
#include "engine/minimiser.h"

namespace lumbrith {

// Checks the packing (packing.h), then runs E04JYF on the engine's FUNCT1 with
// the caller's arguments. A packing the engine cannot read leaves X and F as
// they were and sets IFAIL to IFAIL_PACKING, IFAIL_FREE_LIST or IFAIL_WORK.
// A search whose best point has likelihood 0 (F = IMPOSSIBLE_OBJECTIVE) ends
// with IFAIL_IMPOSSIBLE, and the engine's last evaluation is at X, so that
// engine.impossible_circle() names the circle that cannot happen there.
void N2_E04JYF(Engine& engine, int& N, int& IBOUND, double* BL, double* BU, double* X, double& F, int* IW, int& LIW,
               double* W, int& LW, int* IUSER, double* USER, int& IFAIL,
               const MinimiserSettings& settings = MinimiserSettings{});

}  // namespace lumbrith
