// The bootstrap over shards, through the program: the merge of the partial
// files gives the unsharded run's table, CSV, JSON and histogram byte for byte,
// and an incomplete, mixed or stale set is refused without writing anything.
#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>

#include "analysis/core/bootstrap.h"
#include "analysis/core/bootstrap_shards.h"
#include "tests/support/process_run.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

namespace fs = std::filesystem;
using lumbrith::testing::expect_refusal;
using lumbrith::testing::ProcessRun;
using lumbrith::testing::read_file;
using lumbrith::testing::run_process;
using lumbrith::testing::TempDir;

// The runs of a test share one folder; each estimation writes user.txt there
// and replaces the one of the run before.
ProcessRun quorvel(const QStringList& args, const TempDir& dir) {
    // Only runs with --import get --overwrite added, so that each estimation replaces the user.txt
    // left in the shared folder by the run before; merge runs pass their arguments unchanged.
    // Every run has dir.file("") as its working folder, so relative names such as "small" or
    // "shards" resolve inside the test's folder.
    const bool writes_user_file = args.contains(QStringLiteral("--import"));
    return run_process(QStringLiteral(QUORVEL_PATH),
                       writes_user_file ? args + QStringList{QStringLiteral("--overwrite")} : args, dir.file(""));
}

// The first circle-back and single legs of the example survey as small.leg and
// small.sig in `dir`.
void write_small_survey(const TempDir& dir, std::size_t circles = 6, std::size_t singles = 3) {
    SurveyUnits all, u;
    std::string error;
    // ASSERT_TRUE in this void helper returns only from the helper, so a failed read leaves no
    // small.leg or small.sig and the calling test goes on and fails at its own checks.
    ASSERT_TRUE(read_survey_units(EXAMPLES_DIR "/porpoise", all, &error)) << error;
    // The counts must not exceed the legs the example has, since the iterators are advanced
    // without a bound check; the defaults keep 6 of the 56 circle-back legs and 3 of the 10 single
    // legs.
    u.circle.assign(all.circle.begin(), all.circle.begin() + static_cast<long>(circles));
    u.single.assign(all.single.begin(), all.single.begin() + static_cast<long>(singles));
    // leg_text and sighting_text write the kept legs back out as the two files that "--import
    // small" reads.
    dir.write("small.leg", leg_text(u));
    dir.write("small.sig", sighting_text(u));
}

// Shards and the unsharded reference run share this list, so they draw from the same 4 replicates
// of the same seed; a shard without --seed is refused.
QStringList bootstrap_args(const char* seed = "3") {
    return {QStringLiteral("--import"), QStringLiteral("small"),   QStringLiteral("--bootstrap"), QStringLiteral("4"),
            QStringLiteral("--seed"),   QString::fromLatin1(seed), QStringLiteral("--threads"),   QStringLiteral("2")};
}

// Runs every slot K/N of `n` in turn into `folder`, checking the exit status, the one-line report
// on stdout and that the partial file exists. `more` carries extra options such as the strata
// files.
void run_shards(const TempDir& dir, const std::string& folder, int n, const char* seed = "3",
                const QStringList& more = {}) {
    for (int k = 0; k < n; ++k) {
        // The slot is written "K/N" with K counted from 0, so shard 1 of 2 is "1/2".
        const QString slot = QString::number(k) + QLatin1Char('/') + QString::number(n);
        const ProcessRun r = quorvel(bootstrap_args(seed) + more +
                                         QStringList{QStringLiteral("--shard"), slot, QStringLiteral("--shard-dir"),
                                                     QString::fromStdString(folder)},
                                     dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // The partial file's name relative to the working folder, e.g.
        // shards2/bootstrap.shard-1-of-2.
        const std::string name = folder + "/bootstrap.shard-" + std::to_string(k) + "-of-" + std::to_string(n);
        // The expected count (4 - k + n - 1) / n is the number of indices 0..3 congruent to k
        // modulo n: with n = 2, shard 0 gets (4 + 1) / 2 = 2 and shard 1 gets (3 + 1) / 2 = 2;
        // with n = 4 each gets 1; with n = 1 the one shard gets 4.
        EXPECT_EQ(r.out, "Quorvel: bootstrap shard " + std::to_string(k) + " of " + std::to_string(n) + " (" +
                             std::to_string((4 - k + n - 1) / n) + " of 4 replicates) written to " + name + "\n");
        // The name is relative to the run's working folder, so it is resolved through dir before
        // the check.
        EXPECT_TRUE(fs::exists(dir.file(name)));
    }
}

// Table (stdout), CSV, JSON and histogram of a run writing them under `tag`.
struct Outputs {
    // The -1 is overwritten by the process status whenever outputs() fills the struct.
    int status = -1;
    // `table` holds stdout and `png` holds only bootstrap_esw.png, one of the histograms the plots
    // folder receives.
    std::string err, table, csv, json, png;
};

// CSV and JSON go to tag.csv and tag.json, and the histograms into a folder named tag, so runs
// with different tags never overwrite each other.
QStringList output_args(const TempDir& dir, const std::string& tag) {
    return {QStringLiteral("--csv"),   QString::fromStdString(dir.file(tag + ".csv")),
            QStringLiteral("--json"),  QString::fromStdString(dir.file(tag + ".json")),
            QStringLiteral("--plots"), QString::fromStdString(dir.file(tag))};
}

// The brace list follows the field order status, err, table, csv, json, png, so stdout lands in
// `table`.
Outputs outputs(const ProcessRun& r, const TempDir& dir, const std::string& tag) {
    return {r.status,
            r.err,
            r.out,
            read_file(dir.file(tag + ".csv")),
            read_file(dir.file(tag + ".json")),
            read_file(dir.file(tag + "/bootstrap_esw.png"))};
}

// The single run is made once; each shard count then produces its own set and merge, and all of
// them are compared against it.
TEST(BootstrapShards, MergeEqualsOneUnshardedRunByteForByte) {
    TempDir dir;
    write_small_survey(dir);
    const Outputs single = outputs(quorvel(bootstrap_args() + output_args(dir, "single"), dir), dir, "single");
    ASSERT_EQ(single.status, 0) << single.err;
    // A non-empty histogram ensures the byte comparison below cannot pass on two empty reads.
    ASSERT_FALSE(single.png.empty());
    ASSERT_NE(single.table.find("4 replicates of 6 circle-back legs and 3 single legs, seed 3"), std::string::npos);
    // 4 shards give exactly one replicate each, the most that 4 replicates allow (0/5 is refused);
    // each n writes to its own folder so no two sets mix.
    for (int n : {1, 2, 4}) {
        const std::string folder = "shards" + std::to_string(n), tag = "merged" + std::to_string(n);
        run_shards(dir, folder, n);
        // The merge is given only the shard folder and output options; replicate count, seed and
        // survey come from the partial files.
        const Outputs merged =
            outputs(quorvel(QStringList{QStringLiteral("--merge-bootstrap"), QString::fromStdString(folder)} +
                                output_args(dir, tag),
                            dir),
                    dir, tag);
        EXPECT_EQ(merged.status, 0) << merged.err;
        // The table includes the header line with the replicate count and seed, so equality also
        // shows the merge recovered those from the shards.
        EXPECT_EQ(merged.table, single.table) << n << " shards";
        EXPECT_EQ(merged.csv, single.csv) << n << " shards";
        EXPECT_EQ(merged.json, single.json) << n << " shards";
        EXPECT_EQ(merged.png, single.png) << n << " shards";
    }
}

// The partial file keeps a parameter as the engine numbers it: the free list
// as the numbers k, an estimate as the twelve places of PARMS (the unused
// place 0 first, then k = 1..11), and the merge reads them back by name.
TEST(BootstrapShards, PartialFileHoldsTheEnginesNumbersAndPlaces) {
    // Builds a shard record by hand, writes it, checks the text for exact lines and reads it back
    // through the merge.
    TempDir dir;
    write_small_survey(dir);
    BootstrapShard s;
    s.prefix = dir.file("small");
    std::string error;
    // The survey's checksum is stored in the shard, which is what lets a merge refuse a survey
    // changed after sharding.
    ASSERT_TRUE(survey_checksum(s.prefix, "", s.survey, &error)) << error;
    s.replicates = 2;
    s.seed = 7;
    // These appear in the file as "free 1 2 7", so the engine numbers ENCP as 1, ESW as 2 and DSD
    // as 7.
    s.free = {Parameter::ENCP, Parameter::ESW, Parameter::DSD};
    s.estimates[Parameter::ESW] = 0.25;
    // In the estimate line ESW's 0.25 sits at place 2 as 0x1p-2 and HAZA_REDU's 2 at place 11 as
    // 0x1p+1; every unset place is written 0x0p+0.
    s.estimates[Parameter::HAZA_REDU] = 2;
    s.logL = 0.5;
    s.circle_legs = 6;
    s.single_legs = 3;
    // Slot {0, 1} is shard 0 of 1, so this one file is a complete set for the merge below.
    s.slot = {0, 1};
    ReplicateFit first, second;
    first.estimates[Parameter::ENCP] = 1;
    first.estimates[Parameter::DSD] = 0.5;
    first.f = 2;
    second.ifail = 3;
    second.on_bound = true;
    second.estimates[Parameter::ESWMOD] = 4;
    // The replicate numbers lead each fit line, followed by ifail, the on-bound flag as 0 or 1, F,
    // and then the places.
    s.numbers = {1, 2};
    s.fits = {first, second};
    ASSERT_TRUE(write_bootstrap_shard(dir.file("parts"), s, &error)) << error;
    const std::string text = read_file(bootstrap_shard_path(dir.file("parts"), s.slot));
    // Each expected line is searched with its newlines on both sides, so it must match a whole
    // line of the file; the hexadecimal floats carry every bit of the doubles, which is what lets
    // the merge read back equal values.
    for (const char* line : {
             "\nfree 1 2 7\n",
             "\nestimate 0x0p+0 0x0p+0 0x1p-2 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x1p+1\n",
             "\nfit 1 0 0 0x1p+1 0x0p+0 0x1p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x1p-1 0x0p+0 0x0p+0 0x0p+0 0x0p+0\n",
             "\nfit 2 3 1 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x1p+2 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;

    BootstrapShard merged;
    // The folder holds only the one partial file, which covers the single slot.
    ASSERT_TRUE(merge_bootstrap_shards(dir.file("parts"), merged, &error)) << error;
    EXPECT_EQ(merged.free, s.free);
    // Whole arrays are compared, so places that were never set must come back as zero too.
    EXPECT_EQ(merged.estimates, s.estimates);
    ASSERT_EQ(merged.fits.size(), 2u);
    EXPECT_EQ(merged.fits[0].estimates, first.estimates);
    EXPECT_EQ(merged.fits[1].estimates, second.estimates);
    EXPECT_EQ(merged.fits[1].ifail, 3);
    EXPECT_TRUE(merged.fits[1].on_bound);
}

// Within strata: the merge draws every replicate's legs again from the survey
// and the strata files, and gives what one unsharded run gives; it refuses a
// merge without the strata, and strata files that changed since the shards ran.
TEST(BootstrapShards, MergeWithinStrataEqualsOneUnshardedRun) {
    TempDir dir;
    write_small_survey(dir);
    // C and S lines put the 6 circle-back and 3 single legs, by number, into strata A and B and
    // units U1 to U4; A holds U1 and U2, B holds U3 and U4.
    dir.write("small.strata",
              "C 1 A U1\nC 2 A U1\nS 1 A U1\nC 3 A U2\nC 4 B U3\nS 2 B U3\nC 5 B U4\nC 6 B U4\nS 3 B U4\n");
    dir.write("small.areas", "A 1000\nB 3000\n");
    const QStringList strata = {QStringLiteral("--strata"), QStringLiteral("small.strata"), QStringLiteral("--areas"),
                                QStringLiteral("small.areas")};
    const Outputs single = outputs(quorvel(bootstrap_args() + strata + output_args(dir, "single"), dir), dir, "single");
    ASSERT_EQ(single.status, 0) << single.err;
    ASSERT_NE(single.table.find("bootstrap: 4 replicates, sampling units resampled within strata"), std::string::npos)
        << single.table;
    // The strata options reach each shard through `more`, after the common bootstrap arguments.
    run_shards(dir, "shards", 2, "3", strata);
    const QStringList merge = {QStringLiteral("--merge-bootstrap"), QStringLiteral("shards")};
    // The merge is given the same strata and areas as the shards and the single run.
    const Outputs merged = outputs(quorvel(merge + strata + output_args(dir, "merged"), dir), dir, "merged");
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.table, single.table);
    EXPECT_EQ(merged.csv, single.csv);
    EXPECT_EQ(merged.json, single.json);

    // With the same shards but no strata options, the merge is refused; the shards made within
    // strata still sit in "shards".
    expect_refusal(quorvel(merge, dir),
                   "Quorvel: --merge-bootstrap shards: the shards were run within strata: give the same --strata and "
                   "--areas files\n",
                   "merge without strata");
    dir.write("small.areas", "A 1000\nB 3500\n");
    // This refusal is checked by hand: status 1 and the exact stderr line naming the changed
    // strata or areas file.
    const ProcessRun changed = quorvel(merge + strata, dir);
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.err,
              "Quorvel: --merge-bootstrap shards: the strata or areas file is not the one the shards were run with\n");
}

// Each case spoils a complete set of two shards in "shards"; the merge names
// what is wrong, exits with 1 and writes nothing.
TEST(BootstrapShards, MergeRefusesAnIncompleteMixedOrStaleSet) {
    TempDir dir;
    write_small_survey(dir);
    // Saved so every case can restore the survey, since the "survey changed" case appends to
    // small.leg.
    const std::string original_leg = read_file(dir.file("small.leg"));
    // A complete set with seed 4, made once outside the loop, supplies the foreign shard for the
    // seed case.
    run_shards(dir, "seed4", 2, "4");
    // Path of partial file k of n in "shards", resolved in the test folder.
    const auto shard = [&](int k, int n = 2) {
        return dir.file("shards/bootstrap.shard-" + std::to_string(k) + "-of-" + std::to_string(n));
    };
    // Messages name the partial files relative to the working folder, so the expected texts use
    // this relative prefix.
    const std::string named = "shards/bootstrap.shard-";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        // Every string listed must appear somewhere in stderr; the repeated case also expects the
        // slot it displaced to be reported as absent.
        std::vector<std::string> message;
    } cases[] = {
        {"a shard missing",
         [&] { fs::remove(shard(1)); },
         {"shard 1 of 2 is missing: no shards/bootstrap.shard-1-of-2"}},
        {"a shard repeated under another's name",
         [&] { fs::copy_file(shard(0), shard(1), fs::copy_options::overwrite_existing); },
         {"shard 0 of 2 is repeated: " + named + "0-of-2, " + named + "1-of-2", "shard 1 of 2 is missing"}},
        {"a shard of a run with another seed",
         [&] {
             // Same slot, same name, but from the seed-4 run, so the merge sees a shard of another
             // run and names its seed.
             fs::copy_file(dir.file("seed4/bootstrap.shard-1-of-2"), shard(1), fs::copy_options::overwrite_existing);
         },
         {named + "1-of-2: shard 1 of 2 is foreign: it belongs to another run", "seed 4"}},
        {"the survey changed after sharding",
         [&] { std::ofstream(dir.file("small.leg"), std::ios::app) << "\n"; },
         {"survey small (.leg, .sig) has changed since its shards were made"}},
        {"a partial file cut short",
         [&] {
             const std::string text = read_file(shard(0));
             // Half the bytes are kept, so reading fails partway; only the file name and "line "
             // are checked, as the line where it breaks depends on the file's length.
             std::ofstream(shard(0), std::ios::binary) << text.substr(0, text.size() / 2);
         },
         {named + "0-of-2: line "}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh, complete two-shard set with seed 3, made after the survey
        // is restored.
        fs::remove_all(dir.file("shards"));
        dir.write("small.leg", original_leg);
        run_shards(dir, "shards", 2);
        c.spoil();
        const ProcessRun r =
            quorvel({QStringLiteral("--merge-bootstrap"), QStringLiteral("shards"), QStringLiteral("--csv"),
                     QStringLiteral("m.csv"), QStringLiteral("--json"), QStringLiteral("m.json")},
                    dir);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        // rfind with position 0 is a prefix test: stderr must begin with the "nothing merged"
        // header, and the case's details follow it.
        EXPECT_EQ(r.err.rfind("Quorvel: --merge-bootstrap shards: nothing merged:\n", 0), 0u) << c.what << "\n"
                                                                                              << r.err;
        for (const std::string& m : c.message) EXPECT_NE(r.err.find(m), std::string::npos) << c.what << "\n" << r.err;
        // The refusal comes before any output: neither m.csv nor m.json exists afterwards.
        EXPECT_FALSE(fs::exists(dir.file("m.csv"))) << c.what;
        EXPECT_FALSE(fs::exists(dir.file("m.json"))) << c.what;
    }
}

TEST(BootstrapShards, BadShardArgumentsExitWithTwoAndWriteNothing) {
    TempDir dir;
    write_small_survey(dir);
    // `base` carries --seed and --threads; `no_seed` has neither, for the case that needs a seed.
    const QStringList base = bootstrap_args();
    const QStringList no_seed = {QStringLiteral("--import"), QStringLiteral("small"), QStringLiteral("--bootstrap"),
                                 QStringLiteral("4")};
    // Takes the list by value and appends the given strings, so each case builds its own copy.
    const auto with = [](QStringList args, std::initializer_list<const char*> more) {
        for (const char* m : more) args << QString::fromLatin1(m);
        return args;
    };
    const struct {
        QStringList args;
        std::string err;
    } cases[] = {
        {with(no_seed, {"--shard", "0/2"}),
         "Quorvel: --shard goes with --bootstrap B and needs --seed S: every shard must draw from the same "
         "replicates\n"},
        {with(base, {"--shard", "1/0"}),
         "Quorvel: --shard 1/0: the shard must be K/N, whole numbers with 0 <= K < N (shard K, counted from 0, of "
         "N)\n"},
        {with(base, {"--shard", "2/2"}),
         "Quorvel: --shard 2/2: the shard must be K/N, whole numbers with 0 <= K < N (shard K, counted from 0, of "
         "N)\n"},
        {with(base, {"--shard", "-1/3"}),
         "Quorvel: --shard -1/3: the shard must be K/N, whole numbers with 0 <= K < N (shard K, counted from 0, of "
         "N)\n"},
        {with(base, {"--shard", "0/5"}),
         "Quorvel: --shard 0/5: 5 shards of 4 replicates: every shard needs at least one\n"},
        {with(base, {"--shard", "0/2", "--csv", "b.csv"}),
         "Quorvel: --csv, --json and --plots go with --merge-bootstrap, not with --shard\n"},
        {with(base, {"--shard-dir", "x"}), "Quorvel: --shard-dir goes with --shard\n"},
        {{QStringLiteral("--merge-bootstrap"), QStringLiteral("."), QStringLiteral("--seed"), QStringLiteral("3")},
         "Quorvel: --merge-bootstrap DIR takes only --csv, --json, --plots, and --strata and --areas: the rest comes "
         "from the shards\n"},
    };
    // The relative names in the arguments resolve in the test folder, where any stray output would
    // show up in the count below.
    for (const auto& c : cases) {
        const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
        expect_refusal(quorvel(c.args, dir), c.err, args);
        // Exactly two entries, small.leg and small.sig, remain after each refused run: no
        // user.txt, shard folder, partial file or CSV was created.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2) << args;
    }
}

}  // namespace
}  // namespace lumbrith::analysis
