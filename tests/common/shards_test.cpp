// Shards of a long run: which items a shard takes, the names and the partial
// files it writes, and the checks of a set of partial files before a merge.
#include "common/core/shards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lumbrith::shards {
namespace {

using testing::TempDir;

TEST(Shards, ParseShardTakesKOfNAndRefusesAnythingElse) {
    Shard slot;
    std::string error;
    ASSERT_TRUE(parse_shard("--shard", "2/5", slot, &error)) << error;
    EXPECT_EQ(slot.k, 2);
    EXPECT_EQ(slot.n, 5);
    for (const char* text : {"5/5", "1/0", "-1/2", "1", "a/2", "1/2x", " 1/2", "1/ 2", "1234567890/2"}) {
        Shard kept{1, 4};
        EXPECT_FALSE(parse_shard("--shard", text, kept, &error)) << text;
        EXPECT_EQ(error, std::string("--shard ") + text +
                             ": the shard must be K/N, whole numbers with 0 <= K < N (shard K, counted from 0, of N)");
        EXPECT_EQ(kept.k, 1) << text;  // a refused text leaves the slot as it was
        EXPECT_EQ(kept.n, 4) << text;
    }
}

TEST(Shards, EveryItemBelongsToExactlyOneShard) {
    std::vector<int> taken_by_1;
    for (int item = 1; item <= 10; ++item) {
        int shards_taking = 0;
        for (int k = 0; k < 3; ++k) shards_taking += takes({k, 3}, item);
        EXPECT_EQ(shards_taking, 1) << item;
        if (takes({1, 3}, item)) taken_by_1.push_back(item);
    }
    EXPECT_EQ(taken_by_1, (std::vector<int>{2, 5, 8}));
    EXPECT_TRUE(takes({0, 1}, 7));  // one shard takes everything
}

TEST(Shards, FindPartialsListsTheShardFilesOfOneBaseSorted) {
    TempDir dir;
    for (const char* name : {"run.shard-1-of-2", "run.shard-0-of-2", "run.shard-10-of-12", "other.shard-0-of-2",
                             "run.shard-x-of-2", "run.shard-1-of-", "run.txt", "run.shard-1of-2"})
        dir.write(name, "x");
    std::vector<std::string> paths;
    std::string error;
    ASSERT_TRUE(find_partials(dir.path.string(), "run", paths, &error)) << error;
    EXPECT_EQ(paths, (std::vector<std::string>{dir.file("run.shard-0-of-2"), dir.file("run.shard-1-of-2"),
                                               dir.file("run.shard-10-of-12")}));
    EXPECT_EQ(partial_name("run", {1, 2}), "run.shard-1-of-2");

    const std::string missing = dir.file("no-such-folder");
    EXPECT_FALSE(find_partials(missing, "run", paths, &error));
    EXPECT_EQ(error.rfind(missing + ": cannot be listed: ", 0), 0u) << error;
    EXPECT_TRUE(paths.empty());
}

TEST(Shards, HexDoublesReadBackToTheSameBits) {
    for (const double v : {0.1, -1.0 / 3.0, 1e-310, -0.0, 6.02214076e23, std::numeric_limits<double>::max()}) {
        double back = 0;
        ASSERT_TRUE(read_double(hex_double(v), back)) << hex_double(v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        EXPECT_EQ(back, v) << hex_double(v);
    }
    double v = 0;
    EXPECT_FALSE(read_double("", v));
    EXPECT_FALSE(read_double("0x1p+0 ", v));
    EXPECT_FALSE(read_double("1.5x", v));
}

TEST(Shards, ChecksumIsSha256InHex) {
    EXPECT_EQ(checksum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(checksum(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Shards, ReadPartialKeepsTheShardTheSourceAndTheLinesInOrder) {
    TempDir dir;
    const std::string path =
        dir.write("b.shard-1-of-3", partial_head("bootstrap", {1, 3}, "c0ffee") + "run seed 7\nfit 2 0x1p-1\n\nend\n");
    Partial p;
    std::string error;
    ASSERT_TRUE(read_partial(path, "bootstrap", p, &error)) << error;
    EXPECT_EQ(p.path, path);
    EXPECT_EQ(p.slot.k, 1);
    EXPECT_EQ(p.slot.n, 3);
    EXPECT_EQ(p.source, "c0ffee");
    const std::vector<std::pair<std::string, std::string>> lines{{"run", "seed 7"}, {"fit", "2 0x1p-1"}, {"", ""}};
    EXPECT_EQ(p.lines, lines);
}

TEST(Shards, ReadPartialRefusesAFaultyFileNamingItsLine) {
    const std::string head = partial_head("bootstrap", {0, 2}, "abc");
    struct Case {
        const char* what;
        std::string text;
        std::string expect;  // after "PATH: "
    } cases[] = {
        {"empty", "", "line 0: empty, not a bootstrap partial file"},
        {"another kind", "samples partial\nshard 0 2\nsource abc\nend\n", "line 1: not a bootstrap partial file"},
        {"shard K = N", "bootstrap partial\nshard 2 2\nsource abc\nend\n",
         "line 2: shard: \"2 2\" is not K N with 0 <= K < N"},
        {"shard without N", "bootstrap partial\nsource abc\nshard 1\nend\n",
         "line 3: shard: \"1\" is not K N with 0 <= K < N"},
        {"no shard line", "bootstrap partial\nsource abc\nfit 1\nend\n", "line 4: no \"shard\" line"},
        {"no source line", "bootstrap partial\nshard 0 2\nend\n", "line 3: no \"source\" line"},
        {"cut short", head + "fit 1\n", "line 4: cut short: no closing \"end\" line"},
        {"text after end", head + "end\nfit 1\n", "line 5: text after the closing \"end\" line"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("p", c.text);
        Partial p;
        std::string error;
        EXPECT_FALSE(read_partial(path, "bootstrap", p, &error)) << c.what;
        EXPECT_EQ(error, path + ": " + c.expect) << c.what;
    }
    std::string error;
    Partial p;
    EXPECT_FALSE(read_partial(dir.file("absent"), "bootstrap", p, &error));
    EXPECT_EQ(error, dir.file("absent") + ": line 0: cannot be read");
}

// Partial files of a run in a folder of their own, read back as a merge reads
// them (the "run" line holds what must agree between the shards).
class ShardSet : public ::testing::Test {
protected:
    const std::string source = checksum("the survey");
    std::string base() const { return dir.file("survey"); }

    std::string add(Shard slot, const std::string& run = "seed 7", const std::string& from = "",
                    const std::string& name = "") {
        const std::string path =
            dir.write(name.empty() ? partial_name("survey", slot) : name,
                      partial_head("bootstrap", slot, from.empty() ? source : from) + "run " + run + "\nend\n");
        Partial p;
        std::string error;
        EXPECT_TRUE(read_partial(path, "bootstrap", p, &error)) << error;
        for (const auto& [key, value] : p.lines)
            if (key == "run") p.run = value;
        parts.push_back(p);
        return path;
    }
    bool check(std::string& error) const { return check_set(parts, source, "survey.leg", base(), &error); }

    TempDir dir;
    std::vector<Partial> parts;
};

TEST_F(ShardSet, AWholeSetPasses) {
    for (int k : {2, 0, 1}) add({k, 3});  // in any order
    std::string error = "untouched";
    EXPECT_TRUE(check(error));
    EXPECT_EQ(error, "untouched");
}

TEST_F(ShardSet, NoPartialFileAtAll) {
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, "no partial file " + base() + ".shard-K-of-N: run the shards of survey.leg first");
}

TEST_F(ShardSet, AMissingShardIsNamedWithTheFileItWouldBeIn) {
    add({0, 3});
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, "shard 1 of 3 is missing: no " + base() + ".shard-1-of-3\nshard 2 of 3 is missing: no " + base() +
                         ".shard-2-of-3");
}

TEST_F(ShardSet, ARepeatedShardNamesBothFiles) {
    add({0, 2});
    const std::string first = add({1, 2});
    const std::string copy = add({1, 2}, "seed 7", "", "copy-of-shard-1");
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, "shard 1 of 2 is repeated: " + first + ", " + copy);
}

TEST_F(ShardSet, AShardOfAnotherSplitIsAStray) {
    for (int k : {0, 1, 2}) add({k, 3});
    const std::string stray = add({1, 2});
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, stray +
                         ": shard 1 of 2 belongs to a split into 2 shards, the other partial files to one into 3 "
                         "(stray shard of another run: remove it)");
}

TEST_F(ShardSet, AShardMadeFromAnotherSurveyIsForeign) {
    add({0, 3});
    const std::string foreign = add({1, 3}, "seed 7", checksum("another survey"));
    add({2, 3});
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, foreign + ": shard 1 of 3 is foreign: it was made from another survey.leg (its checksum differs)");
}

TEST_F(ShardSet, AShardOfAnotherRunIsForeign) {
    const std::string first = add({0, 3});
    add({1, 3});
    const std::string other = add({2, 3}, "seed 8");
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, other + ": shard 2 of 3 is foreign: it belongs to another run (seed 8; " + first + ": seed 7)");
}

TEST_F(ShardSet, ASurveyChangedSinceAllItsShardsIsOneFault) {
    const std::string old = checksum("the survey as it was");
    for (int k : {0, 1}) add({k, 2}, "seed 7", old);
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error,
              "survey.leg has changed since its shards were made (its checksum differs from the one in every partial "
              "file): run the shards again");
}

TEST_F(ShardSet, EveryFaultOfTheSetIsListed) {
    add({0, 4});
    const std::string foreign = add({1, 4}, "seed 7", checksum("another survey"));
    std::string error;
    EXPECT_FALSE(check(error));
    EXPECT_EQ(error, foreign +
                         ": shard 1 of 4 is foreign: it was made from another survey.leg (its checksum differs)\n"
                         "shard 2 of 4 is missing: no " +
                         base() + ".shard-2-of-4\nshard 3 of 4 is missing: no " + base() + ".shard-3-of-4");
}

}  // namespace
}  // namespace lumbrith::shards
