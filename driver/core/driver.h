// try_Lumbrith: re-estimates every sample of a user.txt with the engine, prints
// one result line per sample and the summary, and counts the ratios of the
// estimated to the start value of the second free parameter into 21 bins.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace lumbrith::driver {

inline constexpr int BINS = 21;
inline constexpr int MAX_SAMPLES = 10000;
inline const double BINW = static_cast<double>(0.1f);  // bin width of the ratio

// Exit status of the program and of a run.
enum ExitCode : int {
    EXIT_DONE = 0,
    EXIT_BAD_INPUT = 1,     // a sample cut short or unreadable; nothing summarised
    EXIT_CANNOT_OPEN = 2,   // FILE cannot be opened (also: bad command line)
    EXIT_CANNOT_WRITE = 3,  // the results file or the histogram cannot be written
    EXIT_LEFT_OUT = 4,      // done, but samples were left out of the summary
    EXIT_STOPPED = 5,       // the window was closed before the last sample
};

// Bin 1..21 of a ratio estimate/start: bin K holds [(K−10.5)·BINW + 1 − BINW,
// (K−10.5)·BINW + 1); bin 1 also everything lower, bin 21 everything from 1.95.
int ratio_bin(double ratio);

// True for the result codes with which the engine refused a sample without
// minimising anything (bad N or bound mode, workspace, bounds, packing, free
// list, a circle too large to sum): its X and F are still the start values,
// not estimates.
bool refused(int ifail);

// The text file of the results beside `path`: its extension (if any) replaced
// by ".results.txt" (user.txt -> user.results.txt, data -> data.results.txt).
std::string results_path_for(const std::string& path);

// Where the results are shown: printed on the console (a terminal, a pipe or a
// file), or, when a display exists and standard output is not a terminal (as
// when Quorvel starts the driver without a console), in a pane of the window.
enum class Presentation { Console, Window };
Presentation choose_presentation(bool display, bool stdout_is_terminal);

struct Options {
    std::string path = "user.txt";
    std::string results_path;  // where the results file goes; empty: no file
    int threads = 0;           // 0: one worker per core
    bool progress = false;     // count the samples first, for "samples done of total"
    // Estimate only the samples numbered n with (n - 1) mod `shards` = `shard`;
    // the others are read and passed over (see shards.h).
    int shard = 0, shards = 1;
};

using Histogram = std::array<int, BINS + 1>;  // HPARMS(1, 1..21) at [1..21]

struct Outcome {
    int exit_code = EXIT_DONE;
    int samples = 0;   // samples read and handled (estimated or left out)
    int left_out = 0;  // of these, samples refused by the engine or without a usable start value
    Histogram hist{};
    std::string results_path;  // the results file written, empty when none
};

// Receives a run's output as it comes, in sample order, on the thread that
// runs it. `cancelled` is asked from the estimating threads as well.
// A sample as the run reports it, with the numbers that a merge of shards
// needs to sum and count it exactly as one run does.
struct SampleReport {
    int sample = 0;
    bool left_out = false;
    std::string text;        // the result line, or the message that leaves the sample out
    std::string simulation;  // for sample 1: the simulation line printed before its line
    double estimate = 0;     // of the second free parameter, scaled
    double start = 0;        // its scaled start value
};

class Sink {
public:
    virtual ~Sink() = default;
    // A line of the results: header, simulation line, result lines, the empty
    // line and the summary, and last the line naming the results file.
    virtual void line(const std::string& text) = 0;
    // A message: a sample left out, bad input, a file that cannot be written.
    virtual void problem(const std::string& text) = 0;
    // After each sample: `done` samples handled of `total` (0 when not counted),
    // and the histogram counts so far.
    virtual void sample_done(int /*done*/, int /*total*/, const Histogram& /*hist*/) {}
    virtual bool cancelled() const { return false; }
    // Each sample of the run's shard, in sample order, after its line or message.
    virtual void sample_reported(const SampleReport& /*report*/) {}
};

// The header line of the results.
std::string header_line();

// The lines after the last result line: the empty line, the summary of the
// `samples - left_out` estimates summed in `sum` and `sumsq`, and, when samples
// were left out, how many.
std::vector<std::string> summary_lines(double sum, double sumsq, int samples, int left_out);

// Prints the header, the simulation line, a result line per estimated sample,
// an empty line and the summary through `sink`; a sample the engine refuses or
// whose ratio estimate/start cannot be formed is reported as a problem (file,
// line, field, sample number) and left out of the mean, the standard deviation
// and the histogram, and the summary says how many were left out. With
// `results_path` set, the lines and the messages of samples left out also go
// to that file, which appears only complete (temporary file renamed at the
// end) and is named in a closing line. Samples are estimated in parallel, each
// worker with its own engine; the output is the same whatever the number of
// workers.
Outcome run(const Options& options, Sink& sink);

// The same on streams: lines on `out`, problems on `err`; with
// `options.progress`, "N of M samples" is kept up to date on `err`.
Outcome run(const Options& options, std::ostream& out, std::ostream& err);

// The number of samples a user.txt holds (at most MAX_SAMPLES), read through
// to its end or its first fault.
int count_samples(const std::string& path);

// Prints lines and problems on two streams; problems flush `out` first so that
// they stand at their place on a terminal.
class StreamSink : public Sink {
public:
    StreamSink(std::ostream& out, std::ostream& err, bool show_progress) : out_(out), err_(err), show_(show_progress) {}
    void line(const std::string& text) override;
    void problem(const std::string& text) override;
    void sample_done(int done, int total, const Histogram& hist) override;
    // Ends the progress line, if one is showing.
    void finish();

private:
    void clear_progress();
    std::ostream& out_;
    std::ostream& err_;
    bool show_;
    std::size_t progress_width_ = 0;  // length of the progress text on `err`, 0 when none
};

}  // namespace lumbrith::driver
