// One 50-hour simulated survey run with the panel's default values: the
// second-by-second simulation, the circle-back assembly and the packing; and a
// dense run (180 hours without empty segments or dead time, about 800
// circles) written as survey files and imported back.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/core/estimation.h"
#include "analysis/core/simulated_survey.h"
#include "analysis/core/simulation.h"
#include "analysis/core/survey_import.h"
#include "analysis/render/detection_plot.h"

namespace {

using namespace lumbrith::analysis;

// The panel's true values over `hours` hours with `empty` % empty segments and
// `dead` s between circle-backs.
SimulationInputs inputs(int hours, double empty, double dead) {
    const DetectionCurves scales = scale_detection_functions(0.2, 0.1, 0.23, 6.3, 0.8);
    SimulationInputs in;
    in.seconds = hours * 3600, in.empty = empty, in.dead = dead, in.delay = 0.05, in.dsd = 0.2, in.swim = 0.4;
    in.haza = 0.23, in.hazb = 6.3, in.alert = 1.1, in.surf_good = scales.surf_good,
    in.surf_moderate = scales.surf_moderate;
    in.encounter_rate = (hours * 10.0) / ((1 - empty / 100) * (hours * 3600.0) * in.surf_good);
    return in;
}

// One run, its circles assembled.
std::unique_ptr<WindowState> simulated(const SimulationInputs& in, Generator& g, std::uint64_t seed) {
    auto s = std::make_unique<WindowState>();
    s->true_ESW = 0.2, s->true_ESWmod = 0.1, s->true_haza = 0.23, s->true_hazb = 6.3, s->true_haza_redu = 0.8;
    s->true_dsd = 0.2, s->true_swim = 0.4, s->true_delay = 0.05, s->true_alert = 1.1;
    s->encounter_rate = in.encounter_rate;
    s->run_seconds = in.seconds;
    g.start(seed);
    simulate_run(in, g, *s, nullptr, nullptr);
    assemble_circles(*s, in.seconds, false, nullptr);
    return s;
}

void SimulatedRun(benchmark::State& state) {
    const SimulationInputs in = inputs(50, 70, 300);
    Generator g;
    auto p = std::make_unique<Packing>();
    std::uint64_t seed = 1;
    int circles = 0;
    for (auto _ : state) {
        const std::unique_ptr<WindowState> s = simulated(in, g, seed++);
        p->pack(*s, 200, nullptr);
        circles += s->tables.NGROUP;
    }
    state.counters["circles/run"] = static_cast<double>(circles) / static_cast<double>(state.iterations());
}
BENCHMARK(SimulatedRun)->Unit(benchmark::kMillisecond);

void DenseRunAsSurveyFiles(benchmark::State& state) {
    Generator g;
    const std::unique_ptr<WindowState> s = simulated(inputs(180, 0, 0), g, 1);
    auto back = std::make_unique<SurveyTables>();
    std::size_t bytes = 0;
    for (auto _ : state) {
        SurveyTexts texts;
        std::string error;
        if (!simulated_survey_texts(*s, texts, &error) ||
            import_survey_texts(texts.legs, texts.sightings, "dense", *back, nullptr, &error) != ImportStatus::Ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        bytes = texts.legs.size() + texts.sightings.size();
    }
    state.counters["circles"] = s->tables.NGROUP;
    state.counters["file bytes"] = static_cast<double>(bytes);
}
BENCHMARK(DenseRunAsSurveyFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
