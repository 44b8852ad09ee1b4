// The eleven model parameters, numbered k = 1..11 as the engine numbers them in
// PARMS, in the free list IFREE and in the four USER places of each parameter
// (packed::parm_place): their names, the start value a survey is fitted from
// when nothing else is known, and the bounds of the estimation.
#pragma once

#include <array>
#include <cstddef>

#include "engine/packing.h"

namespace lumbrith {

struct ModelParameter {
    int k;
    const char* name;     // PARAMETER_NAMES[k]
    double start;         // default start value
    double lower, upper;  // bounds of the estimation
};

inline constexpr int PARAMETER_COUNT = 11;

// ENCP and ENCPSINGLE start at 1 animal per square km; the analysis program
// starts them from the survey's own encounter rate instead. The others start at
// the values of a typical porpoise survey in good and moderate conditions.
inline constexpr std::array<ModelParameter, PARAMETER_COUNT> MODEL_PARAMETERS = {{
    {1, PARAMETER_NAMES[1], 1.0, 0.001, 100},
    {2, PARAMETER_NAMES[2], 0.2, 0.01, 2},
    {3, PARAMETER_NAMES[3], 0.1, 0.01, 2},
    {4, PARAMETER_NAMES[4], 1.0, 0.001, 100},
    {5, PARAMETER_NAMES[5], 0.23, 0.1, 0.5},
    {6, PARAMETER_NAMES[6], 6.3, 3, 10},
    {7, PARAMETER_NAMES[7], 0.2, 0.01, 1},
    {8, PARAMETER_NAMES[8], 0.4, 0, 3},
    {9, PARAMETER_NAMES[9], 0.05, 0, 1},
    {10, PARAMETER_NAMES[10], 1.1, 1, 2},
    {11, PARAMETER_NAMES[11], 0.8, 0.5, 2},
}};

// Parameter k (1..11).
constexpr const ModelParameter& model_parameter(int k) { return MODEL_PARAMETERS[static_cast<std::size_t>(k - 1)]; }

// The free lists of the analysis program's two fits: the full estimation
// (everything but the hazard-rate parameters), and the pre-estimation of the
// hazard-rate parameters HAZA, HAZB and HAZA_REDU from the distances alone.
inline constexpr std::array<int, 8> FULL_FREE_LIST = {1, 2, 3, 4, 7, 8, 9, 10};
inline constexpr std::array<int, 3> HAZARD_FREE_LIST = {5, 6, 11};

}  // namespace lumbrith
