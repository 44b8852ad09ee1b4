// The eleven model parameters, numbered k = 1..11 as the engine numbers them in
// PARMS, in the free list IFREE and in the four USER places of each parameter
// (packed::parm_place): their names, the start value a survey is fitted from
// when nothing else is known, and the bounds of the estimation.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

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

// The eleven parameters by name. The value of each is the engine's number k,
// which only the packing and the engine's own arrays use.
enum class Parameter : int {
    ENCP = 1,
    ESW,
    ESWMOD,
    ENCPSINGLE,
    HAZA,
    HAZB,
    DSD,
    SWIM,
    DELAY,
    ALERT,
    HAZA_REDU,
};

inline constexpr std::array<Parameter, PARAMETER_COUNT> ALL_PARAMETERS = {
    Parameter::ENCP, Parameter::ESW,  Parameter::ESWMOD, Parameter::ENCPSINGLE, Parameter::HAZA,     Parameter::HAZB,
    Parameter::DSD,  Parameter::SWIM, Parameter::DELAY,  Parameter::ALERT,      Parameter::HAZA_REDU};

// The engine's number k of a parameter, and the parameter of number k (1..11).
constexpr int engine_number(Parameter p) { return static_cast<int>(p); }
constexpr Parameter parameter_of_number(int k) { return static_cast<Parameter>(k); }
constexpr const ModelParameter& model_parameter(Parameter p) { return model_parameter(engine_number(p)); }
constexpr const char* parameter_name(Parameter p) { return model_parameter(p).name; }

// The parameter of this engine name ("ESW", "haza_redu": any case); empty for none.
inline std::optional<Parameter> parameter_named(std::string_view name) {
    for (const Parameter p : ALL_PARAMETERS) {
        const std::string_view own = parameter_name(p);
        if (own.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < own.size() && same; ++i) {
            const char c = name[i];
            same = own[i] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
        if (same) return p;
    }
    return std::nullopt;
}

// One value of type T for each parameter, indexed by name.
template <class T>
class ByParameter {
public:
    constexpr ByParameter() : values_{} {}
    constexpr explicit ByParameter(const T& all) { values_.fill(all); }
    constexpr T& operator[](Parameter p) { return values_[static_cast<std::size_t>(engine_number(p) - 1)]; }
    constexpr const T& operator[](Parameter p) const { return values_[static_cast<std::size_t>(engine_number(p) - 1)]; }
    friend constexpr bool operator==(const ByParameter&, const ByParameter&) = default;

private:
    std::array<T, PARAMETER_COUNT> values_;
};

// A value for each parameter (estimates, start values), and a choice of
// parameters (the free ones).
using ParameterValues = ByParameter<double>;
using ParameterSet = ByParameter<bool>;

// The default start value of every parameter.
constexpr ParameterValues default_start_values() {
    ParameterValues v;
    for (const Parameter p : ALL_PARAMETERS) v[p] = model_parameter(p).start;
    return v;
}

// The free lists of the analysis program's two fits: the full estimation
// (everything but the hazard-rate parameters), and the pre-estimation of the
// hazard-rate parameters HAZA, HAZB and HAZA_REDU from the distances alone.
inline constexpr std::array<int, 8> FULL_FREE_LIST = {1, 2, 3, 4, 7, 8, 9, 10};
inline constexpr std::array<int, 3> HAZARD_FREE_LIST = {5, 6, 11};

// The hazard-rate shape parameters, which the detection function's shape
// depends on besides the two strip widths.
constexpr bool is_hazard_shape(Parameter p) {
    return p == Parameter::HAZA || p == Parameter::HAZB || p == Parameter::HAZA_REDU;
}

}  // namespace lumbrith
