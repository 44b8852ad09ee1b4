// The review window's own texts and settings, driven offscreen: every text a
// user checks first shows whole at the layout's sizes, a password typed into
// txtDatabase is never shown again nor saved, and review.ini's leading blanks
// do not survive a start.
#include "review/window/form1.h"
#include "tests/support/qt_text.h"
#include "tests/support/recording_audio_player.h"
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <cmath>
#include <memory>
#include <string>

namespace lumbrith::review {
namespace {

using ::lumbrith::testing::s;

using ::lumbrith::testing::RecordingDialogs;

class WindowTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        open();
    }
    void open() {
        const ReviewSettings defaults{dir_.path() + QLatin1Char('/'), QStringLiteral("survey.sqlite"),
                                      QStringLiteral("coast.txt"), QStringLiteral("PC1")};
        form = std::make_unique<Form1>(ini(), defaults, &dialogs, &player);
        form->end_program = [] {};
        form->show();
    }
    QString ini() const { return dir_.filePath(QStringLiteral("review.ini")); }
    void write_ini(const QByteArray& text) {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray read_ini() {
        QFile f(ini());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Types `text` into txtDatabase, then moves the focus on to txtMap.
    void type_database(const QString& text) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->txtDatabase->setFocus();
        form->txtDatabase->selectAll();
        QTest::keyClicks(form->txtDatabase, text);
        ASSERT_EQ(s(form->txtDatabase->text()), s(text));
        form->txtMap->setFocus();
        ASSERT_TRUE(form->txtMap->hasFocus());
    }

    QTemporaryDir dir_;
    RecordingDialogs dialogs;
    RecordingAudioPlayer player;
    std::unique_ptr<Form1> form;
};

// ------------------------------------------------------------------ layout

// The pixels a line edit gives its text across and down: its contents less
// frame and text margins, less the margin the line edit keeps inside them
// (two pixels across, one down, on each side). Across, the text needs its
// width rounded and one pixel more, or the line edit scrolls it.
QSize text_room(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    return {r.width() - 2 * 2, r.height() - 2 * 1};
}

int width_needed(const QLineEdit*, const QFontMetricsF& fm, const QString& text) {
    return qRound(fm.horizontalAdvance(text)) + 1;
}

QSize text_room(const QLabel* l) { return l->contentsRect().size(); }

int width_needed(const QLabel*, const QFontMetricsF& fm, const QString& text) {
    return int(std::ceil(fm.horizontalAdvance(text)));
}

template <class W>
void expect_whole(const W* w, const QString& text) {
    SCOPED_TRACE(s(w->objectName()) + " showing " + s(text));
    const QFontMetricsF fm(w->font());
    const QSize room = text_room(w);
    EXPECT_LE(width_needed(w, fm, text), room.width()) << s(w->font().toString());
    EXPECT_LE(std::ceil(fm.height()), room.height()) << s(w->font().toString());
    EXPECT_TRUE(w->isVisible());
}

// The texts a user checks first, at the sizes of the layout. With
// LUMBRITH_SNAPSHOTS set to a folder, the window is left there as a picture.
TEST_F(WindowTexts, DayCircleBackCountAndComputerShowWhole) {
    form->cmbDate->addItems({QStringLiteral("05/06/2005"), QStringLiteral("12/06/2005")});
    form->cmbDate->setCurrentIndex(1);
    form->lblQuorvels->setText(QStringLiteral("5 quorvels, show number:"));
    form->lblQuorvels->show();
    form->txtComputer->setText(QStringLiteral("PC1"));
    ASSERT_EQ(s(form->cmbDate->currentText()), "12/06/2005");

    // The layout's sizes stay as they are.
    EXPECT_EQ(form->cmbDate->geometry(), QRect(104, 10, 81, 21));
    EXPECT_EQ(form->lblQuorvels->geometry(), QRect(312, 12, 105, 17));
    EXPECT_EQ(form->txtComputer->geometry(), QRect(0, 0, 17, 19));

    expect_whole(form->cmbDate->lineEdit(), form->cmbDate->currentText());
    expect_whole(form->lblQuorvels, form->lblQuorvels->text());
    expect_whole(form->lblQuorvels, QStringLiteral("254 quorvels, show number:"));
    expect_whole(form->txtComputer, form->txtComputer->text());
    // The fields beside them keep their texts whole too.
    expect_whole(form->txtTime1, QStringLiteral("05:00:00"));
    expect_whole(form->txtTime2, QStringLiteral("22:00:00"));

    const QString folder = qEnvironmentVariable("LUMBRITH_SNAPSHOTS");
    if (!folder.isEmpty()) form->grab().save(QDir(folder).filePath(QStringLiteral("WindowTexts.png")));
}

// ---------------------------------------------------------------- passwords

TEST_F(WindowTexts, ATypedPasswordLeavesTheFieldAndIsNeverSaved) {
    type_database(QStringLiteral("postgresql://ann:s3cret@db.example.org/survey?sslmode=require"));
    EXPECT_EQ(s(form->txtDatabase->text()), "postgresql://ann@db.example.org/survey?sslmode=require");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    form->close();
    const QByteArray saved = read_ini();
    EXPECT_FALSE(saved.contains("s3cret")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\npostgresql://ann@db.example.org/survey?sslmode=require\n")) << saved.toStdString();
    // Said once, naming the password file.
    ASSERT_EQ(dialogs.messages.size(), 1) << s(dialogs.messages.join(QLatin1Char('|')));
    EXPECT_TRUE(dialogs.messages.front().contains(QLatin1String("~/.pgpass"))) << s(dialogs.messages.front());
    EXPECT_EQ(dialogs.messages.front(), password_note());
}

// A password still in the field at the close (the focus never left it), and
// one found in an old review.ini, are dropped as well.
TEST_F(WindowTexts, APasswordIsDroppedAtTheCloseAndFromAnOldSettingsFile) {
    form->txtDatabase->setText(QStringLiteral("postgres://ann@db/survey?password=s3cret"));
    form->close();
    EXPECT_FALSE(read_ini().contains("s3cret")) << read_ini().toStdString();
    EXPECT_EQ(dialogs.messages, QStringList{password_note()});

    dialogs.messages.clear();
    ASSERT_NO_FATAL_FAILURE(write_ini("/data/\npostgresql://ann:s3cret@db/survey\ncoast.txt\nPC1\n"));
    open();
    EXPECT_EQ(s(form->txtDatabase->text()), "postgresql://ann@db/survey");
    form->close();
    EXPECT_EQ(read_ini(), QByteArray("/data/\npostgresql://ann@db/survey\ncoast.txt\nPC1\n"));
    EXPECT_EQ(dialogs.messages, QStringList{password_note()});
}

// Without a password nothing is said, and file names are kept as typed.
TEST_F(WindowTexts, WithoutAPasswordNothingIsSaid) {
    for (const char* typed : {"postgresql://ann@db.example.org/survey", "flights:2005@sea.sqlite"}) {
        SCOPED_TRACE(typed);
        dialogs.messages.clear();
        open();
        type_database(QString::fromLatin1(typed));
        EXPECT_EQ(s(form->txtDatabase->text()), typed);
        form->close();
        EXPECT_TRUE(read_ini().contains(QByteArray("\n") + typed + "\n")) << read_ini().toStdString();
        EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join(QLatin1Char('|')));
    }
}

// ------------------------------------------------------------ leading blanks

// A computer saved with a leading blank (as earlier closes wrote it, quoted)
// starts without it, and a blank typed before it is not saved.
TEST_F(WindowTexts, LeadingBlanksDoNotSurviveAStart) {
    ASSERT_NO_FATAL_FAILURE(write_ini("/data/\nsurvey.sqlite\ncoast.txt\n\" PC1\"\n"));
    open();
    EXPECT_EQ(s(form->txtComputer->text()), "PC1");

    form->txtComputer->setText(QStringLiteral("  PC2"));
    form->close();
    EXPECT_EQ(read_ini(), QByteArray("/data/\nsurvey.sqlite\ncoast.txt\nPC2\n"));
    open();
    EXPECT_EQ(s(form->txtComputer->text()), "PC2");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join(QLatin1Char('|')));
}

// ---------------------------------------------------------------- time forms

// An SQLite survey database written by another tool, its times in the text
// form `format` (a QDateTime format): an eastward track from 10:00:00 to
// 10:10:00 of computer PC1 on 5 June 2005, a B, a C, an A without code and an
// E record.
void write_foreign_database(const QString& path, const QString& format) {
    const QString name = QStringLiteral("foreign-window");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(path);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        for (const char* sql :
             {"CREATE TABLE GPS (id INTEGER PRIMARY KEY, tm TEXT, lat REAL, lon REAL, computer TEXT)",
              "CREATE TABLE effort (id INTEGER PRIMARY KEY, tm TEXT, status TEXT, subjective TEXT, computer TEXT)",
              "CREATE TABLE sighting (id INTEGER PRIMARY KEY, tm TEXT, lat REAL, lon REAL, LT TEXT,"
              " dec_angle REAL, side TEXT, species TEXT, transect_no TEXT, computer TEXT)",
              "BEGIN"})
            ASSERT_TRUE(q.exec(QLatin1String(sql)));
        const QDateTime start(QDate(2005, 6, 5), QTime(10, 0), Qt::UTC);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, 54.0, ?, 'PC1')")));
        for (int k = 0; k <= 600; ++k) {
            q.addBindValue(start.addSecs(k).toString(format));
            q.addBindValue(7.0 + 0.0005 * k);
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(
            q.prepare(QStringLiteral("INSERT INTO effort (tm, status, subjective, computer) VALUES (?, ?, ?, 'PC1')")));
        const struct {
            int minute;
            const char* status;
            const char* code;
        } events[] = {{1, "B", "gg"}, {3, "C", "mp"}, {4, "A", nullptr}, {8, "E", nullptr}};
        for (const auto& e : events) {
            q.addBindValue(start.addSecs(60 * e.minute).toString(format));
            q.addBindValue(QString::fromLatin1(e.status));
            q.addBindValue(e.code ? QVariant(QString::fromLatin1(e.code)) : QVariant(QMetaType(QMetaType::QString)));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(name);
}

QVariant stored(const QString& path, const QString& sql) {
    const QString name = QStringLiteral("foreign-check");
    QVariant out;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(path);
        EXPECT_TRUE(c.open());
        QSqlQuery q(sql, c);
        if (q.next()) out = q.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// A database with SQLite's usual "yyyy-MM-dd HH:mm:ss" times plots like one
// in the tool's own form: no message, the day's window, its circle-back, the
// track drawn; "store sea-state codes" fills in the missing code, and the
// database keeps its form.
TEST_F(WindowTexts, TimesInSqlitesUsualFormArePlotted) {
    const QString database = dir_.filePath(QStringLiteral("survey.sqlite"));
    ASSERT_NO_FATAL_FAILURE(write_foreign_database(database, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    form->Command1_Click();
    ASSERT_EQ(s(form->Command1->text()), "plot flights") << s(dialogs.messages.join(QLatin1Char('|')));
    EXPECT_EQ(s(form->cmbDate->currentText()), "05/06/2005");
    form->Command1_Click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join(QLatin1Char('|')));
    EXPECT_EQ(s(form->txtTime1->text()), "10:01:00");
    EXPECT_EQ(s(form->savedTime2), "10:08:00");
    EXPECT_EQ(s(form->lblQuorvels->text()), "1 quorvels, show number:");
    EXPECT_TRUE(stored(database, QStringLiteral("SELECT subjective FROM effort WHERE status = 'A'")).isNull());
    form->cmdStoreCodes->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join(QLatin1Char('|')));
    EXPECT_EQ(s(stored(database, QStringLiteral("SELECT subjective FROM effort WHERE status = 'A'")).toString()), "mp");
    EXPECT_EQ(s(stored(database, QStringLiteral("SELECT max(tm) FROM effort")).toString()), "2005-06-05 10:08:00");

    const QImage plot = form->picPlot->image();
    int drawn = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x) drawn += (plot.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    EXPECT_GT(drawn, 200) << "no track drawn";
}

// Times of any other form give one message naming the table, the field and a
// value, and the window stays as it was.
TEST_F(WindowTexts, TimesOfAnotherFormAreOneMessage) {
    const QString database = dir_.filePath(QStringLiteral("survey.sqlite"));
    ASSERT_NO_FATAL_FAILURE(write_foreign_database(database, QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1) << s(dialogs.messages.join(QLatin1Char('|')));
    for (const char* part : {"table 'GPS'", "field 'tm'", "'05/06/2005 10:00:00'"})
        EXPECT_TRUE(dialogs.messages.front().contains(QLatin1String(part))) << s(dialogs.messages.front());
    EXPECT_EQ(s(form->Command1->text()), "list dates");
}

}  // namespace
}  // namespace lumbrith::review
