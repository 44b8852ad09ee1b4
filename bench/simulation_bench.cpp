// One 50-hour simulated survey run with the panel's default values: the
// second-by-second simulation, the circle-back assembly and the packing.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/core/estimation.h"
#include "analysis/core/simulation.h"
#include "analysis/render/detection_plot.h"

namespace {

using namespace lumbrith::analysis;

void SimulatedRun(benchmark::State& state) {
    const DetectionCurves scales = scale_detection_functions(0.2, 0.1, 0.23, 6.3, 0.8);
    SimulationInputs in;
    in.seconds = 50 * 3600, in.empty = 70, in.dead = 300, in.delay = 0.05, in.dsd = 0.2, in.swim = 0.4;
    in.haza = 0.23, in.hazb = 6.3, in.alert = 1.1, in.surf_good = scales.surf_good,
    in.surf_moderate = scales.surf_moderate;
    in.encounter_rate = (50 * 10.0) / ((1 - 0.7) * (50 * 3600.0) * in.surf_good);
    Generator g;
    auto p = std::make_unique<Packing>();
    std::uint64_t seed = 1;
    int circles = 0;
    for (auto _ : state) {
        auto s = std::make_unique<WindowState>();
        s->true_ESW = 0.2, s->true_ESWmod = 0.1, s->true_haza = 0.23, s->true_hazb = 6.3, s->true_haza_redu = 0.8;
        s->true_dsd = 0.2, s->true_swim = 0.4, s->true_delay = 0.05, s->true_alert = 1.1;
        s->encounter_rate = in.encounter_rate;
        g.start(seed++);
        simulate_run(in, g, *s, nullptr, nullptr);
        assemble_circles(*s, in.seconds, false, nullptr);
        p->pack(*s, 200, nullptr);
        circles += s->tables.NGROUP;
    }
    state.counters["circles/run"] = static_cast<double>(circles) / static_cast<double>(state.iterations());
}
BENCHMARK(SimulatedRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
