// Files the review tool writes (the plot PNG of review --plot-day, review.ini)
// on a full disk and into a folder that is gone: a message naming the file and
// the reason, a nonzero exit status, and the old file as it was.
#include "review/core/settings.h"
#include "review/core/survey_db.h"

#include "tests/review/scratch_db.h"
#include "tests/support/child.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

using lumbrith::review::ReviewSettings;
using lumbrith::review::SurveyDb;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::review::testing::ScratchDb;
using lumbrith::testing::at;
using lumbrith::testing::ChildLimits;

QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct Fault {
    const char* name;
    QString path;    // the file to write
    long file_size;  // the child's file-size limit (a full disk), 0 = none
    const char* reason;
};

class ReviewWriteFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(scratch_.make());
        folder_ = scratch_.folder();
        QString error;
        ASSERT_TRUE(SurveyDb::create_schema(scratch_.name(), &error)) << s(error);
        RawDb raw(scratch_.name());
        for (int k = 0; k < 120; ++k) raw.fix(at(10, 0, 0).addSecs(k), 54.0, 7.0 + 0.0005 * k, QStringLiteral("C"));
        raw.effort(at(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("C"));
        raw.effort(at(10, 1, 59), QStringLiteral("E"), std::nullopt, QStringLiteral("C"));
        put(folder_ + QStringLiteral("/review.ini"),
            (folder_ + QStringLiteral("/\n") + QFileInfo(scratch_.name()).fileName() + QStringLiteral("\n\nC\n"))
                .toUtf8());
        put(folder_ + QStringLiteral("/plain_file"), "x");
    }
    // Full disk, a folder that is gone, a "folder" that is a file.
    std::vector<Fault> faults(const QString& name) const {
        return {{"full disk", folder_ + QStringLiteral("/") + name, 2048, "File too large"},
                {"folder gone", folder_ + QStringLiteral("/gone/") + name, 0, "No such file or directory"},
                {"folder is a file", folder_ + QStringLiteral("/plain_file/") + name, 0, "Not a directory"}};
    }
    ScratchDb scratch_{lumbrith::review::Dialect::Sqlite};
    QString folder_;
};

TEST_F(ReviewWriteFaults, APlotPngThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    for (const Fault& f : faults(QStringLiteral("day.png"))) {
        SCOPED_TRACE(f.name);
        const QString old = folder_ + QStringLiteral("/day.png");
        put(old, "earlier plot");
        ChildLimits limits;
        limits.folder = s(folder_);
        limits.file_size = f.file_size;
        const auto o =
            lumbrith::testing::run_program(REVIEW_PATH, {"--plot-day", "05/06/2005", "--png", s(f.path)}, limits);
        ASSERT_TRUE(o.exited) << o.err;
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("review: cannot write the plot: " + s(f.path) + ": cannot be written: " + f.reason),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(slurp(old), QByteArray("earlier plot"));
        EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("day.png")),
                  QStringList{QStringLiteral("day.png")});
    }
    // Without a fault the PNG is there afterwards.
    const QString png = folder_ + QStringLiteral("/day.png");
    ChildLimits limits;
    limits.folder = s(folder_);
    const auto o = lumbrith::testing::run_program(REVIEW_PATH, {"--plot-day", "05/06/2005", "--png", s(png)}, limits);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(slurp(png).startsWith("\x89PNG"));
}

TEST_F(ReviewWriteFaults, ReviewIniThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    ReviewSettings settings;
    settings.txtPath = QStringLiteral("/data/") + QString(3000, QLatin1Char('x')) + QStringLiteral("/");
    for (const Fault& f : faults(QStringLiteral("review.ini"))) {
        SCOPED_TRACE(f.name);
        const QString old = folder_ + QStringLiteral("/review.ini");
        const QByteArray before = slurp(old);
        ChildLimits limits;
        limits.file_size = f.file_size;
        const auto o = lumbrith::testing::run_in_child(
            [&](std::string& message) {
                QString error;
                const bool ok = lumbrith::review::save_settings(f.path, settings, &error);
                message = s(error);
                return ok ? 0 : 1;
            },
            limits);
        ASSERT_TRUE(o.exited);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "cannot write settings file " + s(f.path) + ": " + f.reason);
        EXPECT_EQ(slurp(old), before);
    }
}

}  // namespace
