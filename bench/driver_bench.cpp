// try_Lumbrith's throughput: samples re-estimated per second on a 100-sample
// user.txt (simulated surveys of 20 circles), on one thread and on all cores,
// with the results file written beside it as the program does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <thread>

#include "common/core/user_file.h"
#include "driver/core/driver.h"
#include "tests/support/survey.h"

namespace {

const std::string& sample_file() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "lumbrith_driver_bench_user.txt";
        lumbrith::testing::SimulationSettings settings;
        settings.circles = 20;
        settings.leg_km = 30;
        for (int k = 0; k < 100; ++k) {
            const auto s = lumbrith::testing::simulate_survey(settings, 500 + k).pack();
            lumbrith::userfile::write_user_file(p.string(), k == 0, s.iuser.data(), s.ni(), s.user.data(), s.nu(),
                                                nullptr);
        }
        return p.string();
    }();
    return path;
}

void Driver(benchmark::State& state) {
    lumbrith::driver::Options options;
    options.path = sample_file();
    options.results_path = lumbrith::driver::results_path_for(options.path);
    options.threads = static_cast<int>(state.range(0));
    int samples = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        samples += lumbrith::driver::run(options, out, err).samples;
    }
    state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["threads"] = options.threads;
}
BENCHMARK(Driver)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
