// The goodness of fit of the detection function on the bundled example survey,
// fitted once as the command line fits it (import, then estimation with the
// window's default free list): the u_i by adaptive quadrature, the Cramér–von
// Mises and Kolmogorov–Smirnov tests, the χ² table and the plot data.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/core/gof.h"
#include "analysis/core/run_control.h"

namespace {

using namespace lumbrith::analysis;

struct FittedExample {
    std::unique_ptr<RunControl> core = std::make_unique<RunControl>();
    DetectionValues fit;
};

const FittedExample& fitted_example() {
    static const FittedExample e = [] {
        FittedExample x;
        x.core->user_file = (std::filesystem::temp_directory_path() / "gof_bench_user.txt").string();
        PanelValues panel;
        panel.data = EXAMPLES_DIR "/porpoise";
        for (const Mode mode : {Mode::Import, Mode::Estimate}) {
            const RunResult r = x.core->click(mode, panel);
            if (r.outcome != RunResult::Outcome::Done) throw std::runtime_error(r.message);
            if (mode == Mode::Estimate && !r.estimated) throw std::runtime_error("no estimate was made");
            x.fit = DetectionValues::of(r.estimation.estimates);
        }
        std::filesystem::remove(x.core->user_file);
        return x;
    }();
    return e;
}

void GoodnessOfFitExample(benchmark::State& state) {
    const FittedExample& e = fitted_example();
    int n = 0;
    for (auto _ : state) {
        int beyond = 0;
        const GoodnessOfFit g = goodness_of_fit(strip_sightings(e.core->state.tables, &beyond), e.fit, 0, beyond);
        benchmark::DoNotOptimize(g.edf.cvm_w2);
        n = g.n;
    }
    state.counters["sightings"] = n;
}
BENCHMARK(GoodnessOfFitExample)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
