// The animals' movement between the passes: the lateral speed classes and the
// detection probability of an animal that has moved.
#include "engine/movement.h"

#include "engine/engine.h"

#include <algorithm>
#include <cmath>

namespace lumbrith {

// ---------------------------------------------------------------------------
// Movement between the passes
// ---------------------------------------------------------------------------

void Engine::CALC_YMOVE() {
    DELY = CLASS_WIDTH_S;
    const double sigma = DSD / 200;
    double previous = 0.5;
    for (int i = 1; i <= N_CLASSES; ++i) {
        const double current = normal_cdf(i * DELY / sigma);
        YMOVE[i] = (current - previous) / 0.5;
        previous = current;
    }
}

void Engine::CALC_YMOVE1() {
    for (int i = 1; i <= N_CLASSES; ++i) YMOVE1[i] = 0;
    DELY = CLASS_WIDTH_S;
    const double sigma = DSD / 200;
    for (int j = 15; j <= 75; j += 30) {
        const double swim_right = std::cos(j * PI_S * INV180_S) * SWIM / 1000;
        double previous = normal_cdf((0 - swim_right) / sigma);
        for (int i = 1; i <= N_CLASSES; ++i) {
            const double current = normal_cdf((i * DELY - swim_right) / sigma);
            YMOVE1[i] = YMOVE1[i] + (current - previous);
            previous = current;
        }
    }
    double total = 0;
    for (int i = 1; i <= N_CLASSES; ++i) total += YMOVE1[i];
    for (int i = 1; i <= N_CLASSES; ++i) YMOVE1[i] = YMOVE1[i] / total;
}

// Detection probability of an animal expected at yexpec, averaged over the
// lateral speed classes of `ymove`, each displacing it to either side.
static double moved_average(const Engine& e, const double* ymove, double yexpec) {
    const Sides haz(e.HAZA_L, e.HAZA_R, e.SURF_L, e.SURF_R, e.HAZB);  // HAZ, its side values prepared once
    double result = 0;
    for (int i = 1; i <= N_CLASSES; ++i) {
        const double shift = (i - 0.5) * e.DELT * e.DELY;
        result = result + (haz(yexpec - shift) + haz(yexpec + shift)) * ymove[i] / 2;
    }
    return result;
}

double Engine::H(double yexpec) const { return moved_average(*this, YMOVE, yexpec); }
double Engine::H1(double yexpec) const { return moved_average(*this, YMOVE1, yexpec); }

double Engine::RM(double dx, double dy) const {
    return std::exp(-(dx * dx + dy * dy) / (2 * (DSD * DSD))) / (TWO_PI_S * (DSD * DSD));
}

int last_weighted_class(const double* ymove) {
    int top = N_CLASSES;
    while (top > 0 && ymove[top] == 0) --top;
    return top;
}

}  // namespace lumbrith
