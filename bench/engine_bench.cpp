// Speed of the objective and of whole estimations, on packed surveys of typical
// size (about 60 circles, 150 leading and 60 trailing sightings, 2 effort legs)
// in both shapes: circles on the survey's default widths (as simulated) and
// circles that each carry their own values (as imported). The plain
// transcription of the objective used as the tests' oracle is the baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/packing.h"
#include "engine/parameters.h"
#include "tests/engine/oracle.h"
#include "tests/support/survey.h"

namespace {

using lumbrith::Parameter;
using lumbrith::packed::Parm;
using lumbrith::testing::Survey;

// Array element of a parameter's USER place.
std::size_t place(Parameter p, Parm field) {
    return static_cast<std::size_t>(lumbrith::packed::parm_place(lumbrith::engine_number(p), field) - 1);
}

// The counter "evaluations/s": one evaluation of the objective an iteration.
void count_evaluations(benchmark::State& state) {
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Times `engine`'s objective at the start values of `p`.
void time_objective(benchmark::State& state, lumbrith::Engine& engine, const Survey::Packed& p) {
    double fc = 0;
    for (auto _ : state) {
        engine.FUNCT1(p.n, p.x.data(), fc, p.iuser.data(), p.user.data());
        benchmark::DoNotOptimize(fc);
    }
    count_evaluations(state);
}

Survey::Packed typical(bool own_values, bool distance_only) {
    Survey s = lumbrith::testing::generate_survey({60, 150, 60, 2, own_values}, 42);
    if (distance_only) s.ifree = lumbrith::testing::hazard_free_list();
    return s.pack();
}

void Funct1(benchmark::State& state) {
    const Survey::Packed p = typical(state.range(0) != 0, state.range(1) != 0);
    auto engine = std::make_unique<lumbrith::Engine>();
    time_objective(state, *engine, p);
}
BENCHMARK(Funct1)
    ->ArgNames({"own_values", "distance_only"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// All eleven parameters free and the hazard-rate scale changing at every
// evaluation: nothing kept from one evaluation can be reused.
void Funct1HazardFree(benchmark::State& state) {
    Survey s = lumbrith::testing::generate_survey({60, 150, 60, 2, state.range(0) != 0}, 42);
    s.ifree = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Survey::Packed p = s.pack();
    auto engine = std::make_unique<lumbrith::Engine>();
    std::vector<double> x = p.x;
    double fc = 0;
    int k = 0;
    for (auto _ : state) {
        x[4] = 0.23 + 1e-6 * (++k % 2);
        engine->FUNCT1(p.n, x.data(), fc, p.iuser.data(), p.user.data());
        benchmark::DoNotOptimize(fc);
    }
    count_evaluations(state);
}
BENCHMARK(Funct1HazardFree)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Funct1Oracle(benchmark::State& state) {
    const Survey::Packed p = typical(state.range(0) != 0, false);
    double fc = 0;
    for (auto _ : state) {
        fc = oracle::funct1(p.n, p.x.data(), p.iuser.data(), p.user.data());
        benchmark::DoNotOptimize(fc);
    }
    count_evaluations(state);
}
// Imported surveys (every circle carrying its own values): the typical one
// (60 circles of a few sightings), the same with one circle of 10 leading and 8
// trailing sightings whose ranges cover all 10 rows, and a dense one with
// further circles of 6 to 20 sightings per pass. The second argument makes every
// circle enumerated match by match, as before the state sum.
Survey::Packed imported(int shape) {
    Survey s = lumbrith::testing::generate_survey({60, 150, 60, 2, true}, 42);
    if (shape >= 1) lumbrith::testing::add_dense_circle(s, 10, 8, 0, true, 1);
    if (shape >= 2) {
        const int dense[][3] = {{6, 5, 0}, {8, 6, 0}, {12, 10, 0}, {15, 11, 0}, {16, 12, 8}, {20, 16, 8}, {20, 18, 6}};
        std::uint64_t seed = 2;
        for (const auto& d : dense) lumbrith::testing::add_dense_circle(s, d[0], d[1], d[2], true, seed++);
    }
    return s.pack();
}

void Funct1Imported(benchmark::State& state) {
    const Survey::Packed p = imported(static_cast<int>(state.range(0)));
    auto engine = std::make_unique<lumbrith::Engine>();
    if (state.range(1) != 0) engine->tracked_cap = 0;
    time_objective(state, *engine, p);
}
BENCHMARK(Funct1Imported)
    ->ArgNames({"shape", "enumerated"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

// One circle on its own, carrying its own values, with `leading` and `trailing`
// sightings per pass and each trailing sighting's candidates `range` leading rows
// (0: all of them). The counter "matchings" is the number of matchings the
// literal enumeration would list.
void DenseCircle(benchmark::State& state) {
    const int leading = static_cast<int>(state.range(0)), trailing = static_cast<int>(state.range(1));
    const int range = static_cast<int>(state.range(2));
    const bool enumerated = state.range(3) != 0;
    Survey s;
    s.ifree = lumbrith::testing::full_free_list();
    lumbrith::testing::add_dense_circle(s, leading, trailing, range, true, 7);
    double matchings = 1;
    for (const auto& it : s.it) matchings *= (it[1] - it[0] + 2);
    const Survey::Packed p = s.pack();
    auto engine = std::make_unique<lumbrith::Engine>();
    if (enumerated) engine->tracked_cap = 0;
    time_objective(state, *engine, p);
    state.counters["matchings"] = matchings;
}
BENCHMARK(DenseCircle)
    ->ArgNames({"leading", "trailing", "range", "enumerated"})
    ->Args({3, 2, 0, 0})
    ->Args({3, 2, 0, 1})
    ->Args({6, 4, 0, 0})
    ->Args({6, 4, 0, 1})
    ->Args({8, 6, 0, 0})
    ->Args({8, 6, 0, 1})
    ->Args({10, 8, 6, 0})
    ->Args({10, 8, 6, 1})
    ->Args({10, 8, 0, 0})
    ->Args({12, 10, 0, 0})
    ->Args({15, 11, 0, 0})
    ->Args({16, 16, 0, 0})
    ->Args({15, 11, 8, 0})
    ->Args({20, 16, 8, 0})
    ->Args({40, 32, 8, 0})
    ->Args({80, 64, 8, 0})
    ->Args({160, 128, 8, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(Funct1Oracle)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A simulated survey of typical size: 60 circles, about 150 leading and 80
// trailing sightings, two effort legs of 100 km.
Survey::Packed simulated(bool own_values) {
    lumbrith::testing::SimulationSettings settings;
    settings.own_values = own_values;
    settings.leg_km = 100;
    return lumbrith::testing::simulate_survey(settings, 42).pack();
}

struct Fitted {
    std::vector<double> x;
    double f = 0;
    int ifail = 0, evaluations = 0;
};

Fitted fit(lumbrith::Engine& engine, Survey::Packed& p, std::vector<double> x) {
    std::vector<double> bl = p.bl, bu = p.bu, w(500);
    std::vector<int> iw(20);
    int n = p.n, ibound = 0, liw = 20, lw = 500, ifail = 1;
    double f = 0;
    lumbrith::N2_E04JYF(engine, n, ibound, bl.data(), bu.data(), x.data(), f, iw.data(), liw, w.data(), lw,
                        p.iuser.data(), p.user.data(), ifail);
    return {x, f, ifail, iw[0]};
}

void Estimation(benchmark::State& state) {
    Survey::Packed p = simulated(state.range(0) != 0);
    auto engine = std::make_unique<lumbrith::Engine>();
    long evaluations = 0;
    for (auto _ : state) {
        const Fitted r = fit(*engine, p, p.x);
        evaluations += r.evaluations;
        state.counters["ifail"] = r.ifail;
        state.counters["ESW"] = r.x[1];
    }
    state.counters["evaluations/estimation"] =
        static_cast<double>(evaluations) / static_cast<double>(state.iterations());
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(Estimation)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

// The standard-deviation step after an estimation: twelve profile fits with ESW
// and ESWMOD held at the estimate ± 0.001 (free 1, 4, 7, 8, 9, 10), each starting
// where the previous one ended.
void StandardDeviationStep(benchmark::State& state) {
    Survey::Packed p = simulated(state.range(0) != 0);
    auto engine = std::make_unique<lumbrith::Engine>();
    const Fitted estimate = fit(*engine, p, p.x);
    lumbrith::ParameterValues parms;
    for (const Parameter q : lumbrith::ALL_PARAMETERS) parms[q] = p.user[place(q, Parm::start)];
    for (int i = 0; i < p.n; ++i) parms[lumbrith::parameter_of_number(p.iuser[i])] = estimate.x[i];
    const Parameter profile[] = {Parameter::ENCP, Parameter::ENCPSINGLE, Parameter::DSD,
                                 Parameter::SWIM, Parameter::DELAY,      Parameter::ALERT};
    constexpr int PROFILE = static_cast<int>(std::size(profile));
    Survey::Packed q = p;
    q.n = PROFILE;
    for (int i = 0; i < lumbrith::PARAMETER_COUNT; ++i)
        q.iuser[static_cast<std::size_t>(i)] = i < PROFILE ? lumbrith::engine_number(profile[i]) : 0;
    q.iuser[lumbrith::packed::N - 1] = PROFILE;
    long evaluations = 0;
    double sd_esw = 0;
    for (auto _ : state) {
        std::vector<double> x(lumbrith::PARAMETER_COUNT);
        for (int i = 0; i < PROFILE; ++i) {
            x[i] = parms[profile[i]];
            q.bl[i] = q.user[place(profile[i], Parm::lower)];
            q.bu[i] = q.user[place(profile[i], Parm::upper)];
        }
        const double d = 0.001;
        double hess[3][3] = {};
        double held[3] = {0, parms[Parameter::ESW], parms[Parameter::ESWMOD]};  // H(1, ·) is ESW, H(2, ·) ESWMOD
        auto profile_fit = [&]() {
            q.user[place(Parameter::ESW, Parm::start)] = held[1];
            q.user[place(Parameter::ESWMOD, Parm::start)] = held[2];
            const Fitted r = fit(*engine, q, x);
            x = r.x;
            evaluations += r.evaluations;
            return r.f;
        };
        for (auto [a, b] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
            held[a] += d, held[b] += d;
            double h = profile_fit();
            held[a] -= 2 * d;
            h -= profile_fit();
            held[b] -= 2 * d;
            h += profile_fit();
            held[a] += 2 * d;
            h -= profile_fit();
            hess[a][b] = h / (4 * d * d);
            held[a] -= d, held[b] += d;
        }
        const double det = hess[2][2] * hess[1][1] - hess[1][2] * hess[1][2];
        sd_esw = std::sqrt(hess[2][2] / det);
    }
    state.counters["sd_ESW"] = sd_esw;
    state.counters["evaluations/step"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
}
BENCHMARK(StandardDeviationStep)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
