// An engine as the objective leaves it before it sums a circle: the movement
// tables built and one set of side values in force, with the other parameters
// at fixed typical values.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace lumbrith::testing {

inline std::unique_ptr<Engine> moving_engine(double alert, double haza_l, double haza_r, double surf_l, double surf_r) {
    auto e = std::make_unique<Engine>();
    e->ENCP = 1.3;
    e->ALERT = alert;
    e->SWIM = 0.4;
    e->DELT = 240;
    e->DELAY = 0.05;
    e->DSD = 0.2;
    e->HAZB = 6.3;
    e->HAZA_L = haza_l;
    e->HAZA_R = haza_r;
    e->SURF_L = surf_l;
    e->SURF_R = surf_r;
    e->CALC_YMOVE();
    e->CALC_YMOVE1();
    return e;
}

}  // namespace lumbrith::testing
