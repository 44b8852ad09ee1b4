/*
 * Runs the estimation over every sample of a user file. run reads samples in batches of twice the
 * worker count and lets the workers estimate them in parallel, each with its own Engine. It then
 * prints the result lines in sample order, summing the second free parameter's estimate and
 * binning its ratio to the start value. estimate unpacks one sample's packed start values and
 * bounds for the engine call, and result_line formats the outcome in fixed-width columns.
 */
#include "driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "engine.h"
#include "entry.h"
#include "numtext.h"
#include "user_file.h"

namespace lumbrith::driver {

using text::fixed_field;
using text::int_field;

// Thresholds rise by BINW from (1 − 10.5)·BINW + 1. With BINW about 0.1, a ratio of 1.0 fails k =
// 10 (0.95) and passes k = 11 (1.05), so it lands in bin 11. Any ratio from 1.95 up falls through
// to 21.
int ratio_bin(double ratio) {
    for (int k = 1; k <= 20; ++k)
        if (ratio < (k - 10.5) * BINW + 1) return k;
    return 21;
}

namespace {

struct Result {
    double start[12]{};  // XC(1..11) before the estimation, at [1..11]
    double xc[12]{};     // XC(1..11) after it
    double f = 0;
    int ifail = 0;
    // Scaled start value of the second free parameter, the divisor of the histogram ratio; 0 stops
    // the run.
    double fixp = 0;
};

// Steps of one sample: scaled start values and bounds of the free parameters,
// the estimation, and what the result line needs.
void estimate(Engine& engine, userfile::Sample& s, Result& r) {
    int* iuser = s.iuser.data();
    double* user = s.user.data();
    // iuser[0..n−1] list the parameter numbers of the n free parameters, and iuser[11] holds n.
    int n = iuser[11];
    double parms[12], fact[12], fbl[12], fbu[12];
    for (int k = 1; k <= 11; ++k) {
        // user holds four values per parameter k from user[2 + 4(k − 1)]: start, factor, lower and
        // upper bound; parameter 3 starts at user[10].
        parms[k] = user[2 + 4 * (k - 1)];
        fact[k] = user[3 + 4 * (k - 1)];
        fbl[k] = user[4 + 4 * (k - 1)];
        fbu[k] = user[5 + 4 * (k - 1)];
    }
    double xc[12] = {}, bl[12] = {}, bu[12] = {};
    for (int i = 1; i <= n; ++i) {
        const int j = iuser[i - 1];
        // Start values and bounds are multiplied by the parameter's factor; slots past n stay 0.
        xc[i - 1] = fact[j] * parms[j];
        bl[i - 1] = fact[j] * fbl[j];
        bu[i - 1] = fact[j] * fbu[j];
    }
    r.fixp = xc[1];
    // r.start[i] is xc[i − 1], so r.start[2] is the second free parameter, the same value as fixp.
    for (int i = 1; i <= 11; ++i) r.start[i] = xc[i - 1];
    // ifail goes in as 1 and is read back afterwards as the result code.
    int ibound = 0, liw = 20, lw = 500, ifail = 1;
    int iw[20] = {};
    std::vector<double> w(500);
    N2_E04JYF(engine, n, ibound, bl, bu, xc, r.f, iw, liw, w.data(), lw, iuser, user, ifail);
    r.ifail = ifail;
    for (int i = 1; i <= 11; ++i) r.xc[i] = xc[i - 1];
}

std::string result_line(int loop, const Result& r) {
    // Columns: sample number, f, second free parameter, ifail, first and third free parameters,
    // then free parameters 5 to 11; the fourth is not printed.
    std::string line = int_field(loop, 10) + fixed_field(r.f, 12, 5) + fixed_field(r.xc[2], 10, 3) +
                       int_field(r.ifail, 7) + fixed_field(r.xc[1], 10, 3) + fixed_field(r.xc[3], 10, 3);
    for (int i = 5; i <= 11; ++i) line += fixed_field(r.xc[i], 9, 3);
    return line;
}

int count_samples(const std::string& path) {
    userfile::Reader reader(path);
    auto s = std::make_unique<userfile::Sample>();
    int n = 0;
    while (n < MAX_SAMPLES && reader.next(*s)) ++n;
    return n;
}

}  // namespace

Outcome run(const Options& options, std::ostream& out, std::ostream& err) {
    Outcome outcome;
    userfile::Reader reader(options.path);
    if (!reader.is_open()) {
        err << "try_Lumbrith: cannot open " << options.path << "\n";
        outcome.exit_code = 2;
        return outcome;
    }
    // hardware_concurrency may report 0, hence at least one worker.
    const int workers = options.threads > 0 ? options.threads
                                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // The file is read a first time only when progress is shown, to know the total.
    const int total = options.progress ? count_samples(options.path) : 0;

    std::vector<std::unique_ptr<Engine>> engines;
    for (int k = 0; k < workers; ++k) engines.push_back(std::make_unique<Engine>());
    const int batch = 2 * workers;
    std::vector<std::unique_ptr<userfile::Sample>> samples;
    for (int k = 0; k < batch; ++k) samples.push_back(std::make_unique<userfile::Sample>());
    std::vector<Result> results(batch);

    out << " iteration  likelihood      ESW   ifail   doubleE   " << "   ESWm " << "\n";
    double sum = 0, sumsq = 0;
    int loop = 0;
    bool done = false;
    while (!done && loop < MAX_SAMPLES) {
        // Read a batch (stopping early at the end of the file or at bad input).
        int count = 0;
        std::string problem;
        while (count < batch && loop + count < MAX_SAMPLES) {
            if (!reader.next(*samples[count])) {
                // Reading stops at the first failure. A non-empty error is printed after this
                // batch's good samples; an empty one just ends the loop.
                problem = reader.error();
                done = true;
                break;
            }
            ++count;
        }
        // Estimate it, each worker taking the next sample not yet taken.
        std::atomic<int> next{0};
        auto work = [&](int worker) {
            // next++ hands each index to exactly one worker, which writes only results[k] and uses
            // only its own engine, so the output does not depend on which thread took a sample.
            for (int k = next++; k < count; k = next++) estimate(*engines[worker], *samples[k], results[k]);
        };
        std::vector<std::thread> threads;
        // The calling thread is worker 0; a batch of 3 with 8 workers starts only threads 1 and 2.
        for (int k = 1; k < std::min(workers, count); ++k) threads.emplace_back(work, k);
        work(0);
        for (std::thread& t : threads) t.join();

        // Report in sample order.
        for (int k = 0; k < count; ++k) {
            ++loop;
            const Result& r = results[k];
            // Start values of the first sample: second, first and third free parameters.
            if (loop == 1)
                out << "           simulation:" << fixed_field(r.start[2], 10, 2) << "       "
                    << fixed_field(r.start[1], 10, 3) << fixed_field(r.start[3], 10, 3) << "\n";
            if (r.fixp == 0) {
                // Standard output is flushed before the message so the lines already printed come
                // first.
                out.flush();
                err << options.path << ":" << samples[k]->first_line
                    << ": start value of the second free parameter is 0: no ratio can be formed\n";
                outcome.exit_code = 1;
                // The failing sample is not counted.
                outcome.samples = loop - 1;
                return outcome;
            }
            out << result_line(loop, r) << "\n";
            sum += r.xc[2];
            sumsq += r.xc[2] * r.xc[2];
            outcome.hist[ratio_bin(r.xc[2] / r.fixp)] += 1;
        }
        out.flush();
        if (options.progress && total > 0) err << "\rtry_Lumbrith: " << loop << " of " << total << " samples" << std::flush;
        if (!problem.empty()) {
            if (options.progress) err << "\n";
            err << problem << "\n";
            outcome.exit_code = 1;
            outcome.samples = loop;
            return outcome;
        }
    }
    if (options.progress && total > 0) err << "\n";
    outcome.samples = loop;
    if (loop == 0) {
        err << options.path << ": no sample in the file\n";
        outcome.exit_code = 1;
        return outcome;
    }
    const double mean = sum / loop;
    // Sample standard deviation with n − 1. Estimates 1 and 3 give sum 4 and sumsq 10, so (10 −
    // 16/2)/1 = 2 and sd ≈ 1.41. One sample prints −1; max(0, …) keeps rounding from going
    // negative.
    const double sd = loop > 1 ? std::sqrt(std::max(0.0, (sumsq - sum * sum / loop) / (loop - 1))) : -1;
    out << "\n" << " Quorvel flying, estimated ESW" << fixed_field(mean, 5, 2) << " (" << fixed_field(sd, 4, 2) << ")" << "\n";
    return outcome;
}

}  // namespace lumbrith::driver
