#include "driver/core/driver.h"

#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "common/core/atomic_file.h"
#include "common/core/numtext.h"
#include "common/core/shards.h"
#include "common/core/user_file.h"
#include "common/core/worker_pool.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/ifail.h"
#include "engine/packing.h"

namespace lumbrith::driver {

using text::fixed_field;
using text::int_field;

int ratio_bin(double ratio) {
    for (int k = 1; k <= 20; ++k)
        if (ratio < (k - 10.5) * BINW + 1) return k;
    return 21;
}

std::string results_path_for(const std::string& path) {
    return std::filesystem::path(path).replace_extension(".results.txt").string();
}

Presentation choose_presentation(bool display, bool stdout_is_terminal) {
    return display && !stdout_is_terminal ? Presentation::Window : Presentation::Console;
}

namespace {

std::string num(long v) { return std::to_string(v); }

struct Result {
    double start[12]{};  // XC(1..11) before the estimation, at [1..11]
    double xc[12]{};     // XC(1..11) after it
    double f = 0;
    int ifail = 0;
    double fixp = 0;
    // Set when the sample is left out: the field (and its line) at fault and why.
    std::string left_out;
    std::string field;
    long line = 0;
};

long user_line(const userfile::Sample& s, int k) { return userfile::line_of(s, PackingFault::Array::USER, k); }
std::string user_field(int k) { return userfile::field_of(PackingFault::Array::USER, k); }

// Why the engine refused the sample, with the field at fault where it can be named.
void explain_refusal(const userfile::Sample& s, const double* bl, const double* bu, Result& r) {
    const int n = s.iuser[packed::N - 1];
    r.field = "sample";
    r.line = s.first_line;
    std::string why;
    if (r.ifail == IFAIL_BOUNDS) {
        for (int i = 1; i <= n; ++i) {
            const int j = s.iuser[i - 1];
            if (bl[i - 1] <= bu[i - 1] && std::isfinite(bl[i - 1]) && std::isfinite(bu[i - 1])) continue;
            const int k = packed::parm_place(j, packed::Parm::lower);  // the upper bound follows
            r.field = user_field(k);
            r.line = user_line(s, k);
            why = "bounds " + text::general(s.user[k - 1]) + " .. " + text::general(s.user[k]) + " of " +
                  PARAMETER_NAMES[j];
            break;
        }
    } else if (r.ifail == IFAIL_PACKING || r.ifail == IFAIL_FREE_LIST || r.ifail == IFAIL_WORK) {
        if (s.unfit_code != 0 && s.unfit_code == r.ifail) {  // the reader found the value at its place
            r.line = s.unfit_line;
            r.field = s.unfit_field;
            why = s.unfit_why;
        } else {
            check_packing(n, s.iuser.data(), s.user.data(), &why);
        }
    }
    r.left_out = "the engine refused it: IFAIL " + num(r.ifail) + ", " + ifail_text(r.ifail) +
                 (why.empty() ? std::string() : " (" + why + ")");
}

// Steps of one sample: scaled start values and bounds of the free parameters,
// the estimation, and what the result line needs. A sample without a usable
// start value of the second free parameter is not estimated.
void estimate(Engine& engine, userfile::Sample& s, Result& r) {
    r = Result{};
    int* iuser = s.iuser.data();
    double* user = s.user.data();
    int n = iuser[packed::N - 1];
    double parms[12], fact[12], fbl[12], fbu[12];
    for (int k = 1; k <= 11; ++k) {
        parms[k] = user[packed::parm_place(k, packed::Parm::start) - 1];
        fact[k] = user[packed::parm_place(k, packed::Parm::scale) - 1];
        fbl[k] = user[packed::parm_place(k, packed::Parm::lower) - 1];
        fbu[k] = user[packed::parm_place(k, packed::Parm::upper) - 1];
    }
    double xc[12] = {}, bl[12] = {}, bu[12] = {};
    for (int i = 1; i <= n; ++i) {
        const int j = iuser[i - 1];
        xc[i - 1] = fact[j] * parms[j];
        bl[i - 1] = fact[j] * fbl[j];
        bu[i - 1] = fact[j] * fbu[j];
    }
    r.fixp = xc[1];
    for (int i = 1; i <= 11; ++i) r.start[i] = xc[i - 1];

    // The histogram divides the estimate by the start value.
    if (n < 2) {
        r.field = "IUSER(12)";
        r.line = s.first_line + 12;
        r.left_out = "N = " + num(n) + ": no second free parameter to compare with its start value";
        return;
    }
    if (r.fixp == 0) {
        const int j = iuser[1];
        const int k = packed::parm_place(j, parms[j] == 0 ? packed::Parm::start : packed::Parm::scale);
        r.field = user_field(k);
        r.line = user_line(s, k);
        r.left_out = std::string(parms[j] == 0 ? "start value" : "scale factor") + " of " + PARAMETER_NAMES[j] +
                     " (free parameter 2) is 0: no ratio estimate / start value";
        return;
    }

    int ibound = 0, liw = 20, lw = 500, ifail = 1;
    int iw[20] = {};
    std::vector<double> w(500);
    N2_E04JYF(engine, n, ibound, bl, bu, xc, r.f, iw, liw, w.data(), lw, iuser, user, ifail);
    r.ifail = ifail;
    for (int i = 1; i <= 11; ++i) r.xc[i] = xc[i - 1];
    if (ifail_refuses_input(ifail)) explain_refusal(s, bl, bu, r);
}

std::string result_line(int loop, const Result& r) {
    std::string line = int_field(loop, 10) + fixed_field(r.f, 12, 5) + fixed_field(r.xc[2], 10, 3) +
                       int_field(r.ifail, 7) + fixed_field(r.xc[1], 10, 3) + fixed_field(r.xc[3], 10, 3);
    for (int i = 5; i <= 11; ++i) line += fixed_field(r.xc[i], 9, 3);
    return line;
}

// The results file: gathered as the lines come and written whole under a
// temporary name when the run completes, so that a failed run (or a full disk)
// leaves no partial file and an earlier one untouched. A file that cannot be
// made in its folder is found before the first sample.
class ResultsFile {
public:
    explicit ResultsFile(const std::string& path) : path_(path) {
        if (path_.empty()) return;
        QSaveFile probe(QString::fromStdString(path_));
        if (!probe.open(QIODevice::WriteOnly)) error_ = probe.errorString().toStdString();
        probe.cancelWriting();
    }
    const std::string& error() const { return error_; }
    void write(const std::string& text) {
        if (path_.empty()) return;
        text_ += text;
        text_ += '\n';
    }
    bool commit() {
        if (path_.empty()) return true;
        std::string failure;
        if (files::write_atomically(path_, text_, &failure)) return true;
        // The message names the file already; keep the reason only.
        const std::string prefix = path_ + ": cannot be written: ";
        error_ = failure.rfind(prefix, 0) == 0 ? failure.substr(prefix.size()) : failure;
        return false;
    }

private:
    std::string path_;
    std::string text_;
    std::string error_;
};

}  // namespace

int count_samples(const std::string& path) {
    userfile::Reader reader(path);
    auto s = std::make_unique<userfile::Sample>();
    int n = 0;
    while (n < MAX_SAMPLES && reader.next(*s)) ++n;
    return n;
}

std::string header_line() { return std::string(" iteration  likelihood      ESW   ifail   doubleE   ") + "   ESWm "; }

std::vector<std::string> summary_lines(double sum, double sumsq, int samples, int left_out) {
    // The mean of no estimate is undefined and prints as asterisks, like the
    // standard deviation of fewer than two.
    const int used = samples - left_out;
    const double mean = used > 0 ? sum / used : std::numeric_limits<double>::quiet_NaN();
    const double sd = used > 1 ? std::sqrt(std::max(0.0, (sumsq - sum * sum / used) / (used - 1))) : -1;
    std::vector<std::string> lines{
        "", " Quorvel flying, estimated ESW" + fixed_field(mean, 5, 2) + " (" + fixed_field(sd, 4, 2) + ")"};
    if (left_out > 0)
        lines.push_back(" " + num(left_out) + " of " + num(samples) +
                        " samples left out of the mean, the standard deviation and the histogram");
    return lines;
}

namespace {

// One run of the driver, step by step: the files, the batches of samples (read,
// estimated in parallel, reported in sample order) and the summary.
class Run {
public:
    Run(const Options& options, Sink& sink) : options_(options), sink_(sink), reader_(options.path) {}

    Outcome go() {
        if (!open_files()) return outcome_;
        const int workers = options_.threads > 0 ? options_.threads
                                                 : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        total_ = options_.progress ? count_samples(options_.path) : 0;
        pool_.emplace(workers, [] { return std::make_unique<Engine>(); });
        const int batch = 2 * workers;
        for (int k = 0; k < batch; ++k) samples_.push_back(std::make_unique<userfile::Sample>());
        results_of_batch_.resize(batch);

        emit_line(header_line());
        bool done = false;
        while (!done && loop_ < MAX_SAMPLES) {
            std::string problem;
            const int count = read_batch(problem, done);
            if (!estimate_batch(count)) return end(EXIT_STOPPED);
            report_batch(count);
            if (!problem.empty()) {
                sink_.problem(problem);
                return end(EXIT_BAD_INPUT);
            }
        }
        return finish();
    }

private:
    // The input and the results file, or the message why not.
    bool open_files() {
        if (!reader_.is_open()) {
            sink_.problem("try_Lumbrith: cannot open " + options_.path + ": " + std::strerror(errno));
            outcome_.exit_code = EXIT_CANNOT_OPEN;
            return false;
        }
        results_.emplace(options_.results_path);  // made only for a file that opened
        if (!results_->error().empty()) {
            cannot_write();
            return false;
        }
        return true;
    }

    void cannot_write() {
        sink_.problem("try_Lumbrith: cannot write the results to " + options_.results_path + ": " + results_->error());
        outcome_.exit_code = EXIT_CANNOT_WRITE;
    }

    void emit_line(const std::string& text) {
        sink_.line(text);
        results_->write(text);
    }

    Outcome end(int exit_code) {
        outcome_.exit_code = exit_code;
        outcome_.samples = loop_;
        return outcome_;
    }

    bool in_shard(int sample) const { return shards::takes({options_.shard, options_.shards}, sample); }

    // The next samples, up to one batch: fewer at the end of the file or at bad
    // input, which ends the run (`done`, with the reader's message in `problem`).
    int read_batch(std::string& problem, bool& done) {
        int count = 0;
        while (count < static_cast<int>(samples_.size()) && loop_ + count < MAX_SAMPLES) {
            if (!reader_.next(*samples_[count])) {
                problem = reader_.error();
                done = true;
                break;
            }
            ++count;
        }
        return count;
    }

    // Estimates the batch's samples of this shard, each worker taking the next
    // sample not yet taken. False when the run was cancelled.
    bool estimate_batch(int count) {
        return pool_->run(
            count,
            [&](Engine& engine, int k) {
                if (in_shard(loop_ + k + 1)) estimate(engine, *samples_[k], results_of_batch_[k]);
            },
            [&] { return sink_.cancelled(); });
    }

    // The batch's lines and messages, in sample order.
    void report_batch(int count) {
        for (int k = 0; k < count; ++k) {
            ++loop_;
            if (in_shard(loop_)) report(results_of_batch_[k]);
            sink_.sample_done(loop_, total_, outcome_.hist);
        }
    }

    void report(const Result& r) {
        SampleReport report{loop_, !r.left_out.empty(), {}, {}, r.xc[2], r.fixp};
        if (loop_ == 1)
            emit_line(report.simulation = "           simulation:" + fixed_field(r.start[2], 10, 2) + "       " +
                                          fixed_field(r.start[1], 10, 3) + fixed_field(r.start[3], 10, 3));
        if (!r.left_out.empty()) {
            const std::string note = options_.path + ":" + num(r.line) + ": " + r.field + ": sample " + num(loop_) +
                                     " left out: " + r.left_out;
            sink_.problem(note);
            results_->write(note);
            ++outcome_.left_out;
            report.text = note;
        } else {
            emit_line(report.text = result_line(loop_, r));
            sum_ += r.xc[2];
            sumsq_ += r.xc[2] * r.xc[2];
            outcome_.hist[ratio_bin(r.xc[2] / r.fixp)] += 1;
        }
        sink_.sample_reported(report);
    }

    // The summary and the results file.
    Outcome finish() {
        outcome_.samples = loop_;
        if (loop_ == 0) {
            sink_.problem(options_.path + ": no sample in the file");
            return end(EXIT_BAD_INPUT);
        }
        for (const std::string& text : summary_lines(sum_, sumsq_, loop_, outcome_.left_out)) emit_line(text);
        if (!results_->commit()) {
            cannot_write();
            return outcome_;
        }
        if (!options_.results_path.empty()) {
            outcome_.results_path = options_.results_path;
            sink_.line(" results written to " + options_.results_path);
        }
        outcome_.exit_code = outcome_.left_out > 0 ? EXIT_LEFT_OUT : EXIT_DONE;
        return outcome_;
    }

    const Options& options_;
    Sink& sink_;
    userfile::Reader reader_;
    std::optional<ResultsFile> results_;
    Outcome outcome_;
    int total_ = 0;
    int loop_ = 0;  // samples read and handled so far
    double sum_ = 0, sumsq_ = 0;
    std::optional<WorkerPool<Engine>> pool_;  // an engine for each worker
    std::vector<std::unique_ptr<userfile::Sample>> samples_;
    std::vector<Result> results_of_batch_;
};

}  // namespace

Outcome run(const Options& options, Sink& sink) { return Run(options, sink).go(); }

void StreamSink::clear_progress() {
    if (progress_width_ == 0) return;
    err_ << '\r' << std::string(progress_width_, ' ') << '\r' << std::flush;
    progress_width_ = 0;
}

void StreamSink::line(const std::string& text) {
    clear_progress();
    out_ << text << '\n';
}

void StreamSink::problem(const std::string& text) {
    clear_progress();
    out_.flush();
    err_ << text << '\n' << std::flush;
}

void StreamSink::sample_done(int done, int total, const Histogram&) {
    out_.flush();
    if (!show_ || total <= 0) return;
    const std::string text = "try_Lumbrith: " + num(done) + " of " + num(total) + " samples";
    err_ << '\r' << text << std::flush;
    progress_width_ = text.size();
}

void StreamSink::finish() {
    clear_progress();
    out_.flush();
}

Outcome run(const Options& options, std::ostream& out, std::ostream& err) {
    StreamSink sink(out, err, options.progress);
    const Outcome outcome = run(options, sink);
    sink.finish();
    return outcome;
}

}  // namespace lumbrith::driver
