// Bootstrap replicates of the bundled example survey on 1 and 2 threads: each
// replicate resampled over legs, imported, packed and estimated from the
// full-data estimate. Reports replicates per second and the time that 999
// replicates take at that rate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analysis/core/bootstrap.h"

namespace {

using namespace lumbrith::analysis;

constexpr int REPLICATES_PER_ITERATION = 8;

struct Example {
    SurveyUnits units;
    std::unique_ptr<Packing> full = std::make_unique<Packing>();
};

// The example survey and its full-data estimate with the default free list,
// from the panel's start values.
const Example& example() {
    static const Example e = [] {
        Example x;
        std::string error;
        if (!read_survey_units(EXAMPLES_DIR "/porpoise", x.units, &error)) throw std::runtime_error(error);
        auto state = std::make_unique<WindowState>();
        if (!build_tables(x.units, state->tables, &error)) throw std::runtime_error(error);
        state->true_ESW = 0.2, state->true_ESWmod = 0.1, state->true_haza = 0.23, state->true_hazb = 6.3;
        state->true_dsd = 0.2, state->true_swim = 0.4, state->true_delay = 0.05, state->true_alert = 1.1;
        state->true_haza_redu = 0.8, state->encounter_rate = 0.5;
        if (!x.full->pack(*state, 0, &error)) throw std::runtime_error(error);
        x.full->set_free({lumbrith::FULL_FREE_LIST.begin(), lumbrith::FULL_FREE_LIST.end()});
        Fit fit;
        if (!fit_on_own_engine(*x.full, fit, &error)) throw std::runtime_error(error);
        x.full->pack_parameters(0);
        return x;
    }();
    return e;
}

void BootstrapExample(benchmark::State& state) {
    const Example& e = example();
    BootstrapSettings s;
    s.replicates = REPLICATES_PER_ITERATION;
    s.threads = static_cast<int>(state.range(0));
    int failed = 0;
    for (auto _ : state) {
        ++s.seed;
        for (const ReplicateFit& f : run_bootstrap(e.units, *e.full, s)) failed += f.failed();
    }
    const double replicates = static_cast<double>(state.iterations()) * REPLICATES_PER_ITERATION;
    state.counters["replicates/s"] = benchmark::Counter(replicates, benchmark::Counter::kIsRate);
    state.counters["s per 999"] =
        benchmark::Counter(replicates / 999.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failed fits"] = failed;
}
BENCHMARK(BootstrapExample)->Arg(1)->Arg(2)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
