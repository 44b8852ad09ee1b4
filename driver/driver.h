// try_Lumbrith: re-estimates every sample of a user.txt with the engine, prints
// one result line per sample and the summary, and counts the ratios of the
// estimated to the start value of the second free parameter into 21 bins.
#pragma once

#include <array>
#include <iosfwd>
#include <string>

namespace lumbrith::driver {

inline constexpr int BINS = 21;
inline constexpr int MAX_SAMPLES = 10000;
inline const double BINW = static_cast<double>(0.1f);  // bin width of the ratio

// Bin 1..21 of a ratio estimate/start: bin K holds [(K−10.5)·BINW + 1 − BINW,
// (K−10.5)·BINW + 1); bin 1 also everything lower, bin 21 everything from 1.95.
int ratio_bin(double ratio);

struct Options {
    std::string path = "user.txt";
    int threads = 0;        // 0: one worker per core
    bool progress = false;  // "samples done of total" on the error stream
};

struct Outcome {
    int exit_code = 0;                 // 0 when every sample was read and estimated
    int samples = 0;                   // samples estimated
    std::array<int, BINS + 1> hist{};  // HPARMS(1, 1..21) at [1..21]
};

// Prints the header, the simulation line, the result lines, an empty line and
// the summary on `out`; problems (with file and line) on `err`. Samples are
// estimated in parallel, each worker with its own engine; the printed lines are
// the same, in the same order, whatever the number of workers.
Outcome run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace lumbrith::driver
