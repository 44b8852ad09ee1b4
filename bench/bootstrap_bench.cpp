// Bootstrap replicates of the bundled example survey on 1 and 2 threads: each
// replicate resampled over legs, imported, packed and estimated from the
// full-data estimate. Reports replicates per second and the time that 999
// replicates take at that rate. The same within the example's strata, with
// each replicate's density and abundance (and one whole run of 999 replicates
// on 2 threads, StratifiedBootstrap999), and the cost of the density and
// abundance table against the fit it is formed from.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "analysis/core/abundance_report.h"
#include "analysis/core/analysis.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/run_control.h"
#include "analysis/core/stratified_bootstrap.h"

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
        x.full->set_free_parameters(default_free_parameters());
        Fit fit;
        if (!fit_on_own_engine(*x.full, fit, &error)) throw std::runtime_error(error);
        x.full->pack_parameters(0);
        return x;
    }();
    return e;
}

// The full-data estimate as a fit's result, for the analytic table.
FitResult full_result() {
    FitResult r;
    r.estimates = example().full->values();
    return r;
}

// `replicates` replicates an iteration on state.range(0) threads; with
// `strata`, drawn within them and with the table of their answers.
void run_replicates(benchmark::State& state, const SurveyUnits& units, int replicates, const StrataRun* strata) {
    const FitResult r = full_result();
    BootstrapSettings s;
    s.replicates = replicates;
    s.threads = static_cast<int>(state.range(0));
    int failed = 0;
    for (auto _ : state) {
        ++s.seed;
        const std::vector<ReplicateFit> fits = run_bootstrap(units, *example().full, s);
        for (const ReplicateFit& f : fits) failed += f.failed();
        if (strata) benchmark::DoNotOptimize(bootstrap_answers(*strata, units, s.seed, fits, r, example().full->N));
    }
    const double done = static_cast<double>(state.iterations()) * replicates;
    state.counters["replicates/s"] = benchmark::Counter(done, benchmark::Counter::kIsRate);
    state.counters["s per 999"] =
        benchmark::Counter(done / 999.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failed fits"] = failed;
}

void BootstrapExample(benchmark::State& state) {
    run_replicates(state, example().units, REPLICATES_PER_ITERATION, nullptr);
}
BENCHMARK(BootstrapExample)->Arg(1)->Arg(2)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

// The example's strata and areas, read against its legs.
struct ExampleStrata {
    StrataRun run;
    SurveyUnits units;  // drawn within the strata
};

const ExampleStrata& example_strata() {
    static const ExampleStrata e = [] {
        ExampleStrata x;
        x.units = example().units;
        auto tables = std::make_unique<SurveyTables>();
        std::string error;
        if (!build_tables(x.units, *tables, &error)) throw std::runtime_error(error);
        x.run.legs = survey_legs(*tables);
        if (!read_strata_file(EXAMPLES_DIR "/porpoise.strata", x.run.legs, x.run.strata, &error) ||
            !read_areas_file(EXAMPLES_DIR "/porpoise.areas", x.run.strata, x.run.areas, &error) ||
            !draw_within_strata(x.units, x.run.strata, &error))
            throw std::runtime_error(error);
        return x;
    }();
    return e;
}

void StratifiedBootstrapExample(benchmark::State& state) {
    run_replicates(state, example_strata().units, REPLICATES_PER_ITERATION, &example_strata().run);
}
BENCHMARK(StratifiedBootstrapExample)->Arg(2)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

// The target as it is run: 999 replicates within the strata on 2 threads, with
// the table of their answers. Several minutes; run it by name
// (--benchmark_filter=StratifiedBootstrap999).
void StratifiedBootstrap999(benchmark::State& state) {
    run_replicates(state, example_strata().units, 999, &example_strata().run);
}
BENCHMARK(StratifiedBootstrap999)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The density and abundance table with its text, JSON and CSV against one fit
// of the example from the panel's start values: "share of one fit %" is the
// table's time over the fit's (the fit with --sd adds twelve profile fits, so
// its share of that is smaller still).
void AbundanceTableAgainstTheFit(benchmark::State& state) {
    const ExampleStrata& e = example_strata();
    FitResult r = full_result();
    r.sd = StandardDeviations{};
    r.sd->covariance_ok = true;
    r.sd->c11 = 0.003, r.sd->c22 = 0.0008, r.sd->c12 = 0.0014;
    const auto fit_start = std::chrono::steady_clock::now();
    auto p = std::make_unique<Packing>(*example().full);
    Fit fit;
    std::string error;
    if (!fit_on_own_engine(*p, fit, &error)) throw std::runtime_error(error);
    const double fit_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fit_start).count();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const AbundanceTable t = abundance_table(e.run, r, example().full->N);
        benchmark::DoNotOptimize(abundance_text(t) + abundance_json(t) + abundance_csv(t));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fit s"] = fit_seconds;
    state.counters["share of one fit %"] = 100 * seconds / static_cast<double>(state.iterations()) / fit_seconds;
}
BENCHMARK(AbundanceTableAgainstTheFit)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
