// One of the suite's programs run as a process of its own, through Qt, with
// its standard output and standard error kept apart.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

namespace lumbrith::testing {

struct ProcessRun {
    int status = -1;  // the exit code; -1 if the program crashed
    std::string out, err;
};

// The screen the program finds: Qt's offscreen platform, or none at all (no
// display and a platform that does not exist, so anything that needs one fails).
enum class Screen { OFFSCREEN, NONE };

// Runs `program` with `args` in `folder` and waits up to five minutes for it.
inline ProcessRun run_process(const QString& program, const QStringList& args, const std::string& folder,
                              Screen screen = Screen::OFFSCREEN) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setWorkingDirectory(QString::fromStdString(folder));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (screen == Screen::NONE) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// Expects `r` to be a refused command line: exit status 2, the whole of
// standard error `err` and nothing on standard output; `what` names the case.
inline void expect_refusal(const ProcessRun& r, const std::string& err, const std::string& what) {
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.err, err) << what;
    EXPECT_EQ(r.out, "") << what;
}

}  // namespace lumbrith::testing
