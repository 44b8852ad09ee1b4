// The whole HTML report of the bundled example survey on top of its fit: the
// fit is made once (import, then estimation with the profile standard
// deviations, as --sd), and each iteration forms the data summary, the goodness
// of fit, the abundance table by stratum, draws the figures of --plots and
// writes the folder whole, as `--report DIR` does after the fit. Target: < 3 s.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/core/abundance_report.h"
#include "analysis/core/report.h"
#include "analysis/core/run_control.h"
#include "analysis/core/strata.h"
#include "analysis/render/plot_files.h"

namespace {

using namespace lumbrith::analysis;
namespace fs = std::filesystem;

struct FittedExample {
    std::unique_ptr<RunControl> core = std::make_unique<RunControl>();
    RunResult result;
    lumbrith::ParameterSet free;
    StrataRun strata;
};

const FittedExample& fitted_example() {
    static const FittedExample e = [] {
        FittedExample x;
        x.core->user_file = (fs::temp_directory_path() / "report_bench_user.txt").string();
        PanelValues panel;
        panel.data = EXAMPLES_DIR "/porpoise";
        panel.covariance = true;
        for (const Mode mode : {Mode::Import, Mode::Estimate}) {
            x.result = x.core->click(mode, panel);
            if (x.result.outcome != RunResult::Outcome::Done) throw std::runtime_error(x.result.message);
        }
        if (!x.result.estimated) throw std::runtime_error("no estimate was made");
        fs::remove(x.core->user_file);
        x.free = panel.free_set();  // the window's default free list, as the panel's boxes
        std::string error;
        x.strata.legs = survey_legs(x.core->state.tables);
        if (!read_strata_file(EXAMPLES_DIR "/porpoise.strata", x.strata.legs, x.strata.strata, &error) ||
            !read_areas_file(EXAMPLES_DIR "/porpoise.areas", x.strata.strata, x.strata.areas, &error))
            throw std::runtime_error(error);
        return x;
    }();
    return e;
}

void ReportOfExample(benchmark::State& state) {
    const FittedExample& e = fitted_example();
    const fs::path dir = fs::temp_directory_path() / "report_bench";
    const PlotWriter plots = plot_writer();
    for (auto _ : state) {
        ReportInput in = fit_report(e.core->state.tables, e.result.estimation, e.free, false);
        const AbundanceTable table =
            abundance_table(e.strata, e.result.estimation, e.result.estimation.parameters_estimated());
        in.abundance = &table;
        in.survey = "porpoise";
        for (const char* ext : {".leg", ".sig"}) {
            const std::string path = std::string(EXAMPLES_DIR "/porpoise") + ext;
            in.inputs.push_back({path, file_sha256(path)});
        }
        PlotInput input = e.core->plot_input(e.result, EXAMPLES_DIR "/porpoise");
        input.abundance = &table;
        const auto figures = [&](const std::string& folder, std::string* why) { return plots(folder, input, why); };
        std::string error;
        if (!write_report(dir.string(), std::move(in), figures, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(ReportOfExample)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The figures need fonts: a GUI application on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
