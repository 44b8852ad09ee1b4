// The review window driven offscreen on survey databases that the tests write:
// its layout and settings, the day listing, and the plot run (new-day set-up,
// circle-back list, filled condition codes, stretches with their colours and
// pens, messages). Pixels are read from the plot's retained image.
#include "review/window/form1.h"
#include "examples/review_example.h"
#include "review/render/plot_day.h"
#include "tests/review/scratch_db.h"
#include "tests/support/pixels.h"
#include "tests/support/recording_audio_player.h"
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>

namespace lumbrith::review {
namespace {

using namespace lumbrith::pixels;

using testing::s;

using ::lumbrith::testing::RecordingDialogs;

QDateTime when(int h, int m, int sec, int day = 5) { return QDateTime(QDate(2005, 6, day), QTime(h, m, sec), Qt::UTC); }

// A data folder with a survey database that the test fills row by row.
class DataFolder {
public:
    DataFolder() : raw_(made(dir_)) {}
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString database() const { return dir_.filePath(QStringLiteral("survey.sqlite")); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    // A SELECT gives the first column of its first row; anything else runs.
    QVariant exec(const QString& sql, const QVariantList& values = {}) {
        if (sql.startsWith(QLatin1String("SELECT"))) return raw_.value(sql, values);
        raw_.exec(sql, values);
        return {};
    }
    void fix(const QDateTime& tm, double lat, double lon, const QString& computer = QStringLiteral("C")) {
        raw_.fix(tm, lat, lon, computer);
    }
    void effort(const QDateTime& tm, const QString& status, const std::optional<QString>& code,
                const QString& computer = QStringLiteral("C")) {
        raw_.effort(tm, status, code, computer);
    }
    void sighting(const QDateTime& tm, const QString& species, double lat, double lon,
                  const QString& lt = QStringLiteral("L")) {
        raw_.sighting(tm, species, QStringLiteral("C"), 45, 3, lt, QStringLiteral("L"), lat, lon);
    }
    QVariant code_at(const QDateTime& tm) {
        return exec(QStringLiteral("SELECT subjective FROM effort WHERE tm = ?"), {SurveyDb::time_text(tm)});
    }
    // An eastward track along 54° N from 10:00:00 to 10:10:00, one fix a second.
    void eastward_track(int day = 5) {
        exec(QStringLiteral("BEGIN"));
        for (int k = 0; k <= 600; ++k) fix(when(10, 0, 0, day).addSecs(k), 54.0, 7.0 + 0.0005 * k);
        exec(QStringLiteral("COMMIT"));
    }

private:
    static QString made(const QTemporaryDir& dir) {
        EXPECT_TRUE(dir.isValid());
        const QString database = dir.filePath(QStringLiteral("survey.sqlite"));
        QString error;
        EXPECT_TRUE(SurveyDb::create_schema(database, &error)) << s(error);
        return database;
    }

    QTemporaryDir dir_;
    testing::RawDb raw_;
};

class ReviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const ReviewSettings defaults{data.path(), QStringLiteral("survey.sqlite"), QStringLiteral("coast.txt"),
                                      QStringLiteral("C")};
        form = std::make_unique<Form1>(ini(), defaults, &dialogs, &player);
        form->end_program = [this] { ++end_calls; };
        form->show();
    }
    // With LUMBRITH_SNAPSHOTS set to a folder, each test leaves a picture of
    // the window there, to look at.
    void TearDown() override {
        const QString folder = qEnvironmentVariable("LUMBRITH_SNAPSHOTS");
        if (!folder.isEmpty() && form)
            form->grab().save(QDir(folder).filePath(
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                QStringLiteral(".png")));
    }
    QString ini() const { return data.file(QStringLiteral("review.ini")); }

    // "list dates", then "plot flights".
    void list_and_plot() {
        form->Command1_Click();
        ASSERT_EQ(s(form->Command1->text()), "plot flights") << s(dialogs.messages.join('|'));
        form->Command1_Click();
    }
    QRgb plot_at(double x, double y) const {
        return at(form->picPlot->image(), int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
    }
    // The pixel of the track at time t of the eastward track.
    ScreenPoint track_pixel(const QDateTime& t) const {
        const double lon = 7.0 + 0.0005 * double(when(10, 0, 0).secsTo(t));
        return position_to_screen(form->fit, 54.0, lon, form->picPlot->scale_width(), form->picPlot->scale_height());
    }

    DataFolder data;
    RecordingDialogs dialogs;
    RecordingAudioPlayer player;
    std::unique_ptr<Form1> form;
    int end_calls = 0;
};

// ------------------------------------------------------------ layout, settings

TEST_F(ReviewWindow, OpensWithTheKnownLayoutAndInitialStates) {
    EXPECT_EQ(s(form->windowTitle()), "review \u2014 survey.sqlite");
    EXPECT_EQ(s(form->Command1->text()), "list dates");
    EXPECT_EQ(s(form->txtTime1->text()), "05:00:00");
    EXPECT_EQ(s(form->txtTime2->text()), "22:00:00");
    EXPECT_EQ(form->picPlot->geometry(), QRect(8, 40, 1000, 650));
    EXPECT_EQ(form->picLegend->geometry(), QRect(8, 8, LEGEND_WIDTH, LEGEND_HEIGHT));
    EXPECT_EQ(form->picLegend->parentWidget(), form->picPlot);
    EXPECT_EQ(form->Label1->parentWidget(), form->picLegend);
    EXPECT_EQ(form->plane->geometry(), QRect(0, 0, MARKER_SIZE, MARKER_SIZE));
    EXPECT_TRUE(form->plane->isVisible());
    EXPECT_FALSE(form->picLegend->isVisible());
    EXPECT_FALSE(form->lblQuorvels->isVisible());
    EXPECT_FALSE(form->txtQuorvels->isVisible());
    EXPECT_FALSE(form->vscQuorvels->isVisible());
    EXPECT_TRUE(form->chkPorp->isChecked());
    EXPECT_FALSE(form->chkMap->isChecked());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_EQ(form->picPlot->draw_width(), 2);
    EXPECT_EQ(form->picLegend->draw_width(), 3);
    // The status line: the replay clock (empty before a replay) and the
    // button that stores codes, usable once the days are listed.
    EXPECT_TRUE(form->txtClock->text().isEmpty());
    EXPECT_EQ(s(form->lblClock->text()), "replay");
    EXPECT_EQ(s(form->cmdStoreCodes->text()), "store sea-state codes");
    EXPECT_FALSE(form->cmdStoreCodes->isEnabled());
    EXPECT_TRUE(form->newDate);
    EXPECT_FLOAT_EQ(form->zoom, 1.0f);
    // Without review.ini the fields come from the defaults.
    EXPECT_EQ(s(form->txtPath->text()), s(data.path()));
    EXPECT_EQ(s(form->txtComputer->text()), "C");
    // Tab order: each control's successor.
    const QWidget* chain[] = {form->Command1, form->txtTime1,    form->txtTime2, form->picPlot, form->txtQuorvels,
                              form->txtPath,  form->txtDatabase, form->txtMap,   form->chkMap,  form->cmbDate};
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        const QWidget* next = chain[i - 1]->nextInFocusChain();
        while (next && (!(next->focusPolicy() & Qt::TabFocus) || next->parentWidget() == chain[i - 1]))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, chain[i]) << s(chain[i - 1]->objectName());
    }
}

TEST_F(ReviewWindow, SettingsAreReadAtLoadAndWrittenAtClose) {
    // A missing review.ini is created at the close with the fields' texts.
    form->txtComputer->setText(QStringLiteral("PC 7"));
    form->close();
    ASSERT_TRUE(QFile::exists(ini()));

    RecordingDialogs other;
    Form1 again(ini(), ReviewSettings{}, &other, &player);
    EXPECT_EQ(s(again.txtComputer->text()), "PC 7");
    EXPECT_EQ(s(again.txtPath->text()), s(data.path()));

    // A value written with a leading blank comes back without it.
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(" /data/\n survey.sqlite\ncoast.txt\n C\n");
    f.close();
    Form1 third(ini(), ReviewSettings{}, &other, &player);
    EXPECT_EQ(s(third.txtPath->text()), "/data/");
    EXPECT_EQ(s(third.txtComputer->text()), "C");
    EXPECT_TRUE(other.messages.isEmpty());
}

TEST_F(ReviewWindow, ALegendClickHidesItAndTheNextStretchShowsItAgain) {
    data.eastward_track();
    data.effort(when(10, 1, 0), QStringLiteral("B"), QStringLiteral("gg"));
    data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
    list_and_plot();
    ASSERT_TRUE(form->picLegend->isVisible());
    form->picLegend_Click();
    EXPECT_FALSE(form->picLegend->isVisible());
    form->Command1_Click();
    EXPECT_TRUE(form->picLegend->isVisible());
    // The legend's first row: a green swatch from x 5 to 30 about y 11.5; the
    // sixth a grey one about y 86.5 (rows 15 pixels apart from y 4).
    EXPECT_EQ(at(form->picLegend->image(), 17, 12), 0x00FF00u);
    EXPECT_EQ(at(form->picLegend->image(), 17, 87), 0xC0C0C0u);
}

// The legend reads on white: its colours are swatches left of the texts,
// and every text is dark grey (no yellow or peach letters); the sighting
// rows' "S" takes the label colour of its pass.
TEST_F(ReviewWindow, TheLegendShowsColoursAsSwatchesBesideDarkText) {
    data.eastward_track();
    data.effort(when(10, 1, 0), QStringLiteral("B"), QStringLiteral("gg"));
    data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
    list_and_plot();
    const QImage& legend = form->picLegend->image();
    int text = 0, darkest = 255;
    for (int y = 0; y < legend.height(); ++y)
        for (int x = 36; x < legend.width(); ++x) {
            const QRgb c = at(legend, x, y);
            if (c == WHITE) continue;
            ++text;
            EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y << ": " << std::hex << c;
            darkest = std::min(darkest, qRed(c));
        }
    EXPECT_GT(text, 300);
    EXPECT_LE(darkest, 60);
    // The swatches in the track's colours, the "S" in the labels'.
    const std::pair<int, QRgb> swatches[] = {{12, 0x00FF00}, {27, 0xFFFF00}, {42, 0xFFC080},
                                             {57, 0xFF0000}, {72, 0xFF00FF}, {87, 0xC0C0C0}};
    for (const auto& [y, colour] : swatches) EXPECT_EQ(at(legend, 17, y), colour) << y;
    // Pixels of the "S" (antialiased) in the red of leading, the dark blue of trailing sightings.
    const auto tinted = [&legend](QRect r, auto tint) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += tint(at(legend, x, y));
        return n;
    };
    EXPECT_GT(tinted(QRect(5, 94, 30, 15), [](QRgb c) { return qRed(c) - std::max(qGreen(c), qBlue(c)) > 100; }), 10);
    EXPECT_GT(tinted(QRect(5, 109, 30, 15), [](QRgb c) { return qBlue(c) - std::max(qRed(c), qGreen(c)) > 80; }), 10);
}

// ------------------------------------------------------------------ day listing

TEST_F(ReviewWindow, ListsTheDaysInOrderAndSelectsTheLatest) {
    data.effort(when(9, 0, 0, 12), QStringLiteral("E"), std::nullopt);  // listed even with only an E
    data.effort(when(9, 0, 0, 5), QStringLiteral("B"), QStringLiteral("gg"));
    data.effort(when(9, 30, 0, 5), QStringLiteral("E"), std::nullopt);
    data.effort(when(9, 0, 0, 7), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("  C "));
    form->txtTime1->setText(QStringLiteral("10:00:00"));
    form->Command1_Click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    ASSERT_EQ(form->cmbDate->count(), 3);
    EXPECT_EQ(s(form->cmbDate->itemText(0)), "05/06/2005");
    EXPECT_EQ(s(form->cmbDate->itemText(1)), "07/06/2005");
    EXPECT_EQ(s(form->cmbDate->itemText(2)), "12/06/2005");
    EXPECT_EQ(form->cmbDate->currentIndex(), 2);
    EXPECT_EQ(s(form->Command1->text()), "plot flights");
    EXPECT_EQ(s(form->txtTime1->text()), "05:00:00");  // the choice of a day resets the window
    EXPECT_TRUE(form->newDate);
}

TEST_F(ReviewWindow, NoFlightsEndsTheProgramWithoutSavingTheSettings) {
    data.effort(when(9, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
    form->txtComputer->setText(QStringLiteral(" C"));  // a typed blank matches nothing
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(s(dialogs.messages[0]), "no flights from computer  C imported");
    EXPECT_EQ(end_calls, 1);
    EXPECT_TRUE(form->ended());
    form->close();
    EXPECT_FALSE(QFile::exists(ini()));
}

// The main button acts on the window's mode, whatever its caption reads: a
// caption set from outside neither plots before the days are listed nor
// lists them again after.
TEST_F(ReviewWindow, TheMainButtonFollowsTheModeNotItsCaption) {
    data.eastward_track();
    data.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
    EXPECT_EQ(form->mode(), Form1::Mode::ListDates);
    form->Command1->setText(QStringLiteral("plot flights"));
    form->Command1_Click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(form->cmbDate->count(), 1);  // the days were listed, nothing plotted
    EXPECT_EQ(form->mode(), Form1::Mode::PlotFlights);
    EXPECT_EQ(s(form->Command1->text()), "plot flights");
    EXPECT_FALSE(form->haveSightings);
    EXPECT_FALSE(form->Timer1->isActive());

    form->Command1->setText(QStringLiteral("list dates"));
    form->Command1_Click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_TRUE(form->Timer1->isActive());  // the flights were plotted and the replay runs
    EXPECT_EQ(form->mode(), Form1::Mode::PlotFlights);
}

TEST_F(ReviewWindow, ADatabaseThatCannotBeOpenedIsReportedAndTheWindowStaysUsable) {
    form->txtDatabase->setText(QStringLiteral("missing.sqlite"));
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("missing.sqlite"))) << s(dialogs.messages[0]);
    EXPECT_EQ(s(form->Command1->text()), "list dates");
    EXPECT_EQ(end_calls, 0);

    data.effort(when(9, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
    form->txtDatabase->setText(QStringLiteral("survey.sqlite"));
    form->Command1_Click();
    EXPECT_EQ(s(form->Command1->text()), "plot flights");
}

TEST_F(ReviewWindow, LongSeasonsAndBusyDaysAreListedWhole) {
    // 300 survey days of one computer, and 120 circle-backs on the last.
    data.exec(QStringLiteral("BEGIN"));
    for (int k = 0; k < 300; ++k)
        data.effort(QDateTime(QDate(2004, 1, 1).addDays(k), QTime(9, 0), Qt::UTC), QStringLiteral("B"),
                    QStringLiteral("gg"));
    const QDate last = QDate(2004, 1, 1).addDays(299);
    for (int k = 0; k < 120; ++k) {
        data.effort(QDateTime(last, QTime(9, 1).addSecs(60 * k), Qt::UTC), QStringLiteral("C"), std::nullopt);
        data.fix(QDateTime(last, QTime(9, 1).addSecs(60 * k), Qt::UTC), 54.0, 7.0 + 0.001 * k);
    }
    data.exec(QStringLiteral("COMMIT"));
    form->Command1_Click();
    ASSERT_EQ(form->cmbDate->count(), 300);
    EXPECT_EQ(s(form->cmbDate->currentText()), s(last.toString(QStringLiteral("dd/MM/yyyy"))));
    form->Command1_Click();
    EXPECT_EQ(s(form->lblQuorvels->text()), "120 quorvels, show number:");
    EXPECT_EQ(form->vscQuorvels->maximum(), 120);
    EXPECT_EQ(form->quorvelTimes.size(), 120u);
    form->vscQuorvels->setValue(120);
    EXPECT_EQ(s(form->txtTime1->text()), "10:58:00");
}

TEST_F(ReviewWindow, ADayWithoutABRecordIsPlottedWhole) {
    data.eastward_track();
    data.effort(when(10, 2, 0), QStringLiteral("A"), std::nullopt);
    data.effort(when(10, 4, 0), QStringLiteral("E"), std::nullopt);
    list_and_plot();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(s(form->savedTime1), "05:00:00");
    EXPECT_FALSE(form->newDate);
    // The window starts inside a stretch without a known code: grey to the A
    // record, then the A stretch (still no code: grey) to the E.
    const ScreenPoint p = track_pixel(when(10, 3, 0));
    EXPECT_EQ(plot_at(p.x, p.y), 0xC0C0C0u);
    EXPECT_TRUE(data.code_at(when(10, 2, 0)).isNull());
}

// -------------------------------------------------------------------- plot run

// One day with every kind of stretch: B gg, A gm, C mp, R (Null: drawn with
// mp), E, B pg, E.
class PlotDay : public ReviewWindow {
protected:
    void SetUp() override {
        ReviewWindow::SetUp();
        data.eastward_track();
        data.effort(when(9, 50, 0), QStringLiteral("E"), std::nullopt);  // before the first B: untouched
        data.effort(when(10, 1, 0), QStringLiteral("B"), QStringLiteral("gg"));
        data.effort(when(10, 2, 0), QStringLiteral("A"), QStringLiteral("gm"));
        data.effort(when(10, 3, 0), QStringLiteral("C"), QStringLiteral("mp"));
        data.effort(when(10, 4, 0), QStringLiteral("R"), std::nullopt);
        data.effort(when(10, 5, 0), QStringLiteral("E"), std::nullopt);
        data.effort(when(10, 6, 0), QStringLiteral("B"), QStringLiteral("pg"));
        data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
        data.effort(when(10, 7, 0), QStringLiteral("C"), std::nullopt, QStringLiteral("D"));  // other computer
    }
    // Pixels of the track row along the stretch between two times.
    Runs along(const QDateTime& a, const QDateTime& b) const {
        const ScreenPoint pa = track_pixel(a.addSecs(5)), pb = track_pixel(b.addSecs(-5));
        const int y = int(std::floor(pa.y + 0.5));
        const int x0 = int(std::floor(pa.x + 0.5)), x1 = int(std::floor(pb.x + 0.5));
        return runs(form->picPlot->image(), QPoint(x0, y), QPoint(1, 0), x1 - x0 + 1);
    }
};

TEST_F(PlotDay, NewDaySetUpListsCircleBacksNotesMissingCodesAndNarrowsTheWindow) {
    data.effort(when(10, 6, 30), QStringLiteral("C"), QStringLiteral("pg"));
    data.effort(when(10, 7, 30), QStringLiteral("R"), std::nullopt);
    list_and_plot();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(s(form->lblQuorvels->text()), "2 quorvels, show number:");
    EXPECT_EQ(form->vscQuorvels->maximum(), 2);
    ASSERT_EQ(form->quorvelTimes.size(), 2u);
    EXPECT_EQ(form->quorvelTimes[0], when(10, 3, 0));
    EXPECT_EQ(form->quorvelTimes[1], when(10, 6, 30));
    EXPECT_TRUE(form->lblQuorvels->isVisible());
    EXPECT_TRUE(form->vscQuorvels->isVisible());

    // The plot only reads: the missing codes are noted in the status line,
    // drawn as the code in force before each, and not stored.
    EXPECT_EQ(s(form->lblStatus->text()),
              "4 sea-state codes missing in the database: drawn as the code in force before each, not stored");
    for (const QDateTime& t : {when(10, 4, 0), when(10, 5, 0), when(10, 7, 30), when(10, 8, 0)})
        EXPECT_TRUE(data.code_at(t).isNull()) << s(t.toString());
    EXPECT_EQ(data.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'review_edit_log'")).toInt(),
              0);

    // The window ran from the first B to the last effort record.
    EXPECT_EQ(s(form->txtTime1->text()), "10:01:00");
    EXPECT_EQ(s(form->txtTime2->text()), "10:08:00");
    EXPECT_EQ(s(form->savedTime2), "10:08:00");
    EXPECT_EQ(form->replay.windowStart(), when(10, 1, 0));
    EXPECT_EQ(form->replay.windowEnd(), when(10, 8, 0));
    EXPECT_EQ(form->replay.replayTick(), 0);
    EXPECT_FALSE(form->newDate);
    EXPECT_TRUE(form->Timer1->isActive());

    // "store sea-state codes" stores them, each the code in force before it,
    // says so in the status line, and leaves the plot as it was drawn.
    const QImage drawn = form->picPlot->image().copy();
    QTest::mouseClick(form->cmdStoreCodes, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(s(data.code_at(when(10, 4, 0)).toString()), "mp");
    EXPECT_EQ(s(data.code_at(when(10, 5, 0)).toString()), "mp");
    EXPECT_EQ(s(data.code_at(when(10, 7, 30)).toString()), "pg");
    EXPECT_EQ(s(data.code_at(when(10, 8, 0)).toString()), "pg");
    EXPECT_TRUE(data.code_at(when(9, 50, 0)).isNull());  // before the first B
    EXPECT_TRUE(data.exec(QStringLiteral("SELECT subjective FROM effort WHERE computer = 'D'")).isNull());
    EXPECT_EQ(s(form->lblStatus->text()),
              "05/06/2005, computer C: 4 sea-state codes stored (edits 1 to 4); Ctrl+Z undoes them");
    EXPECT_TRUE(form->lblStatus->toolTip().startsWith(QStringLiteral("effort record ")))
        << s(form->lblStatus->toolTip());
    EXPECT_TRUE(form->picPlot->image() == drawn);
    // Replotted, the day draws the same from the stored codes.
    form->txtTime1->setText(form->savedTime1);
    form->txtTime2->setText(form->savedTime2);
    form->Command1_Click();
    EXPECT_TRUE(form->picPlot->image() == drawn);
    QTest::mouseClick(form->cmdStoreCodes, Qt::LeftButton);
    EXPECT_EQ(s(form->lblStatus->text()), "05/06/2005, computer C: no sea-state code missing, nothing stored");
    // Ctrl+Z takes the stored codes back, all four at once, newest first.
    form->Undo_Click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(s(form->lblStatus->text()), "edits 1 to 4 undone (as edits 5 to 8)");
    for (const QDateTime& t : {when(10, 4, 0), when(10, 5, 0), when(10, 7, 30), when(10, 8, 0)})
        EXPECT_TRUE(data.code_at(t).isNull()) << s(t.toString());
    EXPECT_TRUE(form->picPlot->image() == drawn);
    form->Undo_Click();
    EXPECT_EQ(s(form->lblStatus->text()), "nothing left to undo: every edit of this window is undone");

    // A day without C records.
    data.exec(QStringLiteral("DELETE FROM effort WHERE status = 'C'"));
    form->cmbDate_Click();
    form->Command1_Click();
    EXPECT_EQ(s(form->lblQuorvels->text()), "no quorvels");
    EXPECT_EQ(form->vscQuorvels->maximum(), 0);
}

TEST_F(PlotDay, StretchesTakeTheirColourAndPenAndTheStretchAfterAnEIsNotDrawn) {
    list_and_plot();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    struct Stretch {
        int from, to;  // minutes past 10:00
        QRgb colour;
        bool dotted;
    };
    const Stretch stretches[] = {
        {1, 2, 0x00FF00, false},  // B gg
        {2, 3, 0xFFFF00, false},  // A gm
        {3, 4, 0xFF0000, true},   // C mp: thin, dotted
        {4, 5, 0xFF0000, false},  // R, code filled from the C record
        {6, 8, 0xFF00FF, false},  // B pg
    };
    for (const Stretch& st : stretches) {
        const Runs r = along(when(10, st.from, 0), when(10, st.to, 0));
        const ScreenPoint mid = track_pixel(when(10, st.from, 30));
        EXPECT_EQ(plot_at(mid.x, mid.y) == WHITE
                      ? count_colour(form->picPlot->image(), QRect(int(mid.x) - 3, int(mid.y) - 3, 7, 7), st.colour) > 0
                      : plot_at(mid.x, mid.y) == st.colour,
                  true)
            << "stretch from 10:0" << st.from;
        if (st.dotted) {
            EXPECT_GT(r.white, 0) << "dotted stretch from 10:0" << st.from;
            EXPECT_LE(r.longest_ink, 6);
        } else {
            EXPECT_EQ(r.white, 0) << "solid stretch from 10:0" << st.from;
        }
    }
    // Thin: the dotted stretch leaves the rows two pixels off the track white.
    const ScreenPoint c = track_pixel(when(10, 3, 30));
    EXPECT_EQ(count_ink(form->picPlot->image(), QRect(int(c.x) - 20, int(c.y) + 2, 40, 1)), 0);
    // The stretch after an E is not drawn.
    EXPECT_EQ(along(when(10, 5, 0), when(10, 6, 0)).ink, 0);
    // Labels: ink above the track where B, C and R stretches start, none for A.
    auto label_ink = [&](int minute) {
        const ScreenPoint p = track_pixel(when(10, minute, 0));
        return count_ink(form->picPlot->image(), QRect(int(p.x) - 8, int(p.y) - 6, 14, 4));
    };
    EXPECT_GT(label_ink(1), 0);
    EXPECT_EQ(label_ink(2), 0);
    EXPECT_GT(label_ink(3), 0);
    EXPECT_GT(label_ink(4), 0);
}

TEST_F(PlotDay, AWindowInsideAStretchTakesTheCodeOfTheQuarterHourBefore) {
    list_and_plot();
    // Zoomed to 10:02:30 .. 10:04:30 as a zoom button would set it.
    form->txtTime1->setText(QStringLiteral("10:02:30"));
    form->txtTime2->setText(QStringLiteral("10:04:30"));
    form->Command1_Click();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    // From the window's start to the C record: yellow (the A record's gm), solid.
    const Runs first = along(when(10, 2, 30), when(10, 3, 0));
    EXPECT_EQ(first.white, 0);
    const ScreenPoint p = track_pixel(when(10, 2, 45));
    EXPECT_EQ(plot_at(p.x, p.y), 0xFFFF00u);
    // The time fields keep the window drawn, not the last effort record the
    // run walked to.
    EXPECT_EQ(s(form->txtTime1->text()), "10:02:30");
    EXPECT_EQ(s(form->txtTime2->text()), "10:04:30");

    // With no effort record in the 15 minutes before, the code is that of the
    // record that ends the stretch, and grey when that record has none.
    data.exec(QStringLiteral("DELETE FROM effort WHERE tm < ?"), {SurveyDb::time_text(when(10, 3, 0))});
    form->txtTime1->setText(QStringLiteral("10:02:30"));
    form->txtTime2->setText(QStringLiteral("10:04:30"));
    form->Command1_Click();
    EXPECT_EQ(plot_at(p.x, p.y), 0xFF0000u);
    data.exec(QStringLiteral("UPDATE effort SET subjective = NULL WHERE status = 'C'"));
    form->txtTime1->setText(QStringLiteral("10:02:30"));
    form->txtTime2->setText(QStringLiteral("10:04:30"));
    form->Command1_Click();
    EXPECT_EQ(plot_at(p.x, p.y), 0xC0C0C0u);
}

TEST_F(PlotDay, RunsThatEndEarlyReportWhy) {
    list_and_plot();
    // Two effort records in the same second.
    data.effort(when(10, 2, 0), QStringLiteral("A"), QStringLiteral("gm"));
    form->txtTime1->setText(QStringLiteral("10:01:00"));
    form->txtTime2->setText(QStringLiteral("10:08:00"));
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(s(dialogs.messages[0]), "problem at 10:02:00, check for duplicate effort record");

    // A window without fixes.
    dialogs.messages.clear();
    form->txtTime1->setText(QStringLiteral("11:00:00"));
    form->txtTime2->setText(QStringLiteral("11:30:00"));
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(s(dialogs.messages[0]), "GPS records missing from 11:00:00 to 11:30:00");

    // A time that is not a time of day.
    dialogs.messages.clear();
    form->txtTime1->setText(QStringLiteral("10:6"));
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("txtTime1"))) << s(dialogs.messages[0]);
}

TEST_F(ReviewWindow, AFirstBWithoutCodeStopsTheSetUpUntilItIsFixed) {
    data.eastward_track();
    data.effort(when(10, 1, 0), QStringLiteral("B"), std::nullopt);
    data.effort(when(10, 2, 0), QStringLiteral("A"), std::nullopt);
    data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
    list_and_plot();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(s(dialogs.messages[0]), "subjective record missing at 10:01:00");
    EXPECT_TRUE(form->newDate);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(count_ink(form->picPlot->image(), form->picPlot->image().rect()), 0);
    EXPECT_TRUE(data.code_at(when(10, 2, 0)).isNull());

    data.exec(QStringLiteral("UPDATE effort SET subjective = 'mm' WHERE status = 'B'"));
    form->Command1_Click();
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_FALSE(form->newDate);
    // The A record is drawn with the B record's code; the database keeps its Null.
    EXPECT_EQ(plot_at(track_pixel(when(10, 5, 0)).x, track_pixel(when(10, 5, 0)).y), 0xFFC080u);
    EXPECT_TRUE(data.code_at(when(10, 2, 0)).isNull());
}

TEST_F(ReviewWindow, AWindowWithoutEffortIsDrawnBlackAndUnlabelled) {
    data.eastward_track();
    data.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
    data.effort(when(10, 0, 30), QStringLiteral("E"), std::nullopt);
    list_and_plot();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    form->txtTime1->setText(QStringLiteral("10:01:00"));
    form->txtTime2->setText(QStringLiteral("10:10:00"));
    form->Command1_Click();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    const ScreenPoint p = track_pixel(when(10, 5, 0));
    EXPECT_EQ(plot_at(p.x, p.y), BLACK);
    const QImage& im = form->picPlot->image();
    EXPECT_EQ(count_ink(im, QRect(0, 0, im.width(), int(p.y) - 3)) - count_ink(im, QRect(0, 0, 140, 150)), 0)
        << "nothing but the legend above the track";
}

TEST_F(ReviewWindow, TheMapIsDrawnWhenCheckedAndABadMapFileIsReportedOnce) {
    data.eastward_track();
    data.effort(when(10, 1, 0), QStringLiteral("B"), QStringLiteral("gg"));
    data.effort(when(10, 3, 0), QStringLiteral("A"), QStringLiteral("gm"));
    data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
    form->chkMap->setChecked(true);
    list_and_plot();
    ASSERT_EQ(dialogs.messages.size(), 1) << s(dialogs.messages.join('|'));  // once per run
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("coast.txt"))) << s(dialogs.messages[0]);
    const ScreenPoint p = track_pixel(when(10, 2, 0));
    EXPECT_EQ(plot_at(p.x, p.y), 0x00FF00u);  // the track is drawn all the same

    // A map line north of the track, inside the plot, in black.
    QDir().mkpath(data.file(QStringLiteral("map")));
    QFile f(data.file(QStringLiteral("map/coast.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("*,0\n54.02,7.06\n54.02,7.2\nX,0\n");
    f.close();
    dialogs.messages.clear();
    form->Command1_Click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    const ScreenPoint m = position_to_screen(form->fit, 54.02, 7.15, 1000, 650);
    EXPECT_EQ(plot_at(m.x, m.y), BLACK);
    EXPECT_EQ(form->picPlot->draw_width(), 2);
}

// ------------------------------------------------------ replay and navigation

// The eastward track with a leg on effort from 10:00:00 to 10:08:00, three
// circle-backs and a porpoise sighting at 10:04:00 on the track.
class Replay : public ReviewWindow {
protected:
    void SetUp() override {
        ReviewWindow::SetUp();
        data.eastward_track();
        data.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
        data.effort(when(10, 2, 0), QStringLiteral("C"), std::nullopt);
        data.effort(when(10, 3, 0), QStringLiteral("C"), std::nullopt);
        data.effort(when(10, 5, 30), QStringLiteral("C"), std::nullopt);
        data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
        data.sighting(when(10, 4, 0), QStringLiteral("hp"), 54.0, 7.0 + 0.0005 * 240);
        list_and_plot();
        ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
        player.played.clear();
    }
    QStringList ticks(int n) {
        QStringList shown;
        for (int k = 0; k < n && form->Timer1->isActive(); ++k) {
            form->Timer1_Timer();
            shown << form->txtClock->text();
        }
        return shown;
    }
    QPoint marker_centre() const { return form->plane->geometry().center(); }
};

TEST_F(Replay, TicksShowEverySecondOfTheWindowAndStopBeforeItsEnd) {
    ASSERT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(s(form->txtClock->text()), "10:00:00");  // where the replay starts
    const QStringList shown = ticks(1000);
    ASSERT_EQ(shown.size(), 480);
    EXPECT_EQ(s(shown.front()), "10:00:01");
    EXPECT_EQ(s(shown[1]), "10:00:02");
    EXPECT_EQ(s(shown[478]), "10:07:59");
    EXPECT_EQ(s(shown.back()), "10:07:59");  // the 480th tick stops the replay
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(s(form->txtClock->text()), "10:07:59");
    // The time window stays the period plotted all along.
    EXPECT_EQ(s(form->txtTime1->text()), "10:00:00");
    EXPECT_EQ(s(form->txtTime2->text()), "10:08:00");
    // The marker sits on the fix of 10:07:59.
    const ScreenPoint p = track_pixel(when(10, 7, 59));
    EXPECT_LE(std::abs(marker_centre().x() - p.x), 1.0);
    EXPECT_LE(std::abs(marker_centre().y() - p.y), 1.0);
}

// After a replay, "plot flights" plots the whole period again: the replay's
// clock never changes the time window, whether the replay runs, was stopped
// by a click on the clock, or ran to its end.
TEST_F(Replay, PlotFlightsAfterAReplayShowsTheWholePeriod) {
    const ScreenPoint late = track_pixel(when(10, 7, 0));
    const QImage whole = form->picPlot->image().copy();
    ASSERT_EQ(plot_at(late.x, late.y), 0x00FF00u);
    const std::function<void()> replays[] = {
        [this] { ticks(7); },
        [this] {
            ticks(5);
            QTest::mouseClick(form->txtClock, Qt::LeftButton);
        },
        [this] { ticks(1000); },
    };
    for (const auto& replay : replays) {
        replay();
        EXPECT_EQ(s(form->txtTime1->text()), "10:00:00");
        EXPECT_EQ(s(form->txtTime2->text()), "10:08:00");
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
        EXPECT_EQ(form->replay.windowStart(), when(10, 0, 0));
        EXPECT_EQ(form->replay.windowEnd(), when(10, 8, 0));
        EXPECT_EQ(plot_at(late.x, late.y), 0x00FF00u) << "the track at 10:07:00";
        EXPECT_TRUE(form->picPlot->image() == whole);
        EXPECT_EQ(s(form->txtClock->text()), "10:00:00");
    }
}

TEST_F(Replay, PlusAndMinusTenMoveTheClockAndAClickOnTheTimeStopsIt) {
    ticks(5);
    EXPECT_EQ(s(form->txtClock->text()), "10:00:05");
    form->cmdFore->click();
    ticks(1);
    EXPECT_EQ(s(form->txtClock->text()), "10:00:16");

    // Right after a plot run "-10" makes the first tick show 9 s before the
    // start; the marker goes to the fix of that second (none: it stays).
    form->Command1_Click();
    const QPoint before = form->plane->pos();
    form->cmdHind->click();
    ticks(1);
    EXPECT_EQ(s(form->txtClock->text()), "09:59:51");
    EXPECT_EQ(form->plane->pos(), before);

    QTest::mouseClick(form->txtClock, Qt::LeftButton);
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(Replay, ZoomButtonsReplotTheSavedWindowAboutTheSameCentre) {
    const ScreenPoint centre = track_pixel(when(10, 4, 0));
    const float scale = form->fit.plotScale;
    ticks(3);
    form->cmdZoomIn->click();
    EXPECT_FLOAT_EQ(form->fit.plotScale, scale * 1.1f);
    EXPECT_EQ(s(form->txtTime1->text()), "10:00:00");
    EXPECT_EQ(form->replay.replayTick(), 0);
    const ScreenPoint again = track_pixel(when(10, 4, 0));
    EXPECT_NEAR(again.x, centre.x, 0.5);
    form->cmdZoomOut->click();
    EXPECT_FLOAT_EQ(form->zoom, 0.99f);
}

TEST_F(Replay, TheSelectorPlotsEightMinutesAroundACircleBack) {
    EXPECT_EQ(s(form->lblQuorvels->text()), "3 quorvels, show number:");
    form->vscQuorvels->setValue(3);
    EXPECT_EQ(s(form->txtQuorvels->text()), "3");
    EXPECT_EQ(s(form->txtTime1->text()), "10:03:30");
    EXPECT_EQ(s(form->savedTime2), "10:11:30");
    EXPECT_EQ(form->replay.windowStart(), when(10, 3, 30));
    EXPECT_TRUE(form->Timer1->isActive());

    // Back to 0: the plot is cleared, the replay goes on.
    form->vscQuorvels->setValue(0);
    const QImage& im = form->picPlot->image();
    EXPECT_EQ(count_ink(im, im.rect()), 0);
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(Replay, TheMarkerStartsTopLeftAndStaysOnSecondsWithoutAFix) {
    EXPECT_EQ(form->plane->pos(), QPoint(0, 0));
    data.exec(QStringLiteral("DELETE FROM GPS WHERE tm = ?"), {SurveyDb::time_text(when(10, 0, 2))});
    ticks(1);
    const QPoint first = form->plane->pos();
    EXPECT_NE(first, QPoint(0, 0));
    ticks(1);
    EXPECT_EQ(s(form->txtClock->text()), "10:00:02");
    EXPECT_EQ(form->plane->pos(), first);
    ticks(1);
    EXPECT_NE(form->plane->pos(), first);
}

// The plot follows the window's size; at the smallest size allowed every
// control lies whole inside the window and none covers another.
TEST_F(Replay, ThePlotFollowsTheWindowAndEveryControlStaysVisible) {
    // Under the plot, 26 pixels for the status line and the window's margin of 8.
    form->resize(1400, 900);
    EXPECT_EQ(form->picPlot->geometry(), QRect(8, 40, 1384, 826));
    // Once the resize settles, the day is drawn again at the new size.
    QTest::qWait(400);
    EXPECT_EQ(form->picPlot->image().size(), QSize(1384, 826));
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 120, 1384, 826);
    EXPECT_EQ(plot_at(p.x, p.y), 0x00FF00u) << "the track at 10:02:00 at the new size";

    QWidget* controls[] = {
        form->Command1,   form->txtTime1, form->txtTime2,    form->txtPath,      form->txtDatabase, form->txtMap,
        form->chkMap,     form->cmbDate,  form->txtComputer, form->cmdFore,      form->cmdHind,     form->cmdZoomIn,
        form->cmdZoomOut, form->chkPorp,  form->lblQuorvels, form->txtQuorvels,  form->vscQuorvels, form->picPlot,
        form->lblStatus,  form->lblClock, form->txtClock,    form->cmdStoreCodes};
    // The pairs of controls that touch at a size: the design itself lets a
    // few neighbours share their edge pixels (the corner fields, the map
    // check box and its field, the replay buttons).
    const auto touching = [&] {
        QStringList pairs;
        for (QWidget* a : controls)
            for (QWidget* b : controls)
                if (a->objectName() < b->objectName() && a->geometry().intersects(b->geometry()))
                    pairs << a->objectName() + QLatin1Char('+') + b->objectName();
        return pairs;
    };
    form->resize(1016, 724);
    EXPECT_EQ(form->picPlot->geometry(), QRect(8, 40, 1000, 650));
    const QStringList designed = touching();
    form->resize(100, 100);
    EXPECT_EQ(form->size(), QSize(Form1::MIN_WIDTH, Form1::MIN_HEIGHT));
    for (QWidget* a : controls) EXPECT_TRUE(form->rect().contains(a->geometry())) << s(a->objectName());
    for (const QString& pair : touching()) EXPECT_TRUE(designed.contains(pair)) << s(pair);
    EXPECT_GT(form->picPlot->height(), 200);
}

// Each settings field says what it holds, and the title names the database.
TEST_F(ReviewWindow, FieldsSayWhatTheyHoldAndTheTitleNamesTheDatabase) {
    for (QWidget* w : {static_cast<QWidget*>(form->txtPath), static_cast<QWidget*>(form->txtDatabase),
                       static_cast<QWidget*>(form->txtMap), static_cast<QWidget*>(form->txtComputer)})
        EXPECT_FALSE(w->toolTip().isEmpty()) << s(w->objectName());
    EXPECT_TRUE(form->txtPath->toolTip().startsWith(QStringLiteral("data folder"))) << s(form->txtPath->toolTip());
    EXPECT_TRUE(form->txtDatabase->toolTip().startsWith(QStringLiteral("survey database")));
    EXPECT_TRUE(form->txtMap->toolTip().startsWith(QStringLiteral("map")));
    EXPECT_TRUE(form->txtComputer->toolTip().startsWith(QStringLiteral("logging computer")));
    form->txtDatabase->setText(QStringLiteral("postgresql://anna:secret@db.example:5432/survey"));
    EXPECT_EQ(s(form->windowTitle()), "review \u2014 postgresql://anna@db.example:5432/survey");
}

// ----------------------------------------------------- inspection and audio

TEST_F(Replay, AClickNearASightingRingsItAndAnAnswerRewritesItsTime) {
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    ASSERT_EQ(form->rsSightings.size(), 1u);

    // Cancelled: the ring stays, nothing is written.
    dialogs.answers = {QString()};
    QTest::mouseRelease(form->picPlot, Qt::LeftButton, {}, QPoint(int(p.x) + 20, int(p.y) + 30));
    EXPECT_GT(count_colour(form->picPlot->image(), QRect(int(p.x) - 9, int(p.y) - 9, 19, 19), MAGENTA), 10);
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()), "2005-06-05T10:04:00");

    // Not a time: a message, nothing written.
    dialogs.answers = {QStringLiteral("10:4")};
    form->picPlot_MouseUp(p.x, p.y);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("10:4"))) << s(dialogs.messages[0]);
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()), "2005-06-05T10:04:00");

    // An answer: the record's time is rewritten and the window replotted.
    dialogs.answers = {QStringLiteral("10:04:35")};
    ticks(4);
    form->picPlot_MouseUp(p.x, p.y);
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()), "2005-06-05T10:04:35");
    EXPECT_EQ(s(form->rsSightings.at(0).tm.toString(Qt::ISODate)), "2005-06-05T10:04:35Z");
    EXPECT_EQ(form->replay.replayTick(), 0);  // replotted: the replay starts again
    EXPECT_EQ(count_colour(form->picPlot->image(), form->picPlot->image().rect(), MAGENTA), 0);
    // The stored change is said in the status line, with its edit.
    EXPECT_EQ(s(form->lblStatus->text()),
              "sighting 1: time 10:04:35 stored in place of 10:04:00 (edit 1); Ctrl+Z undoes it");
}

TEST_F(Replay, OfTwoSightingsAtTheSameDistanceTheEarlierIsChosen) {
    // A second sighting recorded at the same position, 20 s later.
    data.sighting(when(10, 4, 20), QStringLiteral("P"), 54.0, 7.0 + 0.0005 * 240);
    form->Command1_Click();
    ASSERT_EQ(form->rsSightings.size(), 2u);
    const ScreenPoint a = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    dialogs.answers = {QStringLiteral("10:01:00")};
    form->picPlot_MouseUp(a.x + 3, a.y + 40);
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting WHERE species = 'hp'")).toString()),
              "2005-06-05T10:01:00");
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting WHERE species = 'P'")).toString()),
              "2005-06-05T10:04:20");
}

TEST_F(Replay, ClicksDoNothingWhileANewDayIsChosenOrWithoutSightings) {
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    form->cmbDate_Click();
    dialogs.answers = {QStringLiteral("10:01:00")};
    form->picPlot_MouseUp(p.x, p.y);
    EXPECT_EQ(dialogs.answers.size(), 1);  // never asked
    form->Command1_Click();
    data.exec(QStringLiteral("DELETE FROM sighting"));
    form->Command1_Click();
    EXPECT_FALSE(form->haveSightings);
    form->picPlot_MouseUp(p.x, p.y);
    EXPECT_EQ(dialogs.answers.size(), 1);
}

// The time box starts with the sighting's recorded time; Ctrl+Z takes this
// window's edits back one by one, newest first, and replots.
TEST_F(Replay, CtrlZUndoesThisWindowsLastEdit) {
    const auto stored = [this] { return s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()); };
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    dialogs.answers = {QStringLiteral("10:04:35")};
    form->picPlot_MouseUp(p.x, p.y);
    ASSERT_EQ(dialogs.initials, QStringList{QStringLiteral("10:04:00")});
    ASSERT_EQ(stored(), "2005-06-05T10:04:35");
    dialogs.answers = {QStringLiteral("10:04:50")};
    form->picPlot_MouseUp(p.x, p.y);
    EXPECT_EQ(dialogs.initials.value(1), QStringLiteral("10:04:35"));
    ASSERT_EQ(stored(), "2005-06-05T10:04:50");

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(), "2005-06-05T10:04:35");
    EXPECT_EQ(s(form->rsSightings.at(0).tm.toString(Qt::ISODate)), "2005-06-05T10:04:35Z");  // replotted
    form->Undo_Click();
    EXPECT_EQ(stored(), "2005-06-05T10:04:00");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(s(form->lblStatus->text()), "edit 1 undone (as edit 4)");
    // Both edits undone: a third Ctrl+Z says there is nothing left, and changes nothing.
    form->Undo_Click();
    EXPECT_EQ(stored(), "2005-06-05T10:04:00");
    EXPECT_EQ(s(form->lblStatus->text()), "nothing left to undo: every edit of this window is undone");
    // Two edits and their two undos, and nothing else: the plots stored no code.
    EXPECT_EQ(data.exec(QStringLiteral("SELECT count(*) FROM review_edit_log")).toInt(), 4);
}

// Another observer corrected the sighting after this window read it: the
// window's correction is refused naming both times and stores nothing.
TEST_F(Replay, AnEditOfASightingChangedSinceThePlotIsRefused) {
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    data.exec(QStringLiteral("UPDATE sighting SET tm = '2005-06-05T10:04:10'"));
    dialogs.answers = {QStringLiteral("10:04:35")};
    form->picPlot_MouseUp(p.x, p.y);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(
        dialogs.messages[0].contains(QStringLiteral("now holds 05/06/2005 10:04:10, not 05/06/2005 10:04:00 as seen")))
        << s(dialogs.messages[0]);
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()), "2005-06-05T10:04:10");
    // Nothing of this window's to undo.
    form->Undo_Click();
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()), "2005-06-05T10:04:10");
    EXPECT_EQ(s(form->lblStatus->text()), "nothing to undo: this window has stored no edit");
}

// Someone else changed the sighting after this window corrected it: the undo
// is refused naming both times, and nothing changes.
TEST_F(Replay, CtrlZOfAnEditChangedSinceIsRefused) {
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    dialogs.answers = {QStringLiteral("10:04:35")};
    form->picPlot_MouseUp(p.x, p.y);
    data.exec(QStringLiteral("UPDATE sighting SET tm = '2005-06-05T10:04:40'"));
    form->Undo_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(
        dialogs.messages[0].contains(QStringLiteral("now holds 05/06/2005 10:04:40, not 05/06/2005 10:04:35 as seen")))
        << s(dialogs.messages[0]);
    EXPECT_EQ(s(data.exec(QStringLiteral("SELECT tm FROM sighting")).toString()), "2005-06-05T10:04:40");
}

TEST_F(Replay, TheReplayPlaysTheRecordingOfEachTenSecondSlotAsItsStartIsShown) {
    QDir().mkpath(data.file(QStringLiteral("audio")));
    for (const char* name : {"C0510003a.wav", "C0510013a.wav", "C0510002a.txt", "D0510001a.wav"})
        QFile(data.file(QStringLiteral("audio/") + QLatin1String(name))).open(QIODevice::WriteOnly);
    ticks(29);
    EXPECT_TRUE(player.played.isEmpty());  // 10:00:29
    ticks(1);                              // 10:00:30
    ASSERT_EQ(player.played.size(), 1);
    EXPECT_TRUE(player.played[0].endsWith(QStringLiteral("audio/C0510003a.wav"))) << s(player.played[0]);
    ticks(5);  // 10:00:35: nothing new
    EXPECT_EQ(player.played.size(), 1);

    // Typing a time into the clock plays its slot as soon as the text is a
    // valid time; the time window is not touched.
    QTest::mouseClick(form->txtClock, Qt::LeftButton);
    form->txtClock->clear();
    QTest::keyClicks(form->txtClock, QStringLiteral("10:01:30"));
    ASSERT_EQ(player.played.size(), 2);
    EXPECT_TRUE(player.played[1].endsWith(QStringLiteral("C0510013a.wav")));
    EXPECT_EQ(s(form->txtTime2->text()), "10:08:00");
    // The time window's end plays nothing: it is not the clock.
    form->txtTime2->setText(QStringLiteral("10:00:30"));
    EXPECT_EQ(player.played.size(), 2);

    // Choosing a day resets the window times without a sound, and the ticks
    // of a running replay stay silent until the next plot.
    form->Command1_Click();
    player.played.clear();
    form->cmbDate_Click();
    for (int k = 0; k < 40; ++k) form->Timer1_Timer();
    EXPECT_TRUE(player.played.isEmpty());
}

// --------------------------------------------- one handling at a time

// A replay runs when the user replots a window whose middle stretch has no
// fix: the plot run shows "GPS records missing" and goes on. Five seconds of
// ticks fall due while that box is open.
class BusyReplot : public ReviewWindow {
protected:
    void SetUp() override {
        ReviewWindow::SetUp();
        data.eastward_track();
        data.exec(QStringLiteral("DELETE FROM GPS WHERE tm > ? AND tm < ?"),
                  {SurveyDb::time_text(when(10, 2, 0)), SurveyDb::time_text(when(10, 4, 0))});
        data.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
        data.effort(when(10, 2, 1), QStringLiteral("A"), QStringLiteral("mm"));
        data.effort(when(10, 3, 59), QStringLiteral("A"), QStringLiteral("mp"));
        data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
        data.sighting(when(10, 1, 0), QStringLiteral("hp"), 54.0, 7.0 + 0.0005 * 60);
        list_and_plot();
        ASSERT_EQ(s(dialogs.messages.join('|')), "GPS records missing from 10:02:01 to 10:03:59");
        dialogs.messages.clear();
    }
    void tick_while_open(int ticks) {
        dialogs.while_open = [this, ticks] {
            for (int k = 0; k < ticks; ++k) form->Timer1_Timer();
        };
    }
    // Replots the last window, as the zoom buttons do, and returns the plot.
    QImage replot() {
        form->txtTime1->setText(form->savedTime1);
        form->txtTime2->setText(form->savedTime2);
        form->Command1_Click();
        return form->picPlot->image().copy();
    }
};

TEST_F(BusyReplot, TicksDueWhileItsMessageIsOpenChangeNoTimeAndNoPixel) {
    for (int k = 0; k < 7; ++k) form->Timer1_Timer();  // the replay is at 10:00:07
    const QImage quiet = replot();
    const QString time1 = form->txtTime1->text(), time2 = form->txtTime2->text();
    ASSERT_EQ(s(time2), "10:08:00");

    for (int k = 0; k < 7; ++k) form->Timer1_Timer();
    tick_while_open(5);
    const QImage ticked = replot();
    EXPECT_EQ(s(dialogs.messages.join('|')),
              "GPS records missing from 10:02:01 to 10:03:59|GPS records missing from 10:02:01 to 10:03:59");
    EXPECT_EQ(s(form->txtTime1->text()), s(time1));
    EXPECT_EQ(s(form->txtTime2->text()), s(time2));
    int differing = 0;
    for (int y = 0; y < quiet.height(); ++y)
        for (int x = 0; x < quiet.width(); ++x) differing += at(quiet, x, y) != at(ticked, x, y);
    EXPECT_EQ(differing, 0);
    // The replay restarted with the run: its first tick shows the start + 1 s.
    EXPECT_EQ(form->replay.replayTick(), 0);
    form->Timer1_Timer();
    EXPECT_EQ(s(form->txtClock->text()), "10:00:01");
}

TEST_F(BusyReplot, ATickDueWhileTheEditBoxIsOpenIsHandledAfterIt) {
    for (int k = 0; k < 3; ++k) form->Timer1_Timer();
    ASSERT_EQ(s(form->txtClock->text()), "10:00:03");
    // Cancelled edit: no replot, so the replay goes on after the box, one
    // second on, however many ticks fell due meanwhile.
    QStringList seen;
    dialogs.while_open = [this, &seen] {
        for (int k = 0; k < 4; ++k) {
            form->Timer1_Timer();
            form->cmdFore_Click();
            seen << form->txtClock->text();
        }
    };
    dialogs.answers = {QString()};
    const ScreenPoint p = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 60, 1000, 650);
    form->picPlot_MouseUp(p.x, p.y);
    ASSERT_EQ(dialogs.inputs, 1);
    EXPECT_EQ(s(seen.join(',')), "10:00:03,10:00:03,10:00:03,10:00:03");
    EXPECT_EQ(s(form->txtClock->text()), "10:00:04");
    EXPECT_EQ(form->replay.replayTick(), 4);  // "+10" in the box was dropped
}

// Two survey databases with a sighting of the same record id: rows read from
// one must never lead to an edit in the other.
class TwoDatabases : public ReviewWindow {
protected:
    void SetUp() override {
        ReviewWindow::SetUp();
        for (DataFolder* d : {&data, &other}) {
            d->effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
            d->effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
            d->sighting(when(10, 4, 0), QStringLiteral("hp"), 54.0, 7.0 + 0.0005 * 240);
        }
        data.eastward_track();  // the other database has no fix that day
        list_and_plot();
        ASSERT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
        ASSERT_EQ(form->rsSightings.size(), 1u);
        sighting_pixel = position_to_screen(form->fit, 54.0, 7.0 + 0.0005 * 240, 1000, 650);
    }
    QString time_in(DataFolder& d) { return d.exec(QStringLiteral("SELECT tm FROM sighting WHERE id = 1")).toString(); }

    DataFolder other;
    ScreenPoint sighting_pixel;
};

TEST_F(TwoDatabases, ARunThatEndsEarlyOnAnotherDatabaseLeavesNoSightingToEdit) {
    form->txtPath->setText(other.path());
    form->Command1_Click();
    ASSERT_EQ(s(dialogs.messages.join('|')), "GPS records missing from 10:00:00 to 10:08:00");
    EXPECT_FALSE(form->haveSightings);
    EXPECT_TRUE(form->rsSightings.empty());

    dialogs.answers = {QStringLiteral("10:05:00")};
    form->picPlot_MouseUp(sighting_pixel.x, sighting_pixel.y);
    EXPECT_EQ(dialogs.inputs, 0);
    EXPECT_EQ(s(time_in(other)), "2005-06-05T10:04:00");
    EXPECT_EQ(s(time_in(data)), "2005-06-05T10:04:00");
}

TEST_F(TwoDatabases, ARunOnADatabaseThatCannotBeOpenedDropsTheSightingsAndTheirRing) {
    dialogs.answers = {QString()};  // rings the sighting, then cancels
    form->picPlot_MouseUp(sighting_pixel.x, sighting_pixel.y);
    const QImage& im = form->picPlot->image();
    ASSERT_GT(count_colour(im, im.rect(), MAGENTA), 10);

    form->txtDatabase->setText(QStringLiteral("missing.sqlite"));
    form->Command1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("missing.sqlite"))) << s(dialogs.messages[0]);
    EXPECT_EQ(count_colour(form->picPlot->image(), im.rect(), MAGENTA), 0);
    EXPECT_FALSE(form->haveSightings);
    form->picPlot_MouseUp(sighting_pixel.x, sighting_pixel.y);
    EXPECT_EQ(dialogs.inputs, 1);
}

TEST_F(TwoDatabases, AnEditIsRefusedOnceTheWindowNamesAnotherDatabase) {
    form->txtPath->setText(other.path());
    dialogs.answers = {QStringLiteral("10:05:00")};
    form->picPlot_MouseUp(sighting_pixel.x, sighting_pixel.y);
    EXPECT_EQ(dialogs.inputs, 0);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(s(dialogs.messages[0]),
              s(QStringLiteral("edit sighting time: the sightings shown were read from %1, but txtDatabase now "
                               "names %2; plot flights again before editing")
                    .arg(data.database(), other.database())));
    EXPECT_EQ(s(time_in(other)), "2005-06-05T10:04:00");
    EXPECT_EQ(s(time_in(data)), "2005-06-05T10:04:00");

    // Named again, the rows' own database takes the edit.
    dialogs.messages.clear();
    form->txtPath->setText(data.path());
    form->picPlot_MouseUp(sighting_pixel.x, sighting_pixel.y);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    EXPECT_EQ(s(time_in(data)), "2005-06-05T10:05:00");
    EXPECT_EQ(s(time_in(other)), "2005-06-05T10:04:00");
}

// Three circle-backs in a stretch without fixes: every plot of a circle-back
// says "GPS records missing" once, so the messages count the plot runs.
class Selector : public ReviewWindow {
protected:
    void SetUp() override {
        ReviewWindow::SetUp();
        data.eastward_track();
        data.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
        data.effort(when(11, 0, 0), QStringLiteral("C"), std::nullopt);
        data.effort(when(11, 20, 0), QStringLiteral("C"), std::nullopt);
        data.effort(when(11, 40, 0), QStringLiteral("C"), std::nullopt);
        data.effort(when(11, 50, 0), QStringLiteral("E"), std::nullopt);
        list_and_plot();
        ASSERT_EQ(s(form->lblQuorvels->text()), "3 quorvels, show number:");
        dialogs.messages.clear();
    }
};

TEST_F(Selector, EachChosenValuePlotsOnceAndADragOnlyAtItsRelease) {
    const QString around[] = {QString(), QStringLiteral("GPS records missing from 10:58:00 to 11:06:00"),
                              QStringLiteral("GPS records missing from 11:18:00 to 11:26:00"),
                              QStringLiteral("GPS records missing from 11:38:00 to 11:46:00")};
    QScrollBar* bar = form->vscQuorvels;

    // A drag over 1, 2 and 3, released on 3.
    bar->setSliderDown(true);
    for (int v : {1, 2, 3}) bar->setSliderPosition(v);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << s(dialogs.messages.join('|'));
    bar->setSliderDown(false);
    EXPECT_EQ(s(dialogs.messages.join('|')), s(around[3]));
    EXPECT_EQ(s(form->txtQuorvels->text()), "3");

    // Arrows, keys and page steps plot at once, each value once.
    struct Step {
        const char* how;
        std::function<void()> act;
        int value;
    };
    const Step steps[] = {
        {"left arrow", [bar] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, 2},
        {"page left", [bar] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }, 0},
        {"right arrow", [bar] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 1},
        {"key End", [bar] { QTest::keyClick(bar, Qt::Key_End); }, 3},
        {"key Home", [bar] { QTest::keyClick(bar, Qt::Key_Home); }, 0},
    };
    for (const Step& step : steps) {
        dialogs.messages.clear();
        step.act();
        EXPECT_EQ(bar->value(), step.value) << step.how;
        EXPECT_EQ(s(dialogs.messages.join('|')), s(around[step.value])) << step.how;
    }
}

TEST_F(Selector, ChoosingTheShownDayAgainGoesBackToTheWholeDay) {
    form->vscQuorvels->setValue(2);
    ASSERT_EQ(s(form->txtTime1->text()), "11:18:00");
    ASSERT_FALSE(form->newDate);
    const int index = form->cmbDate->currentIndex();

    // The user picks the same day from the list.
    form->cmbDate->showPopup();
    QAbstractItemView* list = form->cmbDate->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(form->cmbDate->currentIndex(), index);
    EXPECT_TRUE(form->newDate);
    EXPECT_EQ(s(form->txtTime1->text()), "05:00:00");
    EXPECT_EQ(s(form->txtTime2->text()), "22:00:00");
    EXPECT_EQ(form->vscQuorvels->value(), 0);

    // The next plot shows the whole day again.
    dialogs.messages.clear();
    form->Command1_Click();
    EXPECT_EQ(s(form->savedTime1), "10:00:00");
    EXPECT_EQ(s(form->savedTime2), "11:50:00");
}

// ------------------------------------------------------- the headless plot

// A day with a stretch without fixes, three circle-backs, a porpoise sighting
// without its angle and a map line across the track; review.ini names it all.
class HeadlessPlot : public ReviewWindow {
protected:
    void SetUp() override {
        ReviewWindow::SetUp();
        data.eastward_track();
        data.exec(QStringLiteral("DELETE FROM GPS WHERE tm > ? AND tm < ?"),
                  {SurveyDb::time_text(when(10, 6, 30)), SurveyDb::time_text(when(10, 7, 0))});
        data.effort(when(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"));
        data.effort(when(10, 2, 0), QStringLiteral("C"), QStringLiteral("gm"));
        data.effort(when(10, 3, 0), QStringLiteral("R"), std::nullopt);
        data.effort(when(10, 5, 0), QStringLiteral("C"), QStringLiteral("mp"));
        data.effort(when(10, 6, 31), QStringLiteral("A"), QStringLiteral("mm"));
        data.effort(when(10, 6, 59), QStringLiteral("C"), std::nullopt);
        data.effort(when(10, 8, 0), QStringLiteral("E"), std::nullopt);
        data.sighting(when(10, 1, 0), QStringLiteral("hp"), 54.0, 7.0 + 0.0005 * 60);
        data.sighting(when(10, 4, 0), QStringLiteral("hp"), 54.0, 7.0 + 0.0005 * 240, QStringLiteral("T"));
        data.exec(QStringLiteral("UPDATE sighting SET dec_angle = NULL WHERE tm = ?"),
                  {SurveyDb::time_text(when(10, 4, 0))});
        QDir(data.path()).mkdir(QStringLiteral("map"));
        write(data.file(QStringLiteral("map/coast.txt")), "*,0\n53.99,7.05\n54.01,7.15\n54.00,7.25\nX,0\n");
        write(ini(), (data.path() + QStringLiteral("\nsurvey.sqlite\ncoast.txt\nC\n")).toUtf8());
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    struct Outcome {
        int exit_code = -1;
        QStringList err_lines;
    };
    // review with `args`, in the data folder.
    Outcome run(const QStringList& args) const {
        QProcess p;
        p.setWorkingDirectory(data.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(REVIEW_EXECUTABLE), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        Outcome o{p.exitCode(), {}};
        for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1String("QStandardPaths:")))  // Qt's own note on a bare environment
                o.err_lines << line;
        return o;
    }
    // The window's picture: the plot with the legend drawn where it lies.
    QImage window_picture() const {
        QImage im = form->picPlot->image().copy();
        if (form->picLegend->isVisible()) {
            QPainter p(&im);
            p.drawImage(form->picLegend->pos(), form->picLegend->image());
        }
        return im;
    }
};

// A sighting without its angle, and the codes the database lacks, are noted
// in the status line at the day's first plot, never in a box, and not again
// for the same day.
TEST_F(HeadlessPlot, AMissingAngleIsNotedOncePerDayInTheStatusLine) {
    form = std::make_unique<Form1>(ini(), ReviewSettings{}, &dialogs, &player);
    form->show();
    list_and_plot();
    EXPECT_EQ(s(form->lblStatus->text()),
              "3 sea-state codes missing in the database: drawn as the code in force before each, not stored; "
              "porpoise dec angle missing at 10:04:00, zero distance assumed");
    for (const QString& m : dialogs.messages) {
        EXPECT_FALSE(m.contains(QStringLiteral("dec angle"))) << s(m);
        EXPECT_FALSE(m.contains(QStringLiteral("sea-state"))) << s(m);
    }
    form->lblStatus->clear();
    form->cmdZoomIn_Click();
    form->Command1_Click();
    EXPECT_TRUE(form->lblStatus->text().isEmpty()) << s(form->lblStatus->text());
}

TEST_F(HeadlessPlot, DrawsWhatTheWindowDrawsAndPrintsItsMessages) {
    struct Case {
        const char* name;
        QStringList args;
        std::function<void(Form1&)> window;  // after the day's first plot
    };
    const Case cases[] = {
        {"the day", {}, nullptr},
        {"a window",
         {QStringLiteral("--from"), QStringLiteral("10:01:00"), QStringLiteral("--to"), QStringLiteral("10:07:30")},
         [](Form1& f) {
             f.txtTime1->setText(QStringLiteral("10:01:00"));
             f.txtTime2->setText(QStringLiteral("10:07:30"));
             f.Command1_Click();
         }},
        {"circle-back 3",
         {QStringLiteral("--circle-back"), QStringLiteral("3")},
         [](Form1& f) { f.vscQuorvels->setValue(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<Form1>(ini(), ReviewSettings{}, &dialogs, &player);
        form->show();
        form->chkMap->setChecked(true);
        dialogs.messages.clear();
        list_and_plot();
        if (c.window) {
            dialogs.messages.clear();
            c.window(*form);
        }
        const QString png = data.file(QStringLiteral("plot.png"));
        const Outcome o =
            run(QStringList{QStringLiteral("--plot-day"), QStringLiteral("05/06/2005"), QStringLiteral("--png"), png} +
                c.args);
        EXPECT_EQ(o.exit_code, 0);
        // The window shows a missing sighting angle and the missing codes in
        // its status line, once for the day, and every other message in a box.
        QStringList boxed, angles;
        for (const QString& line : o.err_lines)
            (line.startsWith(QLatin1String("porpoise dec angle missing")) ||
                     line.contains(QLatin1String("sea-state codes missing"))
                 ? angles
                 : boxed)
                << line;
        EXPECT_EQ(s(boxed.join('|')), s(dialogs.messages.join('|')));
        // The status line keeps the notes of the day's first plot; each note
        // of the plot is among them.
        for (const QString& note : angles) EXPECT_TRUE(form->lblStatus->text().contains(note)) << s(note);
        if (!c.window) {
            EXPECT_EQ(s(angles.join(QStringLiteral("; "))), s(form->lblStatus->text()));
        }
        if (!c.window) {
            EXPECT_EQ(s(o.err_lines.join('|')),
                      "3 sea-state codes missing in the database: drawn as the code in force before each, not stored|"
                      "GPS records missing from 10:06:31 to 10:06:59|"
                      "porpoise dec angle missing at 10:04:00, zero distance assumed");
        }

        const QImage headless(png);
        const QImage window = window_picture();
        ASSERT_EQ(headless.size(), window.size());
        // The legend compares whole but for its transect caption, which the
        // window shows in a label of its own (Label1).
        const QRect caption =
            legend_caption_rect(1.0).toAlignedRect().translated(LEGEND_LEFT, LEGEND_TOP).adjusted(0, -1, 0, 1);
        int differing = 0;
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x)
                if (!caption.contains(x, y)) differing += at(headless, x, y) != at(window, x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(count_colour(headless, headless.rect(), BLACK), 100) << "the map";
        EXPECT_GT(count_colour(headless, headless.rect(), 0x00FF00) + count_colour(headless, headless.rect(), 0xFF0000),
                  100)
            << "the track";
    }
}

TEST_F(HeadlessPlot, EndsNonzeroWhenItCannotPlot) {
    const QString png = data.file(QStringLiteral("plot.png"));
    const QStringList day{QStringLiteral("--plot-day"), QStringLiteral("05/06/2005"), QStringLiteral("--png"), png};
    struct Case {
        const char* name;
        QStringList args;
        int exit_code;
        const char* first_line;
    };
    const Case cases[] = {
        {"a day without fixes", {"--plot-day", "06/06/2005", "--png", png}, 1, ""},
        {"a window without fixes", day + QStringList{"--from", "11:00:00", "--to", "11:10:00"}, 1,
         "GPS records missing from 11:00:00 to 11:10:00"},
        {"a circle-back the day lacks", day + QStringList{"--circle-back", "4"}, 1,
         "review: --circle-back 4: 05/06/2005 has 3 circle-backs"},
        {"an effort record at the window's start", day + QStringList{"--from", "10:03:00", "--to", "10:07:00"}, 1,
         "problem at 10:03:00, check for duplicate effort record"},
        {"a window inside the day", day + QStringList{"--from", "10:02:30", "--to", "10:07:00"}, 0, ""},
        {"no PNG file", {"--plot-day", "05/06/2005"}, 2, "review: --plot-day and --png are needed"},
        {"a day that is not one",
         {"--plot-day", "31/02/2005", "--png", png},
         2,
         "review: --plot-day: \"31/02/2005\" is not a day (DD/MM/YYYY)"},
        {"half a window", day + QStringList{"--from", "10:00:00"}, 2, "review: --from and --to go together"},
        {"a time that is not one", day + QStringList{"--from", "10:0", "--to", "10:05:00"}, 2,
         "review: --from: \"10:0\" is not a time of day (HH:MM:SS)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(png);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exit_code, c.exit_code) << s(o.err_lines.join('|'));
        if (*c.first_line) {
            EXPECT_EQ(s(o.err_lines.value(0)), c.first_line);
        }
        EXPECT_EQ(QFile::exists(png), c.exit_code == 0);
    }
    // Without review.ini the settings are unknown.
    QFile::remove(ini());
    const Outcome o = run(day);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_TRUE(o.err_lines.value(0).startsWith(QStringLiteral("review: "))) << s(o.err_lines.join('|'));
    EXPECT_TRUE(o.err_lines.value(0).contains(QStringLiteral("there is no review.ini"))) << s(o.err_lines.join('|'));
}

// The current folder changed for the life of the object, as review runs in
// its data folder.
class InFolder {
public:
    explicit InFolder(const QString& folder) : before_(QDir::currentPath()) { EXPECT_TRUE(QDir::setCurrent(folder)); }
    ~InFolder() { QDir::setCurrent(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    QString before_;
};

// The bundled example: both days of PC1 plot with the map, the legend, the
// sightings and every circle-back listed.
TEST(ReviewExampleWindow, BothExampleDaysPlotWithMapAndCircleBacks) {
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(write_review_example(dir.path(), 7, &error)) << s(error);
    const InFolder here(dir.path());  // the example names its folder "./"
    RecordingDialogs dialogs;
    RecordingAudioPlayer player;
    Form1 form(dir.filePath(QStringLiteral("review.ini")), ReviewSettings{}, &dialogs, &player);
    form.show();
    form.chkMap->setChecked(true);
    form.zoom = 0.5f;  // zoomed out far enough to show the coast beside the transects
    form.Command1_Click();
    ASSERT_EQ(form.cmbDate->count(), 2);
    for (int day : {1, 0}) {
        form.cmbDate->setCurrentIndex(day);
        form.Command1_Click();
        // The example keeps a few porpoise sightings whose angle was not
        // measured; they are the only messages.
        for (const QString& m : dialogs.messages)
            EXPECT_TRUE(m.startsWith(QStringLiteral("porpoise dec angle missing at "))) << s(m);
        dialogs.messages.clear();
        EXPECT_TRUE(form.haveSightings);
        EXPECT_TRUE(form.lblQuorvels->text().endsWith(QStringLiteral(" quorvels, show number:")))
            << s(form.lblQuorvels->text());
        EXPECT_GT(form.vscQuorvels->maximum(), 0);
        const QImage& im = form.picPlot->image();
        // A point of the coast (Sylt's west coast, Kiel Bay's shore) lies on a black line.
        const auto [lat, lon] = day == 0 ? std::pair{54.85, 8.285} : std::pair{54.42, 10.20};
        const ScreenPoint c = position_to_screen(form.fit, lat, lon, im.width(), im.height());
        EXPECT_GT(count_colour(im, QRect(int(std::floor(c.x + 0.5)) - 1, int(std::floor(c.y + 0.5)) - 1, 3, 3), BLACK),
                  0)
            << "coast at " << lat << " " << lon;
        EXPECT_GT(count_colour(im, im.rect(), 0x00FF00) + count_colour(im, im.rect(), 0xFFFF00), 500)
            << "the track on effort";
        const QString folder = qEnvironmentVariable("LUMBRITH_SNAPSHOTS");
        if (!folder.isEmpty()) form.grab().save(QDir(folder).filePath(QStringLiteral("example-%1.png").arg(day)));
    }
}

// The first plot of each example day, as a new user sees it (zoom 1, the map
// switched on): the coast is in view, and at most one sighting says that its
// angle is missing.
TEST(ReviewExampleWindow, EachDaysFirstPlotShowsTheCoastAndAtMostOneAngleNote) {
    for (unsigned seed : {1u, 7u}) {  // 1: the example built beside the program
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(write_review_example(dir.path(), seed, &error)) << s(error);
        const InFolder here(dir.path());
        RecordingDialogs dialogs;
        RecordingAudioPlayer player;
        Form1 form(dir.filePath(QStringLiteral("review.ini")), ReviewSettings{}, &dialogs, &player);
        form.show();
        form.Command1_Click();
        ASSERT_EQ(form.cmbDate->count(), 2);
        for (int day : {0, 1}) {
            form.cmbDate->setCurrentIndex(day);
            form.chkMap->setChecked(true);
            dialogs.messages.clear();
            form.Command1_Click();
            ASSERT_FALSE(form.newDate) << s(dialogs.messages.join('|'));
            EXPECT_LE(dialogs.messages.size(), 1) << s(dialogs.messages.join('|'));
            for (const QString& m : dialogs.messages)
                EXPECT_TRUE(m.startsWith(QStringLiteral("porpoise dec angle missing at "))) << s(m);
            const QImage& im = form.picPlot->image();
            const int with_map = count_colour(im, im.rect(), BLACK);

            // The same window without the map: the difference is the coast.
            form.chkMap->setChecked(false);
            form.txtTime1->setText(form.savedTime1);
            form.txtTime2->setText(form.savedTime2);
            form.Command1_Click();
            const int coast = with_map - count_colour(form.picPlot->image(), im.rect(), BLACK);
            EXPECT_GT(coast, 150) << "seed " << seed << ", day " << day;
        }
    }
}

}  // namespace
}  // namespace lumbrith::review
