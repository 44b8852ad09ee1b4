// Speed of the objective and of whole estimations, on packed surveys of typical
// size (about 60 circles, 150 leading and 60 trailing sightings, 2 effort legs)
// in both shapes: circles on the survey's default widths (as simulated) and
// circles that each carry their own values (as imported). The plain
// transcription of the objective used as the tests' oracle is the baseline.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine.h"
#include "engine/oracle.h"
#include "entry.h"
#include "support/survey.h"

namespace {

using lumbrith::testing::Survey;

Survey::Packed typical(bool own_values, bool distance_only) {
    Survey s = lumbrith::testing::generate_survey({60, 150, 60, 2, own_values}, 42);
    if (distance_only) s.ifree = lumbrith::testing::hazard_free_list();
    return s.pack();
}

void Funct1(benchmark::State& state) {
    const Survey::Packed p = typical(state.range(0) != 0, state.range(1) != 0);
    auto engine = std::make_unique<lumbrith::Engine>();
    double fc = 0;
    for (auto _ : state) {
        engine->FUNCT1(p.n, p.x.data(), fc, p.iuser.data(), p.user.data());
        benchmark::DoNotOptimize(fc);
    }
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Funct1)->ArgNames({"own_values", "distance_only"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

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
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Funct1HazardFree)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Funct1Oracle(benchmark::State& state) {
    const Survey::Packed p = typical(state.range(0) != 0, false);
    double fc = 0;
    for (auto _ : state) {
        fc = oracle::funct1(p.n, p.x.data(), p.iuser.data(), p.user.data());
        benchmark::DoNotOptimize(fc);
    }
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Funct1Oracle)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Estimation(benchmark::State& state) {
    const Survey::Packed p = typical(state.range(0) != 0, false);
    auto engine = std::make_unique<lumbrith::Engine>();
    long evaluations = 0;
    for (auto _ : state) {
        std::vector<double> x = p.x, bl = p.bl, bu = p.bu, w(500);
        std::vector<int> iw(20);
        int n = p.n, ibound = 0, liw = 20, lw = 500, ifail = 1;
        double f = 0;
        std::vector<int> iuser = p.iuser;
        std::vector<double> user = p.user;
        lumbrith::N2_E04JYF(*engine, n, ibound, bl.data(), bu.data(), x.data(), f, iw.data(), liw, w.data(), lw,
                            iuser.data(), user.data(), ifail);
        evaluations += iw[0];
        state.counters["ifail"] = ifail;
        state.counters["F"] = f;
        state.counters["ESW"] = x[1];
    }
    state.counters["evaluations/estimation"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(Estimation)->ArgNames({"own_values"})->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
