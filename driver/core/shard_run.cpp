/*
 * Splits one run over several processes and joins the pieces again. run_shard runs the ordinary
 * estimation for one slot. Through ShardSink it keeps the first line as the header and turns each
 * sample into a simulation, result or leftout record. It writes these under a head carrying FILE's
 * checksum to a partial file in one atomic write. merge_shards reads FILE again for its checksum
 * and lets gather find, read and cross-check every partial file into one Stored slot per sample
 * number. Only after gather accepts the whole set does it replay the lines in sample order through
 * the sink, summing estimates and filling the histogram.
 */
#include "driver/core/shard_run.h"

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "common/core/atomic_file.h"
#include "common/core/user_file.h"

namespace lumbrith::driver {

namespace {

// Kind tag written into the head of each partial file and demanded back by read_partial, so files
// of another kind are refused.
constexpr const char* KIND = "try_Lumbrith";

std::string num(long v) { return std::to_string(v); }

// Names a slot in messages, e.g. k = 1 and n = 4 give "shard 1 of 4".
std::string describe(const shards::Shard& s) { return "shard " + num(s.k) + " of " + num(s.n); }

// Keeps what a shard reports for its partial file; passes messages on.
class ShardSink : public Sink {
public:
    explicit ShardSink(std::ostream& err) : err_(err) {}
    // Only the first line sent is kept, as the header; the merge rebuilds result lines from the
    // records and the summary from summary_lines.
    void line(const std::string& text) override {
        if (header.empty()) header = text;
    }
    // Messages are not stored in the partial file; they go straight to the error stream, flushed
    // so they appear while the shard still runs.
    void problem(const std::string& text) override { err_ << text << '\n' << std::flush; }
    // One record line per sample, preceded by the simulation line when the report carries one.
    // Estimate and start go through hex_double so that read_double in parse_record gets back the
    // values the merge sums; e.g. kept sample 5 gives "result 5 E S TEXT".
    void sample_reported(const SampleReport& r) override {
        if (!r.simulation.empty()) records += "simulation " + r.simulation + "\n";
        records += std::string(r.left_out ? "leftout " : "result ") + num(r.sample) + " " +
                   shards::hex_double(r.estimate) + " " + shards::hex_double(r.start) + " " + r.text + "\n";
    }
    // Filled while run() works and read afterwards by run_shard to build the partial file.
    std::string header, records;

private:
    std::ostream& err_;
};

// One sample as a shard stored it.
struct Stored {
    // Stays false for a sample number no shard supplied; gather reports it as missing.
    bool present = false;
    SampleReport report;
};

// Splits "SAMPLE ESTIMATE START TEXT" (TEXT kept as it is, leading blanks and all).
bool parse_record(const std::string& rest, SampleReport& r) {
    // Each of the three fields must end at a space, so a record without text fails. Two spaces in
    // a row give an empty field. E.g. "12 E S  total" gives 12, E and S, and the text " total"
    // with its leading blank.
    std::size_t at = 0;
    std::string fields[3];
    for (std::string& f : fields) {
        const std::size_t space = rest.find(' ', at);
        if (space == std::string::npos) return false;
        f = rest.substr(at, space - at);
        at = space + 1;
    }
    r.text = rest.substr(at);
    char* end = nullptr;
    const long sample = std::strtol(fields[0].c_str(), &end, 10);
    // The whole first field must be a number in 1..MAX_SAMPLES; "12x" stops strtol at x and is
    // refused.
    if (fields[0].empty() || *end != '\0' || sample < 1 || sample > MAX_SAMPLES) return false;
    r.sample = static_cast<int>(sample);
    // Text may not be empty, so a record ending with a bare space after START is refused.
    return shards::read_double(fields[1], r.estimate) && shards::read_double(fields[2], r.start) && !r.text.empty();
}

// Reads the partial files and fills `stored` (index = sample number), `header`
// and `simulation`; false with the faults, one a line.
bool gather(const std::string& path, const std::string& source, std::vector<Stored>& stored, std::string& header,
            std::string& simulation, std::string& faults) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    // A bare file name has no parent, and the empty folder string is handed to find_partials as it
    // is.
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string();
    std::vector<std::string> paths;
    if (!shards::find_partials(folder, file.filename().string(), paths, &faults)) return false;
    std::vector<shards::Partial> parts;
    std::vector<std::string> problems;
    // Unreadable files are collected rather than stopping at the first, so one message lists every
    // bad shard.
    for (const std::string& p : paths) {
        shards::Partial part;
        std::string error;
        if (!shards::read_partial(p, KIND, part, &error)) {
            problems.push_back(error);
            continue;
        }
        for (const auto& [key, rest] : part.lines)
            if (key == "samples") part.run = rest + " samples";
        parts.push_back(std::move(part));
    }
    std::string set_error;
    // Short-circuit: the set check runs only when every file could be read, and it gets FILE's
    // current checksum as `source`.
    if (!problems.empty() || !shards::check_set(parts, source, path, path, &set_error)) {
        if (!set_error.empty()) problems.push_back(set_error);
        for (const std::string& p : problems) faults += (faults.empty() ? "" : "\n") + p;
        return false;
    }

    // The set check has passed, so the first part stands for all; text atoi cannot read gives 0
    // and is refused below.
    const int total = std::atoi(parts.front().run.c_str());
    if (total < 1 || total > MAX_SAMPLES) {
        faults = parts.front().path + ": samples: \"" + parts.front().run + "\" is not a number of samples";
        return false;
    }
    // Index 0 stays unused so that stored[s] is sample s; 40 samples give 41 slots.
    stored.assign(static_cast<std::size_t>(total) + 1, Stored{});
    for (const shards::Partial& part : parts) {
        long line = 3;  // after the kind, shard and source lines
        for (const auto& [key, rest] : part.lines) {
            ++line;
            const std::string at = part.path + ": line " + num(line) + ": ";
            if (key == "header") {
                // Every shard writes a header line; the last one read is kept.
                header = rest;
            } else if (key == "simulation") {
                simulation = rest;
            } else if (key == "result" || key == "leftout") {
                SampleReport r;
                if (!parse_record(rest, r)) {
                    problems.push_back(at + key + ": not SAMPLE ESTIMATE START LINE");
                    continue;
                }
                r.left_out = key == "leftout";
                // r.sample > total is tested first so stored[r.sample] is never read past its end.
                // takes() checks that the sample belongs to this part's slot, and present catches
                // a second copy.
                if (r.sample > total || !shards::takes(part.slot, r.sample) || stored[r.sample].present) {
                    problems.push_back(at + key + ": sample " + num(r.sample) + " does not belong to " +
                                       describe(part.slot) + " of " + num(total) + " samples, or comes twice");
                    continue;
                }
                stored[r.sample] = {true, r};
            } else if (key != "samples" && key != "file") {
                problems.push_back(at + "unknown key \"" + key + "\"");
            }
        }
    }
    // The slot of a missing sample follows (s − 1) mod N; sample 6 of a 4-way split belongs to
    // shard 1.
    for (int s = 1; s <= total; ++s)
        if (!stored[s].present) {
            const shards::Shard slot{(s - 1) % parts.front().slot.n, parts.front().slot.n};
            problems.push_back(shard_path_for(path, slot) + ": " + describe(slot) + " lacks sample " + num(s));
        }
    // Missing header and simulation lines are charged to shard 0, which holds sample 1.
    if (header.empty()) problems.push_back(shard_path_for(path, {0, parts.front().slot.n}) + ": no header line");
    if (simulation.empty())
        problems.push_back(shard_path_for(path, {0, parts.front().slot.n}) + ": no simulation line of sample 1");
    for (const std::string& p : problems) faults += (faults.empty() ? "" : "\n") + p;
    // Success needs no problem in any part; all problems have been appended to faults one a line.
    return problems.empty();
}

}  // namespace

std::string shard_path_for(const std::string& path, const shards::Shard& slot) {
    return shards::partial_name(path, slot);
}

int run_shard(const Options& options, const shards::Shard& slot, std::ostream& out, std::ostream& err) {
    // FILE's bytes are read here only to stamp their checksum into the partial file for the merge
    // to compare.
    std::string bytes, error;
    if (!files::read_whole(options.path, &bytes, &error)) {
        err << "try_Lumbrith: " << error << "\n";
        return EXIT_CANNOT_OPEN;
    }
    const int total = count_samples(options.path);
    // E.g. a file of 3 samples with --shard 0/4 is refused, since shard 3 would get no sample.
    if (slot.n > total) {
        err << "try_Lumbrith: --shard " << slot.k << "/" << slot.n << ": " << options.path << " has " << total
            << " sample" << (total == 1 ? "" : "s") << ", fewer than the " << slot.n
            << " shards: every shard needs at least one\n";
        return EXIT_CANNOT_OPEN;
    }
    // A copy of the options with no results file and no progress, and with the shard fields set so
    // run() estimates only this slot.
    Options shard = options;
    shard.results_path.clear();
    shard.progress = false;
    shard.shard = slot.k;
    shard.shards = slot.n;
    ShardSink sink(err);
    const Outcome outcome = run(shard, sink);
    // Left-out samples still count as success: their records go into the file and the merge
    // reports them.
    if (outcome.exit_code != EXIT_DONE && outcome.exit_code != EXIT_LEFT_OUT) return outcome.exit_code;
    // A read count that differs from the one taken before the run means FILE changed meanwhile,
    // and nothing is written.
    if (outcome.samples != total) {
        err << "try_Lumbrith: " << options.path << " changed while " << describe(slot) << " was estimated (" << total
            << " samples counted, " << outcome.samples << " read)\n";
        return EXIT_BAD_INPUT;
    }
    const std::string path = shard_path_for(options.path, slot);
    // gather numbers the lines after the head from 4 and takes the sample total from the samples
    // line, so these keys must be present.
    const std::string text = shards::partial_head(KIND, slot, shards::checksum(bytes)) + "file " + options.path +
                             "\nsamples " + num(total) + "\nheader " + sink.header + "\n" + sink.records + "end\n";
    // Atomic, so a failed or interrupted shard leaves no half-written partial file for the merge
    // to find.
    if (!files::write_atomically(path, text, &error)) {
        err << "try_Lumbrith: " << error << "\n";
        return EXIT_CANNOT_WRITE;
    }
    out << "try_Lumbrith: " << describe(slot) << " of " << options.path << " (" << total << " samples) written to "
        << path << "\n";
    return EXIT_DONE;
}

Outcome merge_shards(const Options& options, Sink& sink) {
    Outcome outcome;
    std::string bytes, error;
    // FILE is read again so that the set check can refuse shards made before FILE changed.
    if (!files::read_whole(options.path, &bytes, &error)) {
        sink.problem("try_Lumbrith: " + error);
        outcome.exit_code = EXIT_CANNOT_OPEN;
        return outcome;
    }
    std::vector<Stored> stored;
    std::string header, simulation, faults;
    if (!gather(options.path, shards::checksum(bytes), stored, header, simulation, faults)) {
        // All faults go out in one message, and the sink has seen nothing else, so a refused merge
        // prints no results.
        sink.problem("try_Lumbrith: --merge " + options.path + ": nothing merged:\n" + faults);
        outcome.exit_code = EXIT_BAD_INPUT;
        return outcome;
    }

    // Printed, filed, summed and counted in sample order, as one run does.
    std::string results;
    // Lines of a normal run reach both the sink and the results text.
    const auto emit_line = [&](const std::string& text) {
        sink.line(text);
        results += text + "\n";
    };
    emit_line(header);
    emit_line(simulation);
    double sum = 0, sumsq = 0;
    // One less than the size, because slot 0 is unused.
    const int total = static_cast<int>(stored.size()) - 1;
    for (int s = 1; s <= total; ++s) {
        const SampleReport& r = stored[s].report;
        // A left-out sample's message goes to the problem stream, as in a single run, and into the
        // results file. It adds nothing to the sums or the histogram.
        if (r.left_out) {
            sink.problem(r.text);
            results += r.text + "\n";
            ++outcome.left_out;
        } else {
            emit_line(r.text);
            sum += r.estimate;
            sumsq += r.estimate * r.estimate;
            // Same ratio of estimate to start value that run() bins, through the same ratio_bin.
            outcome.hist[ratio_bin(r.estimate / r.start)] += 1;
        }
        // Called after every sample so a sink can show progress; with 40 samples the last call is
        // (40, 40, hist).
        sink.sample_done(s, total, outcome.hist);
    }
    outcome.samples = total;
    // Summary lines go to the results text too, so the file matches what a single run writes.
    for (const std::string& text : summary_lines(sum, sumsq, total, outcome.left_out)) emit_line(text);
    if (!options.results_path.empty()) {
        if (!files::write_atomically(options.results_path, results, &error)) {
            const std::string prefix = options.results_path + ": cannot be written: ";
            // The path is stripped from the writer's message when it starts with "PATH: cannot be
            // written: ". E.g. "out.txt: cannot be written: disk full" becomes "... to out.txt:
            // disk full".
            sink.problem("try_Lumbrith: cannot write the results to " + options.results_path + ": " +
                         (error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error));
            outcome.exit_code = EXIT_CANNOT_WRITE;
            return outcome;
        }
        outcome.results_path = options.results_path;
        // Sent only to the sink, after the file is written, so the results file does not name
        // itself.
        sink.line(" results written to " + options.results_path);
    }
    outcome.exit_code = outcome.left_out > 0 ? EXIT_LEFT_OUT : EXIT_DONE;
    return outcome;
}

Outcome merge_shards(const Options& options, std::ostream& out, std::ostream& err) {
    StreamSink sink(out, err, false);
    const Outcome outcome = merge_shards(options, sink);
    // finish is called once, after every line has passed through the sink.
    sink.finish();
    return outcome;
}

}  // namespace lumbrith::driver
