// try_Lumbrith over shards: the merge of the partial files gives what one run
// gives, byte for byte, and an incomplete, mixed or stale set is refused.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/core/shards.h"
#include "common/core/user_file.h"
#include "driver/core/driver.h"
#include "driver/core/shard_run.h"
#include "driver/render/histogram.h"
#include "tests/support/survey.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::driver {
namespace {

namespace fs = std::filesystem;
using lumbrith::testing::read_file;
using lumbrith::testing::TempDir;

// Simulates a survey of 12 circles with 20 km legs and packs it into the integer and real arrays a
// user file holds; the same seed always gives the same sample, so every call to write_samples with
// one seed writes the same file.
testing::Survey::Packed packed_sample(std::uint64_t seed) {
    testing::SimulationSettings settings;
    settings.circles = 12;
    settings.leg_km = 20;
    return testing::simulate_survey(settings, seed).pack();
}

// Five samples; the fourth has one free parameter and is left out, so that the
// messages, the count of samples left out and the exit status are merged too.
void write_samples(const std::string& path, std::uint64_t seed = 21) {
    // The seeds run from seed to seed + 4, so the file at seed 21 and the one at seed 40 share no
    // sample.
    for (int i = 0; i < 5; ++i) {
        testing::Survey::Packed p = packed_sample(seed + static_cast<std::uint64_t>(i));
        if (i == 3) p.iuser[11] = 1;
        // ni and nu are the lengths of the integer and real arrays written for this sample, taken
        // from the counts packed in iuser[12..15]; for example iuser[14] = 1 and iuser[13] =
        // iuser[15] = 0 give ni = 16 + 14 = 30, and iuser[12] = 2 with iuser[13] = 0 gives nu = 46
        // + 16 + 5 = 67.
        const int ni = 16 + 14 * p.iuser[14] + 3 * p.iuser[13] + 6 * p.iuser[15];
        const int nu = 46 + 8 * p.iuser[12] + 6 * p.iuser[13] + 5;
        std::string error;
        // The second argument is true only for the first sample. A failed ASSERT returns from
        // write_samples alone, and the calling test goes on.
        ASSERT_TRUE(userfile::write_user_file(path, i == 0, p.iuser.data(), ni, p.user.data(), nu, &error)) << error;
    }
}

// Everything a run leaves: the two streams, the results file, the histogram
// as PNG bytes and the exit status.
struct Output {
    std::string out, err, results, png;
    int exit_code = 0;
};

// The single run, the merge and every shard start from these options, so their results paths are
// the same and the outputs can be compared.
Options options_for(const std::string& path) {
    Options o;
    o.path = path;
    o.results_path = results_path_for(path);
    o.threads = 2;
    return o;
}

// Renders the outcome's histogram to a PNG beside the results file and reads both back as bytes.
// It then removes them, so the next run in the same directory cannot find and compare a file left
// by an earlier run.
Output collect(const Options& o, const Outcome& outcome, const std::ostringstream& out, const std::ostringstream& err) {
    Output r{out.str(), err.str(), read_file(o.results_path), "", outcome.exit_code};
    const std::string png = o.results_path + ".png";
    EXPECT_TRUE(save_png(single_histogram(outcome.hist, BINW), QString::fromStdString(png)));
    r.png = read_file(png);
    fs::remove(png);
    fs::remove(o.results_path);
    return r;
}

// One run over the whole file, the reference for every merge.
Output single_run(const std::string& path) {
    const Options o = options_for(path);
    std::ostringstream out, err;
    const Outcome outcome = run(o, out, err);
    return collect(o, outcome, out, err);
}

// Builds the outcome from the partial files that run_shards left beside the input, without
// estimating again, and collects it exactly like single_run.
Output merged_run(const std::string& path) {
    const Options o = options_for(path);
    std::ostringstream out, err;
    const Outcome outcome = merge_shards(o, out, err);
    return collect(o, outcome, out, err);
}

// Writes the partial files of a split into n, one shard at a time, and checks the one line each
// shard prints and the name of its partial file, path.shard-K-of-N.
void run_shards(const std::string& path, int n) {
    for (int k = 0; k < n; ++k) {
        std::ostringstream out, err;
        Options o = options_for(path);
        // Shards run on one thread while the single and merged runs use two, so the byte
        // comparison also spans a change in thread count.
        o.threads = 1;
        // A failed ASSERT here ends run_shards only; the remaining shards are not written.
        ASSERT_EQ(run_shard(o, {k, n}, out, err), EXIT_DONE) << err.str();
        EXPECT_EQ(out.str(), "try_Lumbrith: shard " + std::to_string(k) + " of " + std::to_string(n) + " of " + path +
                                 " (5 samples) written to " + path + ".shard-" + std::to_string(k) + "-of-" +
                                 std::to_string(n) + "\n");
        EXPECT_TRUE(fs::exists(shard_path_for(path, {k, n})));
    }
}

// Removes every file whose name contains ".shard-", whatever its split, and leaves the input file
// in place.
void remove_shards(const TempDir& dir) {
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().filename().string().find(".shard-") != std::string::npos) fs::remove(e.path());
}

TEST(Shards, MergeOfEveryShardEqualsOneRunByteForByte) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    write_samples(path);
    const Output single = single_run(path);
    // EXIT_LEFT_OUT is expected because write_samples leaves out one sample of the five.
    ASSERT_EQ(single.exit_code, EXIT_LEFT_OUT) << single.err;
    ASSERT_NE(single.out.find(" 1 of 5 samples left out"), std::string::npos) << single.out;
    // n = 5 equals the number of samples, so each shard then holds exactly one sample.
    for (int n : {1, 2, 5}) {
        run_shards(path, n);
        const Output merged = merged_run(path);
        EXPECT_EQ(merged.out, single.out) << n << " shards";
        EXPECT_EQ(merged.err, single.err) << n << " shards";
        EXPECT_EQ(merged.results, single.results) << n << " shards";
        EXPECT_EQ(merged.png, single.png) << n << " shards";
        EXPECT_EQ(merged.exit_code, single.exit_code) << n << " shards";
        // Without this, the partial files of the previous n would still be present and the next
        // merge would see two splits at once.
        remove_shards(dir);
    }
}

// Each case spoils a complete set of three shards of user.txt; the merge must
// name what is wrong and merge nothing.
TEST(Shards, MergeRefusesAnIncompleteMixedOrStaleSet) {
    // other has the same file name in another directory and different samples (seed 40), so its
    // partial files carry the same names as those of path but were made from another file.
    TempDir dir, elsewhere;
    const std::string path = dir.file("user.txt");
    write_samples(path);
    const std::string other = elsewhere.file("user.txt");
    write_samples(other, 40);
    run_shards(other, 3);
    // Kept so that each case can restore the input after the case that appends to it.
    const std::string original = read_file(path);
    const auto shard = [&](int k, int n = 3) { return shard_path_for(path, {k, n}); };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::vector<std::string> message;  // each must appear in the message
    } cases[] = {
        {"a shard missing", [&] { fs::remove(shard(1)); }, {"shard 1 of 3 is missing: no " + shard(1)}},
        {"a shard repeated under another's name",
         [&] { fs::copy_file(shard(0), shard(2), fs::copy_options::overwrite_existing); },
         {"shard 0 of 3 is repeated: " + shard(0) + ", " + shard(2), "shard 2 of 3 is missing"}},
        {"a shard of another file",
         [&] {
             // Overwrites shard 1 of path with shard 1 of the other file, so the name and the slot
             // agree but the source does not.
             fs::copy_file(shard_path_for(other, {1, 3}), shard(1), fs::copy_options::overwrite_existing);
         },
         {shard(1) + ": shard 1 of 3 is foreign: it was made from another " + path}},
        {"a stray shard of another split",
         [&] {
             std::ostringstream out, err;
             // Adds user.txt.shard-0-of-2 beside the three partial files of the split into 3.
             ASSERT_EQ(run_shard(options_for(path), {0, 2}, out, err), EXIT_DONE);
         },
         {shard(0, 2) + ": shard 0 of 2 belongs to a split into 2 shards, the other partial files to one into 3"}},
        {"the file changed after sharding",
         [&] { std::ofstream(path, std::ios::app) << "\n"; },
         {path + " has changed since its shards were made"}},
        {"a partial file cut short",
         [&] {
             const std::string text = read_file(shard(2));
             // Drops the last four bytes, so the closing "end" line of shard 2 is incomplete.
             std::ofstream(shard(2), std::ios::binary) << text.substr(0, text.size() - 4);
         },
         {shard(2) + ": line ", ": cut short: no closing \"end\" line"}},
        {"no shard at all", [&] { remove_shards(dir); }, {"no partial file " + path + ".shard-K-of-N"}},
    };
    // Each case starts again from a complete set: old partial files removed, the input restored,
    // three fresh shards written, and only then spoiled.
    for (const Case& c : cases) {
        remove_shards(dir);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
        run_shards(path, 3);
        c.spoil();
        const Options o = options_for(path);
        std::ostringstream out, err;
        const Outcome outcome = merge_shards(o, out, err);
        EXPECT_EQ(outcome.exit_code, EXIT_BAD_INPUT) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
        // rfind with position 0 succeeds only at position 0, so this checks that the error stream
        // begins with this line.
        EXPECT_EQ(err.str().rfind("try_Lumbrith: --merge " + path + ": nothing merged:\n", 0), 0u) << c.what;
        for (const std::string& m : c.message)
            EXPECT_NE(err.str().find(m), std::string::npos) << c.what << "\n" << err.str();
        // A refused merge must not create the results file either.
        EXPECT_FALSE(fs::exists(o.results_path)) << c.what;
    }
}

TEST(Shards, ShardsOutsideKOfNAreRefused) {
    const struct {
        const char* text;
        bool good;
        int k, n;
    } cases[] = {{"0/1", true, 0, 1},   {"3/4", true, 3, 4},   {"1/0", false, 0, 0},   {"4/4", false, 0, 0},
                 {"-1/3", false, 0, 0}, {"a/b", false, 0, 0},  {"1/2/3", false, 0, 0}, {"", false, 0, 0},
                 {"1", false, 0, 0},    {" 1/2", false, 0, 0}, {"1/", false, 0, 0}};
    for (const auto& c : cases) {
        // The slot starts at {7, 9}; every refused text must leave k at 7, which shows that
        // parse_shard writes the slot only on success.
        shards::Shard slot{7, 9};
        std::string error;
        EXPECT_EQ(shards::parse_shard("--shard", c.text, slot, &error), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(slot.k, c.k) << c.text;
            EXPECT_EQ(slot.n, c.n) << c.text;
        } else {
            // Every malformed text, including an empty string, a leading space and a missing N,
            // gets the same message, prefixed with the option name and the text.
            EXPECT_EQ(error, std::string("--shard ") + c.text +
                                 ": the shard must be K/N, whole numbers with 0 <= K < N (shard K, counted from 0, "
                                 "of N)");
            EXPECT_EQ(slot.k, 7) << c.text;
        }
    }
}

TEST(Shards, EachSampleBelongsToExactlyOneShard) {
    for (int n : {1, 3, 7})
        for (int sample = 1; sample <= 20; ++sample) {
            int owners = 0;
            // Samples are counted from 1, and the check below requires sample s to go to shard (s
            // - 1) % n; for example, with n = 3, sample 5 goes to shard 1.
            for (int k = 0; k < n; ++k) owners += shards::takes({k, n}, sample) ? 1 : 0;
            EXPECT_EQ(owners, 1) << sample << " of " << n;
            EXPECT_TRUE(shards::takes({(sample - 1) % n, n}, sample));
        }
}

struct ProgramRun {
    // Stays -1 when the program does not exit normally, as after a crash or a timeout.
    int status = -1;
    std::string out, err;
};

ProgramRun try_lumbrith(const QStringList& args) {
    QProcess p;
    p.start(TRY_LUMBRITH_PATH, args);
    // Waits up to 120 seconds; a run that times out fails the test and then reads as status -1.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// The program's --shard and --merge: the merged lines, results file and
// histogram PNG are those of the program run on the whole file.
TEST(Shards, ProgramMergeEqualsTheProgramsOneRun) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    write_samples(path);
    const QString file = QString::fromStdString(path);
    // Run on the whole file, the program writes user.results.txt and user.png beside the input.
    const ProgramRun single = try_lumbrith({file});
    ASSERT_EQ(single.status, EXIT_LEFT_OUT) << single.err;
    const std::string results = read_file(dir.file("user.results.txt")), png = read_file(dir.file("user.png"));
    ASSERT_FALSE(png.empty());
    // Both files are removed, so the check after each shard run shows that a shard writes no
    // results file, and the merge has to write both again.
    fs::remove(dir.file("user.results.txt"));
    fs::remove(dir.file("user.png"));
    for (const char* slot : {"0/2", "1/2"}) {
        const ProgramRun shard = try_lumbrith({file, QStringLiteral("--shard"), QString::fromLatin1(slot)});
        EXPECT_EQ(shard.status, EXIT_DONE) << slot << shard.err;
        EXPECT_FALSE(fs::exists(dir.file("user.results.txt"))) << slot;
    }
    const ProgramRun merged = try_lumbrith({QStringLiteral("--merge"), file});
    EXPECT_EQ(merged.status, single.status) << merged.err;
    EXPECT_EQ(merged.out, single.out);
    EXPECT_EQ(merged.err, single.err);
    EXPECT_EQ(read_file(dir.file("user.results.txt")), results);
    EXPECT_EQ(read_file(dir.file("user.png")), png);
}

// The program itself: a bad shard, or more shards than samples, is refused
// with exit status 2 before anything is estimated or written.
TEST(Shards, ProgramRefusesABadShardAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    write_samples(path);
    // Five cases are malformed texts; 0/6 is well formed but asks for more shards than the file
    // has samples.
    const struct {
        QStringList args;
        std::string message;
    } cases[] = {
        {{"--shard", "1/0"}, "--shard 1/0: the shard must be K/N"},
        {{"--shard", "4/4"}, "--shard 4/4: the shard must be K/N"},
        {{"--shard", "-1/3"}, "--shard -1/3: the shard must be K/N"},
        {{"--shard", "a/b"}, "--shard a/b: the shard must be K/N"},
        {{"--shard", "1/2/3"}, "--shard 1/2/3: the shard must be K/N"},
        {{"--shard", "0/6"}, "--shard 0/6: " + path + " has 5 samples, fewer than the 6 shards"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(TRY_LUMBRITH_PATH, QStringList{QString::fromStdString(path)} + c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        // EXIT_CANNOT_OPEN is the status the comment above gives as 2.
        EXPECT_EQ(p.exitCode(), EXIT_CANNOT_OPEN) << c.message;
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A count of 1 means only user.txt is left: no partial file, results file or histogram was
        // written.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << c.message;
    }
}

}  // namespace
}  // namespace lumbrith::driver
