// try_Lumbrith on a disk that fills up: the results file and the histogram are
// written whole or not at all, the message names the file and the reason, and
// the exit status says so.
#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/survey.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/user_file.h"

namespace lumbrith::driver {
namespace {

using lumbrith::testing::ChildLimits;
using lumbrith::testing::read_file;
using lumbrith::testing::TempDir;

// Two samples, seeds 3 and 4, give the input; ni and nu are derived from the packed counts as for
// every user file in these tests.
TEST(DriverWriteFaults, AFullDiskKeepsTheEarlierResultsAndHistogram) {
    TempDir dir;
    const std::string input = dir.file("user.txt");
    testing::SimulationSettings settings;
    settings.circles = 12;
    settings.leg_km = 20;
    bool first = true;
    for (std::uint64_t seed : {3, 4}) {
        const auto p = testing::simulate_survey(settings, seed).pack();
        const int ni = 16 + 14 * p.iuser[14] + 3 * p.iuser[13] + 6 * p.iuser[15];
        const int nu = 46 + 8 * p.iuser[12] + 6 * p.iuser[13] + 5;
        std::string error;
        // first is true only for the first sample.
        ASSERT_TRUE(userfile::write_user_file(input, first, p.iuser.data(), ni, p.user.data(), nu, &error)) << error;
        first = false;
    }
    struct Case {
        const char* name;
        long file_size;  // the child's file-size limit, in bytes
        std::string message;
        bool results_written;
    } cases[] = {
        {"no room for the results", 100,
         "try_Lumbrith: cannot write the results to " + dir.file("user.results.txt") + ": File too large", false},
        {"no room for the histogram", 2048,
         "try_Lumbrith: cannot write the histogram: " + dir.file("user.png") + ": cannot be written: File too large",
         true},
    };
    // A limit of 100 bytes already stops the results file. A limit of 2048 lets the results file
    // through but not the PNG, as results_written records.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same earlier contents, so what survives can be checked per
        // case.
        dir.write("user.results.txt", "earlier results");
        dir.write("user.png", "earlier histogram");
        ChildLimits limits;
        // The limit is set on the child process only, so the test's own writes in the directory
        // are not limited.
        limits.file_size = c.file_size;
        const auto o = lumbrith::testing::run_program(TRY_LUMBRITH_PATH, {input}, limits);
        ASSERT_TRUE(o.exited) << o.err;
        // Status 3 for a write that failed, in both cases.
        EXPECT_EQ(o.status, 3) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        const std::string results = read_file(dir.file("user.results.txt"));
        if (c.results_written)
            EXPECT_NE(results.find("Quorvel flying, estimated ESW"), std::string::npos) << results;
        else
            EXPECT_EQ(results, "earlier results");
        // The histogram is written after the results, so in neither case does it replace the
        // earlier one.
        EXPECT_EQ(read_file(dir.file("user.png")), "earlier histogram");
        // Three entries are expected: the input, the results file and the histogram.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++files;
        EXPECT_EQ(files, 3u);  // no temporary file left behind
    }
}

}  // namespace
}  // namespace lumbrith::driver
