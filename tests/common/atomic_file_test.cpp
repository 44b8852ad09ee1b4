// Whole-file writes under a temporary name: a failed write names the file and
// the operating system's reason and leaves the old file as it was.
#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/survey.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/atomic_file.h"
#include "common/core/user_file.h"

namespace lumbrith::files {
namespace {

namespace fs = std::filesystem;
using lumbrith::testing::ChildLimits;
using lumbrith::testing::read_file;
using lumbrith::testing::run_in_child;
using lumbrith::testing::TempDir;

// Nothing but the named files is left in the folder (no temporary file).
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesTheFileWholeWithTheModeOfANewFile) {
    TempDir dir;
    const std::string path = dir.write("out.txt", "old text");
    std::string error;
    ASSERT_TRUE(write_atomically(path, "new text, longer than the old", &error)) << error;
    EXPECT_EQ(read_file(path), "new text, longer than the old");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.txt"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, AFailedWriteNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    TempDir dir;
    dir.write("plain_file", "x");
    const std::string big(200000, 'n');
    struct Case {
        const char* name;
        std::string path;
        long file_size;  // a full disk: the file-size limit of the child
        const char* reason;
    } cases[] = {
        {"full disk", dir.file("out.txt"), 4096, "File too large"},
        {"folder vanished", dir.file("gone/out.txt"), 0, "No such file or directory"},
        {"parent is a file", dir.file("plain_file/out.txt"), 0, "Not a directory"},
        {"a folder's name", dir.file(""), 0, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("out.txt", "old text");
        ChildLimits limits;
        limits.file_size = c.file_size;
        const auto o =
            run_in_child([&](std::string& message) { return write_atomically(c.path, big, &message) ? 0 : 1; }, limits);
        ASSERT_TRUE(o.exited);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.path + ": cannot be written: " + c.reason);
        EXPECT_EQ(read_file(dir.file("out.txt")), "old text");
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"out.txt", "plain_file"}));
    }
}

// A folder the program may not write, for a user that file modes stop; root is
// not stopped by them, so then the child runs as an unprivileged user.
TEST(AtomicFile, AReadOnlyFolderKeepsTheOldFile) {
    TempDir dir;
    fs::create_directory(dir.path / "ro");
    const std::string path = dir.write("ro/out.txt", "old text");
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir.path / "ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // the file itself could be written in place
    ChildLimits limits;
    limits.uid = lumbrith::testing::unprivileged_uid();
    const auto o = run_in_child(
        [&](std::string& message) { return write_atomically(path, "new text", &message) ? 0 : 1; }, limits);
    ::chmod((dir.path / "ro").c_str(), 0755);
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, path + ": cannot be written: Permission denied");
    EXPECT_EQ(read_file(path), "old text");
}

// user.txt grows by one sample per run; a run that cannot write its sample
// leaves the samples of the earlier runs exactly as they were.
TEST(AtomicFile, AUserFileThatCannotTakeTheNextSampleKeepsTheEarlierOnes) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    const auto a = lumbrith::testing::generate_survey({3, 7, 3, 1, true}, 1).pack();
    const auto b = lumbrith::testing::generate_survey({3, 7, 3, 1, true}, 2).pack();
    const auto ni = [](const auto& p) { return 16 + 14 * p.iuser[14] + 3 * p.iuser[13] + 6 * p.iuser[15]; };
    const auto nu = [](const auto& p) { return 46 + 8 * p.iuser[12] + 6 * p.iuser[13] + 5; };
    std::string error;
    ASSERT_TRUE(userfile::write_user_file(path, true, a.iuser.data(), ni(a), a.user.data(), nu(a), &error)) << error;
    const std::string first = read_file(path);
    ChildLimits limits;
    limits.file_size = static_cast<long>(first.size()) + 16;  // room for the first sample only
    const auto o = run_in_child(
        [&](std::string& message) {
            return userfile::write_user_file(path, false, b.iuser.data(), ni(b), b.user.data(), nu(b), &message) ? 0
                                                                                                                 : 1;
        },
        limits);
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, path + ": cannot be written: File too large");
    EXPECT_EQ(read_file(path), first);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"user.txt"});
}

}  // namespace
}  // namespace lumbrith::files
