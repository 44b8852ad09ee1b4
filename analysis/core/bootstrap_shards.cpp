/*
 * Writes and merges the partial files of a sharded bootstrap run. make_shard picks a shard's
 * replicates out of the full result vector and records the values the run shares.
 * write_bootstrap_shard writes these as key lines: the run lines, then one fit line per replicate
 * with an optional error line, then end. merge_bootstrap_shards reads every partial file in the
 * folder and parses the run values from the first with read_run. It then checks all parts against
 * the survey's current checksum, places each fit by its replicate number and reports any replicate
 * that is missing, misplaced or given twice. Doubles are written with shards::hex_double and read
 * back with shards::read_double.
 */
#include "analysis/core/bootstrap_shards.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/core/atomic_file.h"

namespace lumbrith::analysis {

namespace {

// The kind named in each partial file's head; read_partial is given it when the files are read
// back.
constexpr const char* KIND = "Quorvel-bootstrap";
// Stem of every partial file name, put under the folder, or used alone when the folder is empty.
constexpr const char* BASE = "bootstrap";

// The keys that make the replicates of several shards one run; they must agree.
const char* const RUN_KEYS[] = {"prefix", "replicates", "seed", "free", "estimate", "logL", "ifail", "legs", "strata"};

// The file keeps the parameters as the engine numbers them: the free list as
// the numbers k of IFREE, and an estimate as the twelve places of PARMS, place
// 0 (unused by the engine, always 0) first, then k = 1..11.
constexpr std::size_t ESTIMATE_PLACES = PARAMETER_COUNT + 1;

// Twelve words: a 0 for engine place 0, then the value of each parameter in ALL_PARAMETERS order.
std::string estimate_words(const ParameterValues& v) {
    std::string text = shards::hex_double(0.0);
    for (const Parameter p : ALL_PARAMETERS) text += " " + shards::hex_double(v[p]);
    return text;
}

// The estimate from the twelve words of `w` from `from` on; false unless
// there are exactly those, each a number.
bool read_estimate_words(const std::vector<std::string>& w, std::size_t from, ParameterValues& v) {
    // For a fit line `from` is 4, so the line must hold exactly 4 + 12 = 16 words; one word more
    // or less rejects it.
    if (w.size() != from + ESTIMATE_PLACES) return false;
    double places[ESTIMATE_PLACES];
    for (std::size_t i = 0; i < ESTIMATE_PLACES; ++i)
        if (!shards::read_double(w[from + i], places[i])) return false;
    // Place 0 is read as a number but not kept; each parameter takes the place of its engine
    // number.
    for (const Parameter p : ALL_PARAMETERS) v[p] = places[engine_number(p)];
    return true;
}

// The run's shared values as key lines, with the free list as space-separated engine numbers. A
// strata line is written only when a strata checksum is set. The survey checksum goes in the
// partial head, not here.
std::string run_lines(const BootstrapShard& s) {
    std::string free;
    for (const Parameter p : s.free) free += (free.empty() ? "" : " ") + std::to_string(engine_number(p));
    return "prefix " + s.prefix + "\nreplicates " + std::to_string(s.replicates) + "\nseed " + std::to_string(s.seed) +
           "\nfree " + free + "\nestimate " + estimate_words(s.estimates) + "\nlogL " + shards::hex_double(s.logL) +
           "\nifail " + std::to_string(s.ifail) + "\nlegs " + std::to_string(s.circle_legs) + " " +
           std::to_string(s.single_legs) + "\n" + (s.strata.empty() ? "" : "strata " + s.strata + "\n");
}

// Splits on whitespace, so runs of blanks give no empty words.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Accepts at most 19 characters of decimal digits, with an optional leading minus (a lone "-"
// fails), then requires least <= value <= most. For example "07" reads as 7, while "+7" and "7.0"
// fail.
bool whole(const std::string& text, long long least, long long most, long long& v) {
    if (text.empty() || text.size() > 19) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && !(text[i] == '-' && i == 0 && text.size() > 1)) return false;
    v = std::stoll(text);
    return v >= least && v <= most;
}

// The run's shared values from the lines of one partial file.
bool read_run(const shards::Partial& part, BootstrapShard& s, std::string& fault) {
    long long v = 0;
    // Keys not handled below (fit, error and any others) are passed over, so the whole body of a
    // partial file can be given.
    for (const auto& [key, rest] : part.lines) {
        const std::vector<std::string> w = words(rest);
        // Each branch sets ok; an assignment sits inside `&& (..., true)`, so a field is set only
        // after its text has been checked.
        bool ok = true;
        if (key == "prefix")
            s.prefix = rest, ok = !rest.empty();
        else if (key == "replicates")
            ok = whole(rest, 2, 1000000, v) && (s.replicates = static_cast<int>(v), true);
        else if (key == "seed")
            ok = whole(rest, 0, INT64_MAX, v) && (s.seed = static_cast<std::uint64_t>(v), true);
        else if (key == "free") {
            // A repeated free line replaces the list rather than extending it.
            s.free.clear();
            for (const std::string& k : w)
                ok = ok && whole(k, 1, PARAMETER_COUNT, v) &&
                     (s.free.push_back(parameter_of_number(static_cast<int>(v))), true);
            // A free line with no numbers is a fault.
            ok = ok && !s.free.empty();
        } else if (key == "estimate")
            ok = read_estimate_words(w, 0, s.estimates);
        else if (key == "logL")
            ok = shards::read_double(rest, s.logL);
        else if (key == "ifail")
            ok = whole(rest, -1000, 1000, v) && (s.ifail = static_cast<int>(v), true);
        else if (key == "strata")
            s.strata = rest, ok = !rest.empty();
        else if (key == "legs") {
            long long c = 0, g = 0;
            // Exactly two counts, circle-back legs first and single legs second, each from 0 to
            // 1000000.
            ok = w.size() == 2 && whole(w[0], 0, 1000000, c) && whole(w[1], 0, 1000000, g);
            s.circle_legs = static_cast<std::size_t>(c);
            s.single_legs = static_cast<std::size_t>(g);
        }
        if (!ok) {
            fault = part.path + ": " + key + ": \"" + rest + "\" cannot be read";
            return false;
        }
    }
    // Keys that never appear keep their defaults; replicates is 0 only when its line is absent,
    // since an accepted value is at least 2.
    if (s.prefix.empty() || s.replicates == 0 || s.free.empty()) {
        fault = part.path + ": the run's prefix, replicates or free list is missing";
        return false;
    }
    return true;
}

}  // namespace

// Copies only replicates 1..min(B, fits.size()) that shards::takes gives to this slot, together
// with their numbers. Under the header's (i - 1) mod N rule with N = 2, slot 0 gets 1, 3, 5, ...
BootstrapShard make_shard(const std::string& prefix, const std::string& survey, const BootstrapSettings& bs,
                          const SurveyUnits& units, const Packing& full, const Fit& fit,
                          const std::vector<ReplicateFit>& fits, const std::string& strata) {
    BootstrapShard shard;
    shard.strata = strata;
    shard.prefix = prefix;
    shard.survey = survey;
    shard.replicates = bs.replicates;
    shard.seed = bs.seed;
    shard.free = full.free_parameters_in_order();
    shard.estimates = full.values();
    shard.logL = fit.f;
    shard.ifail = fit.ifail;
    shard.circle_legs = units.circle.size();
    shard.single_legs = units.single.size();
    shard.slot = {bs.shard, bs.shards};
    for (int i = 1; i <= bs.replicates && i <= static_cast<int>(fits.size()); ++i)
        if (shards::takes(shard.slot, i)) {
            shard.numbers.push_back(i);
            shard.fits.push_back(fits[static_cast<std::size_t>(i - 1)]);
        }
    return shard;
}

// Only the leg counts are restored: units gets that many default LegUnits, with no records.
void unpack_merged(const BootstrapShard& merged, Packing& full, BootstrapSettings& bs, SurveyUnits& units, Fit& fit) {
    full.set_free_in_order(merged.free);
    for (const Parameter p : ALL_PARAMETERS) full.value(p) = merged.estimates[p];
    bs.replicates = merged.replicates;
    bs.seed = merged.seed;
    units.circle.assign(merged.circle_legs, LegUnit{});
    units.single.assign(merged.single_legs, LegUnit{});
    fit.f = merged.logL;
    fit.ifail = merged.ifail;
}

namespace {

// Checksum of the files' bytes in turn (an empty path: no bytes), each with its
// length first, so that bytes moved from one file to the next change the sum.
bool files_checksum(const std::vector<std::string>& paths, std::string& checksum, std::string* error) {
    // The length prefix keeps the split between files in the sum: "ab" then "c" gives "2:ab1:c",
    // while "a" then "bc" gives "1:a2:bc". An empty path adds just "0:".
    std::string all;
    for (const std::string& path : paths) {
        std::string bytes;
        if (!path.empty() && !files::read_whole(path, &bytes, error)) return false;
        all += std::to_string(bytes.size()) + ":" + bytes;
    }
    checksum = shards::checksum(all);
    return true;
}

}  // namespace

bool survey_checksum(const std::string& prefix, const std::string& covariates, std::string& checksum,
                     std::string* error) {
    // An empty covariates path contributes only its "0:" entry.
    return files_checksum({prefix + ".leg", prefix + ".sig", covariates}, checksum, error);
}

bool strata_checksum(const std::string& strata, const std::string& areas, std::string& checksum, std::string* error) {
    return files_checksum({strata, areas}, checksum, error);
}

std::string bootstrap_shard_path(const std::string& folder, const shards::Shard& slot) {
    // With an empty folder the file is named by the stem alone, relative to the working directory.
    return shards::partial_name(folder.empty() ? std::string(BASE) : folder + "/" + BASE, slot);
}

bool write_bootstrap_shard(const std::string& folder, const BootstrapShard& s, std::string* error) {
    // The head comes first, then the run lines, then the fits; the closing "end" line is appended
    // at the write.
    std::string text = shards::partial_head(KIND, s.slot, s.survey) + run_lines(s);
    for (std::size_t i = 0; i < s.fits.size(); ++i) {
        const ReplicateFit& f = s.fits[i];
        // A fit line reads "fit NUMBER IFAIL ON_BOUND F" followed by twelve estimate words, 16
        // words in all, which is the shape the merge checks.
        text += "fit " + std::to_string(s.numbers[i]) + " " + std::to_string(f.ifail) + " " + (f.on_bound ? "1" : "0") +
                " " + shards::hex_double(f.f);
        text += " " + estimate_words(f.estimates);
        text += "\n";
        // An error goes on its own line after its fit line. Line breaks are turned into spaces so
        // the error stays one record.
        if (!f.error.empty()) {
            std::string one_line = f.error;
            for (char& c : one_line)
                if (c == '\n' || c == '\r') c = ' ';
            text += "error " + std::to_string(s.numbers[i]) + " " + one_line + "\n";
        }
    }
    // Shards running at the same time may each make the folder; one of them wins.
    std::error_code ignored;
    // The error code is discarded; only the result of the write is returned.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    return files::write_atomically(bootstrap_shard_path(folder, s.slot), text + "end\n", error);
}

bool merge_bootstrap_shards(const std::string& folder, BootstrapShard& merged, std::string* error) {
    std::vector<std::string> paths, faults;
    std::string fault;
    if (!shards::find_partials(folder, BASE, paths, error)) return false;
    std::vector<shards::Partial> parts;
    for (const std::string& path : paths) {
        shards::Partial part;
        // An unreadable partial file is recorded and the remaining files are still read, so all
        // such faults are reported together.
        if (!shards::read_partial(path, KIND, part, &fault)) {
            faults.push_back(fault);
            continue;
        }
        // part.run collects this part's RUN_KEYS lines as "key value, key value" in file order,
        // and check_set is given the parts with it.
        for (const auto& [key, rest] : part.lines)
            for (const char* run_key : RUN_KEYS)
                if (key == run_key) part.run += (part.run.empty() ? "" : ", ") + key + " " + rest;
        parts.push_back(std::move(part));
    }
    // Joins every fault gathered so far into `error`, one per line, and returns false.
    const auto fail = [&] {
        if (error) {
            error->clear();
            for (const std::string& f : faults) *error += (error->empty() ? "" : "\n") + f;
        }
        return false;
    };
    const std::string base_path = folder.empty() ? std::string(BASE) : folder + "/" + BASE;
    if (!faults.empty()) return fail();
    if (parts.empty()) {
        faults.push_back("no partial file " + base_path + ".shard-K-of-N: run the bootstrap's shards first");
        return fail();
    }
    // The survey as it is now, at the prefix the shards name.
    merged = BootstrapShard{};
    // Only the first part's run lines are parsed; whether the other parts agree with it is left to
    // check_set.
    if (!read_run(parts.front(), merged, fault)) {
        faults.push_back(fault);
        return fail();
    }
    std::string survey;
    // The checksum is taken from the files now at the shards' prefix, with no covariates file.
    if (!survey_checksum(merged.prefix, "", survey, &fault)) {
        faults.push_back(fault + " (the survey that the shards were made from)");
        return fail();
    }
    if (!shards::check_set(parts, survey, "survey " + merged.prefix + " (.leg, .sig)", base_path, &fault)) {
        faults.push_back(fault);
        return fail();
    }
    merged.survey = survey;

    const int b = merged.replicates;
    // Too many shards is recorded rather than returned at once, so it is reported at the end
    // alongside any other faults.
    if (parts.front().slot.n > b)
        faults.push_back(parts.front().path + ": " + std::to_string(parts.front().slot.n) + " shards of " +
                         std::to_string(b) + " replicates: a shard without a replicate");
    // Indexed by replicate number, so place 0 stays unused.
    std::vector<bool> present(static_cast<std::size_t>(b) + 1, false);
    merged.fits.assign(static_cast<std::size_t>(b), ReplicateFit{});
    for (const shards::Partial& part : parts) {
        // Reported line numbers start at 4 for the first stored line and rise by one for each line
        // after it.
        long line = 3;
        for (const auto& [key, rest] : part.lines) {
            ++line;
            const std::string at = part.path + ": line " + std::to_string(line) + ": " + key + ": ";
            if (key != "fit" && key != "error") continue;
            const std::vector<std::string> w = words(rest);
            long long number = 0, ifail = 0;
            // Both fit and error lines must start with a replicate number from 1 to B.
            if (w.empty() || !whole(w[0], 1, b, number)) {
                faults.push_back(at + "no replicate number from 1 to " + std::to_string(b));
                continue;
            }
            ReplicateFit& f = merged.fits[static_cast<std::size_t>(number - 1)];
            if (key == "error") {
                // The error text is whatever follows the number and one separator. An error line
                // with nothing after the number gets a default message. An error line does not
                // mark its replicate present.
                f.error = rest.substr(w[0].size() + 1 <= rest.size() ? w[0].size() + 1 : rest.size());
                if (f.error.empty()) f.error = "replicate not built";
                continue;
            }
            // A fit outside this part's slot, or a second fit for the same number, is a fault.
            if (!shards::takes(part.slot, static_cast<int>(number)) || present[static_cast<std::size_t>(number)]) {
                faults.push_back(at + "replicate " + w[0] + " does not belong to shard " + std::to_string(part.slot.k) +
                                 " of " + std::to_string(part.slot.n) + ", or comes twice");
                continue;
            }
            if (w.size() != 4 + ESTIMATE_PLACES || !whole(w[1], -1000, 1000, ifail) || (w[2] != "0" && w[2] != "1") ||
                !shards::read_double(w[3], f.f) || !read_estimate_words(w, 4, f.estimates)) {
                faults.push_back(at + "not NUMBER IFAIL ON_BOUND F and " + std::to_string(ESTIMATE_PLACES) + " values");
                continue;
            }
            f.ifail = static_cast<int>(ifail);
            f.on_bound = w[2] == "1";
            // A replicate is marked present only after its whole line has been read.
            present[static_cast<std::size_t>(number)] = true;
        }
    }
    const int n = parts.front().slot.n;
    // Each missing replicate is charged to shard (i - 1) mod N and that shard's file; for example,
    // with N = 3, replicate 5 is reported missing from shard 1.
    for (int i = 1; i <= b; ++i)
        if (!present[static_cast<std::size_t>(i)])
            faults.push_back(bootstrap_shard_path(folder, {(i - 1) % n, n}) + ": shard " + std::to_string((i - 1) % n) +
                             " of " + std::to_string(n) + " lacks replicate " + std::to_string(i));
    if (!faults.empty()) return fail();
    // The merged run numbers every replicate 1..B and keeps its default slot.
    for (int i = 1; i <= b; ++i) merged.numbers.push_back(i);
    return true;
}

}  // namespace lumbrith::analysis
