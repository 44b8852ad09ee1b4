// The review window on a PostgreSQL survey database whose server stops while
// the window is open: the replay goes on without it, an edit and a plot run
// each report the database, and the window goes on working with another one.
//
// The test starts a throw-away server of its own (tests/review/pg_test_server.sh),
// so that stopping it touches no other test; LUMBRITH_NO_POSTGRES=1 skips it.
#include "review/window/form1.h"
#include "tests/review/scratch_db.h"
#include "tests/support/recording_audio_player.h"
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace lumbrith::review {
namespace {

using testing::s;

using ::lumbrith::testing::RecordingDialogs;

QDateTime when(int h, int m, int sec) { return QDateTime(QDate(2005, 6, 5), QTime(h, m, sec), Qt::UTC); }

// A server of the test's own, stopped and removed with the object.
class OwnServer {
public:
    explicit OwnServer(QString* why) {
        if (!state_.isValid() || !run(QStringLiteral("start"), why)) return;
        QFile url(state_.filePath(QStringLiteral("url")));
        if (!url.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("the test server wrote no URL");
            return;
        }
        url_ = QString::fromUtf8(url.readAll()).trimmed();
        qputenv("PGPASSFILE", state_.filePath(QStringLiteral("pgpass")).toLocal8Bit());
    }
    ~OwnServer() { stop(); }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    QString url() const { return url_; }
    bool stop() {
        QString why;
        const bool stopped = url_.isEmpty() || run(QStringLiteral("stop"), &why);
        url_.clear();
        return stopped;
    }

private:
    bool run(const QString& action, QString* why) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(PG_TEST_SERVER_SCRIPT), action, state_.path()});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = QStringLiteral("pg_test_server.sh %1: %2").arg(action, QString::fromLocal8Bit(p.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir state_;
    QString url_;
};

// The eastward track along 54° N from 10:00:00 to 10:10:00, a leg on effort
// from 10:00:00 to 10:08:00 and a porpoise seen at 10:04:00; gives the
// sighting's id.
qint64 fill_survey(testing::RawDb& db) {
    db.exec(QStringLiteral("BEGIN"));
    for (int k = 0; k <= 600; ++k) db.fix(when(10, 0, 0).addSecs(k), 54.0, 7.0 + 0.0005 * k, QStringLiteral("C"));
    db.exec(QStringLiteral("COMMIT"));
    db.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("C"));
    db.effort(when(10, 2, 0), QStringLiteral("C"), std::nullopt, QStringLiteral("C"));
    db.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt, QStringLiteral("C"));
    return db.sighting(when(10, 4, 0), QStringLiteral("hp"), QStringLiteral("C"), 45, 3, QStringLiteral("L"),
                       QStringLiteral("L"), 54.0, 7.0 + 0.0005 * 240);
}

TEST(ReviewWindowOnPostgres, AServerStoppedWhileTheWindowIsOpenIsReportedAndTheWindowStaysUsable) {
    if (qEnvironmentVariable("LUMBRITH_NO_POSTGRES") == QLatin1String("1"))
        GTEST_SKIP() << "LUMBRITH_NO_POSTGRES=1: the PostgreSQL cases are skipped";
    QString why;
    OwnServer server(&why);
    ASSERT_FALSE(server.url().isEmpty()) << s(why);
    QString error;
    ASSERT_TRUE(SurveyDb::create_schema(server.url(), &error)) << s(error);
    {
        testing::RawDb db(server.url());
        fill_survey(db);
    }

    // A local copy of the same survey, for after the server is gone.
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("survey.sqlite"));
    ASSERT_TRUE(SurveyDb::create_schema(local, &error)) << s(error);
    qint64 local_sighting = 0;
    {
        testing::RawDb db(local);
        local_sighting = fill_survey(db);
    }

    RecordingDialogs dialogs;
    RecordingAudioPlayer player;
    const ReviewSettings defaults{folder.path() + QLatin1Char('/'), server.url(), QStringLiteral("coast.txt"),
                                  QStringLiteral("C")};
    Form1 form(folder.filePath(QStringLiteral("review.ini")), defaults, &dialogs, &player);
    form.end_program = [] {};
    form.show();
    form.Command1_Click();
    ASSERT_EQ(s(form.Command1->text()), "plot flights") << s(dialogs.messages.join('|'));
    form.Command1_Click();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    ASSERT_EQ(form.rsSightings.size(), 1u);
    ASSERT_TRUE(form.Timer1->isActive());

    const QString server_shown = server.url();
    ASSERT_TRUE(server.stop());

    // The replay's ticks go on (the marker finds no fix and stays), silently.
    for (int k = 0; k < 5; ++k) form.Timer1_Timer();
    EXPECT_EQ(s(form.txtClock->text()), "10:00:05");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));

    // An edit of the sighting's time: one message naming the server, nothing else.
    const ScreenPoint p = position_to_screen(form.fit, 54.0, 7.0 + 0.0005 * 240, form.picPlot->scale_width(),
                                             form.picPlot->scale_height());
    dialogs.answers = {QStringLiteral("10:04:35")};
    form.picPlot_MouseUp(p.x, p.y);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("cannot store the time of sighting ")) &&
                dialogs.messages[0].contains(server_shown + QStringLiteral(": the connection to it was lost")))
        << s(dialogs.messages[0]);
    EXPECT_EQ(form.rsSightings.at(0).tm, when(10, 4, 0));

    // A plot run: a message naming the server; the controls stay usable.
    dialogs.messages.clear();
    form.Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1) << s(dialogs.messages.join('|'));
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("cannot open survey database ") + server_shown))
        << s(dialogs.messages[0]);
    EXPECT_TRUE(form.Command1->isEnabled());
    EXPECT_EQ(s(form.Command1->text()), "plot flights");

    // The local copy plots the same window, and its sighting can be edited.
    dialogs.messages.clear();
    form.txtDatabase->setText(QStringLiteral("survey.sqlite"));
    EXPECT_EQ(s(form.txtTime1->text()), "10:00:00");
    EXPECT_EQ(s(form.txtTime2->text()), "10:08:00");
    form.Command1_Click();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    ASSERT_EQ(form.rsSightings.size(), 1u);
    dialogs.answers = {QStringLiteral("10:04:35")};
    form.picPlot_MouseUp(p.x, p.y);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    testing::RawDb db(local);
    EXPECT_EQ(s(db.stored_time("sighting", local_sighting)), "2005-06-05T10:04:35");
}

}  // namespace
}  // namespace lumbrith::review
