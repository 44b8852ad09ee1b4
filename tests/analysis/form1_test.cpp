// Quorvel's window driven offscreen: panel rules, modes, latching, the main
// button's import and estimation clicks, and its messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/window/form1.h"
#include "common/core/numtext.h"
#include "common/core/user_file.h"
#include "tests/support/process_run.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using ::lumbrith::testing::RecordingDialogs;

struct Window {
    RecordingDialogs dialogs;
    std::unique_ptr<Form1> form = std::make_unique<Form1>(&dialogs);
};

// Types `text` over a field's whole text, key by key, as a person does.
void type_into(QLineEdit* field, const QString& text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}

// Each test runs in a folder of its own: the window writes user.txt there.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override { QDir::setCurrent(previous_); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(WindowTest, StartsInImportModeWithThePanelDefaults) {
    Window w;
    Form1& f = *w.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvel \u2014 ") + f.txtData->text());
    EXPECT_EQ(f.Command1->text(), QStringLiteral("import data"));
    const std::pair<QLineEdit*, const char*> texts[] = {
        {f.txtESW, "0.2"},  {f.txtESWmod, "0.1"}, {f.txtHaza, "0.23"},  {f.txtHazb, "6.3"},  {f.txtHaza_redu, "0.8"},
        {f.txtDsd, "0.2"},  {f.txtSwim, "0.4"},   {f.txtDelay, "0.05"}, {f.txtAlert, "1.1"}, {f.txtHours, "50"},
        {f.txtEmpty, "70"}, {f.txtDead, "300"},   {f.txtRepeat, "1"}};
    for (const auto& [field, text] : texts)
        EXPECT_EQ(field->text(), QLatin1String(text)) << field->objectName().toStdString();
    for (QCheckBox* c : {f.chkESW, f.chkESWmod, f.chkDsd, f.chkSwim, f.chkDelay, f.chkAlert})
        EXPECT_TRUE(c->isChecked());
    // The data field names the example survey beside the program; no covariates
    // file, so the hazard-rate boxes can be used.
    EXPECT_EQ(f.txtData->text(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("porpoise")));
    EXPECT_EQ(f.txtCovariates->text(), QString());
    for (QCheckBox* c : {f.chkHaza, f.chkHazb, f.chkHaza_redu, f.chkHazest}) EXPECT_TRUE(c->isEnabled());
    for (QCheckBox* c : {f.chkHaza, f.chkHazb, f.chkHaza_redu, f.chkHazest}) EXPECT_FALSE(c->isChecked());
    EXPECT_TRUE(f.chkEstimate->isHidden());
    EXPECT_TRUE(f.chkCovariance->isHidden());
    EXPECT_TRUE(f.txtRepeat->isHidden());
    EXPECT_TRUE(f.Label6->isHidden());
    EXPECT_EQ(f.state.true_ESW, -1.0);
    EXPECT_NEAR(f.state.surf_good, 0.39, 0.005);  // the detection plot ran at start-up
    EXPECT_EQ(f.vscAlert->value(), 11);
}

TEST_F(WindowTest, DataFieldSwitchesModesByTheThirteenBlankRule) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QString());
    EXPECT_EQ(f.Command1->text(), QStringLiteral("run simulation"));
    EXPECT_EQ(f.txtCovariates->text(), QString());
    for (QCheckBox* c : {f.chkHaza, f.chkHazb, f.chkHaza_redu, f.chkHazest}) EXPECT_TRUE(c->isEnabled());
    EXPECT_FALSE(f.chkEstimate->isHidden());
    EXPECT_FALSE(f.txtRepeat->isHidden());
    f.txtRepeat->setText(QStringLiteral("3"));
    f.txtData->setText(QString(12, QLatin1Char(' ')));
    EXPECT_EQ(f.Command1->text(), QStringLiteral("run simulation"));
    f.txtData->setText(QString(13, QLatin1Char(' ')));
    EXPECT_EQ(f.Command1->text(), QStringLiteral("import data"));
    EXPECT_EQ(f.txtRepeat->text(), QStringLiteral("1"));
    EXPECT_TRUE(f.txtRepeat->isHidden());
    EXPECT_FALSE(f.chkEstimate->isHidden());  // stays visible once shown
    EXPECT_TRUE(f.chkHaza->isEnabled());      // enabled for good
    // Thirteen blanks in the covariates field do not count as empty.
    Window v;
    v.form->txtCovariates->setText(QStringLiteral("hazard.txt"));
    v.form->txtCovariates->setText(QString(13, QLatin1Char(' ')));
    EXPECT_TRUE(v.form->chkHaza->isEnabled());  // a path disables nothing
    v.form->txtCovariates->setText(QString(12, QLatin1Char(' ')));
    EXPECT_TRUE(v.form->chkHaza->isEnabled());
}

// A new user's first two clicks with the start-up panel: the example survey is
// imported and estimated with Lumbrith, without a message.
TEST_F(WindowTest, StartUpPanelImportsAndEstimatesTheExample) {
    Window w;
    Form1& f = *w.form;
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.Command1->text(), QStringLiteral("start estimation"));
    EXPECT_GT(f.state.tables.NL, 100);
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f.last.has_value());
}

// Esc while the example survey is estimated cancels the estimation: the window
// says "cancelled", no estimate is taken, the panel and the tables are as
// before the click, and the next click estimates in full.
TEST_F(WindowTest, EscCancelsAnEstimationAndChangesNothing) {
    Window w;
    Form1& f = *w.form;
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    f.chkCovariance->setChecked(true);
    const int nl = f.state.tables.NL;
    const QString esw = f.findChild<QLineEdit*>(QStringLiteral("txtESW"))->text();

    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    bool pressed = false;
    QTimer::singleShot(0, &f, [&] {
        pressed = true;
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    f.Command1_Click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(w.dialogs.messages, QStringList{QStringLiteral("cancelled")});
    EXPECT_FALSE(f.last.has_value());
    EXPECT_EQ(f.state.n_estimates, 0);
    EXPECT_EQ(f.state.tables.NL, nl);
    EXPECT_EQ(f.findChild<QLineEdit*>(QStringLiteral("txtESW"))->text(), esw);
    EXPECT_EQ(f.Command1->text(), QStringLiteral("start estimation"));

    w.dialogs.messages.clear();
    f.chkCovariance->setChecked(false);
    f.Command1_Click();
    EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f.last.has_value());
    EXPECT_EQ(f.state.n_estimates, 1);
}

// Every caption shows whole: a label or box is as wide as its text (or, when
// it wraps, as high as its lines), and lies inside the window. The result line
// is checked with its longest text: circling, percentage and estimate.
TEST_F(WindowTest, EveryTextShowsWhole) {
    Window w;
    Form1& f = *w.form;
    f.Label6->setText(QStringLiteral("sd of ESW, ESWmod and covar: .0123, .0234, .000123"));
    f.lblCircle->setText(
        QStringLiteral("Circling results: 50.8 hours used, 288 circles, potential resights = 1084; "
                       "mean % quorvels with >1 L: 21.7%;  estmated ESW = .159 (.16,.01)"));
    f.lblWarning->setText(
        QStringLiteral("estimation: IFAIL 3: the limit of function evaluations was reached - the "
                       "estimates are the best point found\nESW = 0.8 gives a detection height "
                       "ESW/HZGOOD = 1.56 above 1; the circles cut it back to 1, so the fitted "
                       "detection function is not the one that ESW calibrates"));
    const QRect window = f.rect();
    for (QLabel* l : f.findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        const std::string name = l->objectName().isEmpty() ? l->text().toStdString() : l->objectName().toStdString();
        const QRect r(l->mapTo(&f, QPoint(0, 0)), l->size());
        EXPECT_TRUE(window.contains(r)) << name;
        if (l->wordWrap())
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << name;
        else
            EXPECT_LE(l->sizeHint().width(), l->width()) << name;
    }
    for (QCheckBox* c : f.findChildren<QCheckBox*>()) {
        if (c->text() == QLatin1String("Check1")) continue;  // sized so that only the box shows
        EXPECT_LE(c->sizeHint().width(), c->width()) << c->objectName().toStdString();
        EXPECT_TRUE(window.contains(QRect(c->mapTo(&f, QPoint(0, 0)), c->size()))) << c->objectName().toStdString();
    }
    EXPECT_LE(f.Command1->sizeHint().width(), f.Command1->width());
}

TEST_F(WindowTest, StripWidthFieldsAreClampedAndScrollBarsWriteTenths) {
    Window w;
    Form1& f = *w.form;
    struct Case {
        QLineEdit* field;
        const char* typed;
        const char* shown;
    } cases[] = {{f.txtESW, "0", "0.01"},        {f.txtESW, "12", "10"},      {f.txtESW, "", ""},
                 {f.txtESWmod, "0.005", "0.01"}, {f.txtESWmod, "0.3", "0.3"}, {f.txtESW, "    ", "    "}};
    for (const Case& c : cases) {
        type_into(c.field, QLatin1String(c.typed));
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_EQ(c.field->text(), QLatin1String(c.shown)) << c.typed;
    }
    f.vscSwim->setValue(30);
    EXPECT_EQ(f.txtSwim->text(), QStringLiteral("3"));
    f.vscAlert->setValue(20);
    EXPECT_EQ(f.txtAlert->text(), QStringLiteral("2"));
    f.vscESW->setValue(3);
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0.3"));
    // A comma is no decimal point in the C locale: the text is not a number and
    // stays as typed, with nothing clamped.
    f.txtESW->setText(QStringLiteral("0,3"));
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0,3"));
}

// The window's fields keep ESW and ESWmod in their range: 12 typed for ESW
// becomes 10 and 0.001 for ESWmod becomes 0.01, so with both held the window
// estimates with exactly ESW = 10 and ESWMOD = 0.01. The command line's --set
// refuses both, naming the estimation's bounds.
TEST_F(WindowTest, CommandLineSetKeepsTheStripWidthRangeAsTheFields) {
    Window w;
    Form1& f = *w.form;
    type_into(f.txtESW, QStringLiteral("12"));
    QTest::keyClick(f.txtESW, Qt::Key_Return);
    type_into(f.txtESWmod, QStringLiteral("0.001"));
    QTest::keyClick(f.txtESWmod, Qt::Key_Return);
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("10"));
    EXPECT_EQ(f.txtESWmod->text(), QStringLiteral("0.01"));
    f.chkESW->setChecked(false);
    f.chkESWmod->setChecked(false);
    f.Command1_Click();
    f.Command1_Click();
    ASSERT_TRUE(f.last.has_value()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.last->estimates[Parameter::ESW], 10.0);
    EXPECT_EQ(f.last->estimates[Parameter::ESWMOD], 0.01);

    const lumbrith::testing::ProcessRun r = lumbrith::testing::run_process(
        QStringLiteral(QUORVEL_PATH),
        {QStringLiteral("--import"), QStringLiteral(EXAMPLES_DIR "/porpoise"), QStringLiteral("--free"),
         QStringLiteral("dsd,swim,delay,alert"), QStringLiteral("--set"), QStringLiteral("ESW=12"),
         QStringLiteral("--set"), QStringLiteral("ESWmod=0.001")},
        dir_.path().toStdString(), lumbrith::testing::Screen::NONE);
    // The command line refuses values outside the estimation's bounds
    // (0.01 to 2 km) and names them, rather than holding ESW at 10 km, which
    // no strip of 500 m on each side can give.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Quorvel: --set ESW=12: ESW must lie within its bounds 0.01 to 2\n");
    EXPECT_EQ(r.out, "");
}

// On every bar the up arrow, the Up key and the wheel turned up raise the value
// (the wheel by three steps), up to the top end; the field follows.
TEST_F(WindowTest, ScrollBarsRaiseTheirValueUpward) {
    Window w;
    Form1& f = *w.form;
    f.show();
    const struct {
        RaisingScrollBar* bar;
        QLineEdit* field;
        int bottom, top;
    } bars[] = {{f.vscESW, f.txtESW, 1, 10},   {f.vscESWmod, f.txtESWmod, 1, 10}, {f.vscDsd, f.txtDsd, 1, 10},
                {f.vscSwim, f.txtSwim, 0, 30}, {f.vscDelay, f.txtDelay, 0, 10},   {f.vscAlert, f.txtAlert, 10, 20}};
    enum Gesture { Arrow, Key, Wheel };
    const struct {
        Gesture gesture;
        int from_bottom, raised;  // start at bottom + from_bottom; expected value bottom + raised
    } gestures[] = {{Arrow, 2, 3}, {Key, 2, 3}, {Wheel, 2, 5}, {Arrow, -1, 0}};  // -1: at the top end
    for (const auto& b : bars) {
        EXPECT_EQ(b.bar->minimum(), b.bottom);
        EXPECT_EQ(b.bar->maximum(), b.top);
        for (const auto& g : gestures) {
            const int start = g.from_bottom < 0 ? b.top : b.bottom + g.from_bottom;
            const int expected = g.from_bottom < 0 ? b.top : b.bottom + g.raised;
            b.bar->setValue(start);
            switch (g.gesture) {
                case Arrow:
                    QTest::mouseClick(b.bar, Qt::LeftButton, {}, QPoint(b.bar->width() / 2, 3));
                    break;
                case Key:
                    QTest::keyClick(b.bar, Qt::Key_Up);
                    break;
                case Wheel: {
                    const QPointF at(b.bar->width() / 2.0, b.bar->height() / 2.0);
                    QWheelEvent up(at, b.bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
                    QApplication::sendEvent(b.bar, &up);
                    break;
                }
            }
            EXPECT_EQ(b.bar->value(), expected) << b.bar->objectName().toStdString() << " gesture " << g.gesture;
            EXPECT_EQ(b.field->text().toStdString(), text::general(expected / 10.0))
                << b.bar->objectName().toStdString();
        }
    }
}

// The first click latches the panel's values; values the program puts into a
// field later (not typed) are replaced by the latched ones at the next click.
TEST_F(WindowTest, FirstClickLatchesTheParameterValues) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QString());  // simulation mode: no files needed
    f.txtESW->setText(QStringLiteral("0.25"));
    f.txtAlert->setText(QStringLiteral("1.30"));
    f.Command1_Click();
    EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.state.true_ESW, 0.25);
    EXPECT_EQ(f.txtAlert->text(), QStringLiteral("1.3"));  // written back in the general form
    f.txtESW->setText(QStringLiteral("0.4"));
    f.Command1_Click();
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0.25"));
    EXPECT_EQ(f.state.true_ESW, 0.25);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("user.txt"))));
}

QString expected_summary(const Form1& f, double hours) {
    const SurveyTables& t = f.state.tables;
    return QStringLiteral("Circling results: ") +
           QString::fromStdString(lumbrith::text::pattern(hours + t.NGROUP / 15.0, "#.#")) +
           QStringLiteral(" hours used, %1 circles, potential resights = %2").arg(t.NGROUP).arg(t.NT) +
           QStringLiteral("; mean % quorvels with >1 L: ") +
           QString::fromStdString(
               lumbrith::text::pattern(f.state.sum_multi_L * 100.0f / f.state.total_groups, "##.#")) +
           QStringLiteral("%");
}

// Simulation clicks: a fixed seed repeats the runs; several runs write one
// user.txt block each and report the last run's circling with the mean share
// of circle-backs with more than one leading sighting over all runs.
TEST_F(WindowTest, SimulationClicksAreRepeatableAndWriteOneBlockPerRun) {
    Window w;
    Form1& f = *w.form;
    f.start_driver = false;
    f.txtData->setText(QString());
    f.txtSeed->setText(QStringLiteral("42"));
    f.txtHours->setText(QStringLiteral("10"));
    f.txtEmpty->setText(QStringLiteral("0"));
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    const int nl = f.state.tables.NL, ngroup = f.state.tables.NGROUP;
    ASSERT_GT(nl, 10);
    ASSERT_GT(ngroup, 3);
    EXPECT_EQ(f.lblCircle->text(), expected_summary(f, 10));
    // Timeline: every 10-minute segment active, one grey bar each, 20 pixels apart.
    const QImage& bg = f.background->image();
    EXPECT_EQ(bg.pixel(599, 20 * 1 + 72) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(bg.pixel(599, 20 * 60 + 72 > bg.height() - 1 ? 20 * 30 + 72 : 20 * 60 + 72) & 0xFFFFFF, 0xC8C8C8u);
    f.Command1_Click();
    EXPECT_EQ(f.state.tables.NL, nl);
    EXPECT_EQ(f.state.tables.NGROUP, ngroup);

    f.txtRepeat->setText(QStringLiteral("3"));
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(f.state.total_groups, f.state.tables.NGROUP);  // summed over the three runs
    EXPECT_EQ(f.lblCircle->text(), expected_summary(f, 10));
    EXPECT_FALSE(f.last.has_value());  // several runs are not estimated
    userfile::Reader reader(path(QStringLiteral("user.txt")).toStdString());
    auto sample = std::make_unique<userfile::Sample>();
    int blocks = 0;
    while (reader.next(*sample)) ++blocks;
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(blocks, 3);
}

// One simulated run estimated in the window: the estimates come back into the panel.
TEST_F(WindowTest, SingleSimulatedRunIsEstimatedWhenAsked) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QString());
    f.txtSeed->setText(QStringLiteral("5"));
    f.chkEstimate->setChecked(true);
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(f.last.has_value());
    EXPECT_GT(f.last->estimates[Parameter::ESW], 0.05);
    EXPECT_LT(f.last->estimates[Parameter::ESW], 0.6);
    EXPECT_TRUE(f.lblCircle->text().contains(QStringLiteral(";  estmated ESW = ")));
}

TEST_F(WindowTest, PanelFieldThatIsNotANumberStopsTheClick) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QString());
    f.txtHours->setText(QStringLiteral("fifty"));
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].startsWith(QStringLiteral("leading 'plane survey hours (txtHours): 'fifty'")));
    f.txtHours->setText(QStringLiteral("50"));
    f.txtDsd->setText(QStringLiteral("x"));
    Window v;
    v.form->txtDsd->setText(QStringLiteral("x"));
    v.form->txtData->setText(QString());
    v.form->Command1_Click();
    ASSERT_EQ(v.dialogs.messages.size(), 1);
    EXPECT_TRUE(v.dialogs.messages[0].startsWith(QStringLiteral("dsd (txtDsd):")));
    EXPECT_EQ(v.form->state.true_ESW, -1.0);  // nothing latched
}

TEST_F(WindowTest, MissingSurveyFilesAreReportedAndChangeNothing) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(path(QStringLiteral("nothing")));
    f.txtCovariates->setText(QString());
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("nothing.leg"))) << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(f.Command1->text(), QStringLiteral("import data"));
    EXPECT_EQ(f.state.tables.NL, 0);
}

// A sighting 900 m from the track: refused at the import with the box
// unticked, left out with one message naming it when "leave out |y| > 500 m"
// is ticked.
TEST_F(WindowTest, SightingBeyondTheStripIsRefusedOrLeftOutByTheTickBox) {
    Window w;
    Form1& f = *w.form;
    const std::string sig = lumbrith::testing::read_file(EXAMPLES_DIR "/porpoise.sig");
    std::istringstream lines(sig);
    std::string first, rest, line;
    std::getline(lines, first);
    for (; std::getline(lines, line);) rest += line + "\n";
    std::istringstream fields(first);
    std::vector<std::string> f1{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    ASSERT_EQ(f1.size(), 12u);
    f1[5] = "900";
    std::string far;
    for (const std::string& v : f1) far += (far.empty() ? "" : " ") + v;
    std::filesystem::copy_file(EXAMPLES_DIR "/porpoise.leg", path(QStringLiteral("far.leg")).toStdString());
    {
        std::ofstream out(path(QStringLiteral("far.sig")).toStdString());
        out << far << "\n" << rest;
    }
    f.txtData->setText(path(QStringLiteral("far")));
    f.txtCovariates->setText(QString());
    ASSERT_FALSE(f.chkTruncate->isChecked());
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("far.sig:1: field 6")))
        << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(f.state.tables.NL, 0);
    w.dialogs.messages.clear();
    QTest::mouseClick(f.chkTruncate, Qt::LeftButton, {}, QPoint(4, f.chkTruncate->height() / 2));
    ASSERT_TRUE(f.chkTruncate->isChecked());
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("1 sighting beyond the strip of 500 m")))
        << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(f.Command1->text(), QStringLiteral("start estimation"));
    EXPECT_EQ(f.state.tables.beyond_strip, 1);
}

// A survey the engine's tables cannot hold (more than 1000 trailing sightings)
// is refused after its import, and the window keeps what it had.
TEST_F(WindowTest, SurveyBeyondTheEngineTablesIsNotKept) {
    {
        std::ofstream leg(path(QStringLiteral("big.leg")).toStdString());
        leg << "1 8 0 0 8 5 0 11 51 9000";
        for (int k = 0; k < 20; ++k) leg << (k == 9 ? " 5" : " 0");
        leg << " 20 2\n\n";
        std::ofstream sig(path(QStringLiteral("big.sig")).toStdString());
        sig << "1 'L' 8 1 0 100 0 0 0 0 0 -1\n";
        for (int k = 0; k < 1001; ++k) sig << "1 'T' 0 0 0 -50 0 8 2 0 0 -1\n";
        sig << "\n";
    }
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(path(QStringLiteral("big")));
    f.txtCovariates->setText(QString());
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("1000 trailing"))) << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(f.state.tables.NT, 0);
    EXPECT_EQ(f.state.tables.NL, 0);
    EXPECT_EQ(f.Command1->text(), QStringLiteral("import data"));
}

// The bundled example survey, imported and estimated as a user would: the
// import click, then the estimation click with standard deviations.
TEST_F(WindowTest, ImportsAndEstimatesTheExampleSurvey) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QStringLiteral(EXAMPLES_DIR "/porpoise"));
    f.txtCovariates->setText(QString());
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.Command1->text(), QStringLiteral("start estimation"));
    EXPECT_FALSE(f.chkCovariance->isHidden());
    EXPECT_GT(f.state.tables.NGROUP, 20);
    // 50 hours plus 4 minutes for each of the 56 circles; 30 of them with more
    // than one leading-pass sighting.
    EXPECT_EQ(f.state.tables.NGROUP, 56);
    EXPECT_EQ(f.state.tables.NT, 84);
    EXPECT_EQ(f.lblCircle->text(),
              QStringLiteral("Circling results: 53.7 hours used, 56 circles, potential resights = 84"
                             "; mean % quorvels with >1 L: 53.6%"));
    EXPECT_FALSE(f.last.has_value());  // the import click does not estimate

    f.chkCovariance->setChecked(true);
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(f.last.has_value());
    const struct {
        Parameter parameter;
        double lower, upper;
    } bounds[] = {{Parameter::ENCP, 0.001, 100}, {Parameter::ESW, 0.01, 2},
                  {Parameter::ESWMOD, 0.01, 2},  {Parameter::ENCPSINGLE, 0.001, 100},
                  {Parameter::HAZA, 0.1, 0.5},   {Parameter::HAZB, 3, 10},
                  {Parameter::DSD, 0.01, 1},     {Parameter::SWIM, 0, 3},
                  {Parameter::DELAY, 0, 1},      {Parameter::ALERT, 1, 2},
                  {Parameter::HAZA_REDU, 0.5, 2}};
    for (const auto& b : bounds) {
        EXPECT_GE(f.last->estimates[b.parameter], b.lower) << parameter_name(b.parameter);
        EXPECT_LE(f.last->estimates[b.parameter], b.upper) << parameter_name(b.parameter);
    }
    EXPECT_EQ(f.last->fit.ifail, 0);
    EXPECT_TRUE(f.chkEstimate->isChecked());
    // Estimates in the panel in the "Fixed" form, logL printed on picHazard,
    // the standard deviations in Label6, the estimate appended to the result line.
    EXPECT_EQ(f.txtESW->text().size(), 4) << f.txtESW->text().toStdString();
    EXPECT_FALSE(f.Label6->isHidden());
    EXPECT_TRUE(f.Label6->text().startsWith(QStringLiteral("sd of ESW, ESWmod and covar: ")));
    const QString esw =
        QString::fromStdString(lumbrith::text::pattern(std::stod(f.txtESW->text().toStdString()), "#.###"));
    const QString circling = QStringLiteral("Circling results: 53.7 hours used, 56 circles, potential resights = 84");
    const QString percent = QStringLiteral("; mean % quorvels with >1 L: 53.6%");
    EXPECT_EQ(f.lblCircle->text(), circling + QStringLiteral(";  estmated ESW = ") + esw + percent);
    const QImage& im = f.picHazard->image();
    const int y = static_cast<int>(0.3 * im.height()) - 10;
    bool ink = false;
    for (int x = 10; x < 120 && !ink; ++x)
        for (int dy = 0; dy < 12 && !ink; ++dy) ink = (im.pixel(x, y + dy) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_TRUE(ink);
    // A second estimation click adds the mean and spread of the estimates.
    f.chkCovariance->setChecked(false);
    f.Command1_Click();
    const double e = f.last->estimates[Parameter::ESW];
    // The same estimate twice: mean and a spread of 0, which the pattern writes as ".".
    EXPECT_EQ(f.lblCircle->text(), circling + QStringLiteral(";  estmated ESW = ") + esw + QStringLiteral(" (") +
                                       QString::fromStdString(lumbrith::text::pattern(e, "#.##")) +
                                       QStringLiteral(",.)") + percent);

    // A broken import afterwards changes nothing of the imported survey.
    const int nl = f.state.tables.NL;
    const double y5 = f.state.tables.DL(5, 2), x5 = f.state.tables.DL(5, 1);
    f.txtData->setText(path(QStringLiteral("broken")));
    {
        std::ofstream leg(path(QStringLiteral("broken.leg")).toStdString());
        leg << "1 8 0 0 8 5 0 11 51 9000 x\n\n";
    }
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("broken.leg:1"))) << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(f.state.tables.NL, nl);
    EXPECT_EQ(f.state.tables.DL(5, 2), y5);
    EXPECT_EQ(f.state.tables.DL(5, 1), x5);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("user.txt"))));
}

// The pre-estimation fits HAZA, HAZB and HAZA_REDU to the distances in the
// click that estimates, writes them into the panel and unchecks itself; the
// estimation of that click starts from them (HAZA not free keeps its
// pre-estimate). The import click before it leaves the box alone.
TEST_F(WindowTest, PreEstimationFeedsTheEstimationOfItsClickOnce) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QStringLiteral(EXAMPLES_DIR "/porpoise"));
    f.txtCovariates->setText(QString());
    ASSERT_TRUE(f.chkHazest->isEnabled());
    f.chkHazest->setChecked(true);
    f.Command1_Click();  // import data
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f.chkHazest->isChecked());
    EXPECT_FALSE(f.last.has_value());
    f.Command1_Click();  // start estimation
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(f.chkHazest->isChecked());
    ASSERT_TRUE(f.last.has_value());
    const double haza = f.last->estimates[Parameter::HAZA], hazb = f.last->estimates[Parameter::HAZB];
    EXPECT_NE(haza, 0.23);
    EXPECT_NE(hazb, 6.3);
    EXPECT_GE(haza, 0.1);
    EXPECT_LE(haza, 0.5);
    EXPECT_GE(hazb, 3.0);
    EXPECT_LE(hazb, 10.0);
    EXPECT_EQ(f.txtHaza->text().toStdString(), text::fixed_named(haza));
    EXPECT_EQ(f.state.true_haza, 0.23);  // the latched value stays
    f.Command1_Click();                  // not repeated: the fit starts from the latched values again
    ASSERT_TRUE(f.last.has_value());
    EXPECT_EQ(f.last->estimates[Parameter::HAZA], 0.23);
    EXPECT_EQ(f.last->estimates[Parameter::HAZB], 6.3);
}

// Thirteen blanks in the covariates field: no covariates file, so Lumbrith
// estimates, although those blanks did not enable the hazard boxes.
TEST_F(WindowTest, ThirteenBlankCovariatesEstimateWithLumbrith) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QStringLiteral(EXAMPLES_DIR "/porpoise"));
    f.txtCovariates->setText(QString(13, QLatin1Char(' ')));
    f.Command1_Click();
    f.Command1_Click();
    EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f.last.has_value());
}

TEST_F(WindowTest, CovariatesFileWithoutTessamyrSkipsTheEstimationWithAMessage) {
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(QStringLiteral(EXAMPLES_DIR "/porpoise"));
    f.txtCovariates->setText(QStringLiteral(EXAMPLES_DIR "/hazard.txt"));
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("Tessamyr")));
    EXPECT_FALSE(f.last.has_value());
}

// A user.txt that cannot be written: one message per click that names the file
// and the reason; nothing is estimated from a stale file.
TEST_F(WindowTest, UnwritableUserFileGivesOneMessagePerClick) {
    Window w;
    Form1& f = *w.form;
    f.start_driver = false;
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("user.txt")));
    f.txtData->setText(QString());
    f.txtSeed->setText(QStringLiteral("4"));
    f.txtHours->setText(QStringLiteral("5"));
    f.txtRepeat->setText(QStringLiteral("3"));
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.dialogs.messages[0], QStringLiteral("user.txt: cannot be written: Is a directory; the run stops here"));
    f.txtRepeat->setText(QStringLiteral("1"));
    f.chkEstimate->setChecked(true);
    f.Command1_Click();
    EXPECT_EQ(w.dialogs.messages.size(), 2);
    EXPECT_FALSE(f.last.has_value());
}

// Lines after an empty line of a survey file: one message naming file and line;
// the import still stops there.
TEST_F(WindowTest, LinesAfterAnEmptyLineAreReportedOnce) {
    QFile::copy(QStringLiteral(EXAMPLES_DIR "/porpoise.leg"), path(QStringLiteral("cut.leg")));
    QFile in(QStringLiteral(EXAMPLES_DIR "/porpoise.sig"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = in.readAll().split('\n');
    lines.insert(50, QByteArray());
    QFile out(path(QStringLiteral("cut.sig")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join('\n'));
    out.close();
    Window w;
    Form1& f = *w.form;
    f.txtData->setText(path(QStringLiteral("cut")));
    f.Command1_Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(
        w.dialogs.messages[0].startsWith(path(QStringLiteral("cut.sig:51: reading stopped at this empty line; "))))
        << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(f.Command1->text(), QStringLiteral("start estimation"));
    EXPECT_EQ(f.state.tables.NL + f.state.tables.NT, 50);
}

// An estimation library of test functions that reports progress; it records
// what the window showed while it ran.
struct ProgressEngine {
    static inline ProgressFunction report = nullptr;
    static inline void* context = nullptr;
    static inline int calls = 0;
    static inline Form1* window = nullptr;
    static inline QString shown;
    static void entry(int*, int*, double*, double*, double*, double* f, int*, int*, double*, int*, int*, double*,
                      int* ifail) {
        ++calls;
        if (report) report(300, 41.5, context);
        shown = window->lblCircle->text();
        *f = 40;
        *ifail = 0;
    }
    static void set_progress(ProgressFunction fn, void* ctx) {
        report = fn;
        context = ctx;
    }
};

// While an estimation runs the result line shows the evaluations and the best F
// so far; a click that arrives meanwhile starts nothing.
TEST_F(WindowTest, EstimationShowsProgressAndIgnoresClicksMeanwhile) {
    Window w;
    Form1& f = *w.form;
    ProgressEngine::window = &f;
    ProgressEngine::calls = 0;
    f.core().load_library = [](const std::string&, const std::string&, std::string*) {
        return EngineLibrary::from_functions(&ProgressEngine::entry, &ProgressEngine::set_progress);
    };
    f.txtData->setText(QString());
    f.txtSeed->setText(QStringLiteral("2"));
    f.txtHours->setText(QStringLiteral("5"));
    f.chkEstimate->setChecked(true);
    QMetaObject::invokeMethod(f.Command1, "click", Qt::QueuedConnection);  // arrives during the click below
    f.Command1_Click();
    EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ProgressEngine::calls, 1);
    EXPECT_EQ(ProgressEngine::shown, QStringLiteral("estimating: 300 evaluations, best F = 41.5"));
    EXPECT_TRUE(f.lblCircle->text().contains(QStringLiteral(";  estmated ESW = ")))
        << f.lblCircle->text().toStdString();
    QCoreApplication::processEvents();  // nothing left over either
    EXPECT_EQ(ProgressEngine::calls, 1);
}

// ---------------------------------------------------------------------------
// First use: the panel typed into key by key, messages, Esc, progress, title.

// An estimation library of test functions for the window: every fit reports
// 300 evaluations, records the result line as the window showed it, and puts
// ESW at `esw`; `during(call)` runs inside call number `call` (from 1).
struct ScriptedEngine {
    static inline ProgressFunction report = nullptr;
    static inline void* context = nullptr;
    static inline Form1* window = nullptr;
    static inline QStringList shown;
    static inline double esw = 0.3;
    static inline std::function<void(int)> during;
    static void reset(Form1* w) {
        report = nullptr;
        context = nullptr;
        window = w;
        shown.clear();
        esw = 0.3;
        during = nullptr;
    }
    static void entry(int* n, int*, double*, double*, double* x, double* f, int*, int*, double*, int*, int* iuser,
                      double*, int* ifail) {
        if (report) report(300, 41.5, context);
        shown << window->lblCircle->text();
        for (int i = 0; i < *n; ++i)
            if (iuser[i] == 2) x[i] = esw;
        if (during) during(static_cast<int>(shown.size()));
        *f = 40;
        *ifail = 0;
    }
    static void set_progress(ProgressFunction fn, void* ctx) {
        report = fn;
        context = ctx;
    }
    static void cancel() {}
    static void use_in(Form1& f) {
        reset(&f);
        f.core().load_library = [](const std::string&, const std::string&, std::string*) {
            return EngineLibrary::from_functions(&ScriptedEngine::entry, &ScriptedEngine::set_progress,
                                                 &ScriptedEngine::cancel);
        };
    }
};

// A short simulated survey, repeatable, in simulation mode.
void choose_short_simulation(Form1& f) {
    type_into(f.txtData, QString());
    type_into(f.txtSeed, QStringLiteral("3"));
    type_into(f.txtHours, QStringLiteral("5"));
}

// "0.3" typed key by key into a strip-width field shows every keystroke: the
// range is applied when editing ends (Return, leaving the field, a click of
// the main button), never to the "0" on the way.
TEST_F(WindowTest, StripWidthIsTypedKeyByKeyAndKeptInRangeWhenEditingEnds) {
    Window w;
    Form1& f = *w.form;
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    for (QLineEdit* field : {f.txtESW, f.txtESWmod}) {
        field->setFocus();
        type_into(field, QString());
        for (const QString& keys : {QStringLiteral("0"), QStringLiteral("0."), QStringLiteral("0.3")}) {
            QTest::keyClick(field, keys.back().toLatin1());
            EXPECT_EQ(field->text(), keys) << field->objectName().toStdString();
        }
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QStringLiteral("0.3")) << field->objectName().toStdString();
    }
    enum Finish { Return, Tab, Click };
    const struct {
        QLineEdit* field;
        const char* typed;
        Finish finish;
        const char* shown;
    } cases[] = {{f.txtESW, "0", Return, "0.01"},  {f.txtESWmod, "12", Tab, "10"},
                 {f.txtESW, "0.004", Tab, "0.01"}, {f.txtESWmod, "0", Click, "0.01"},
                 {f.txtESW, "10.5", Click, "10"},  {f.txtESWmod, "0.25", Return, "0.25"}};
    f.txtData->setText(QString());
    f.start_driver = false;
    for (const auto& c : cases) {
        c.field->setFocus();
        type_into(c.field, QLatin1String(c.typed));
        EXPECT_EQ(c.field->text(), QLatin1String(c.typed)) << "while typing " << c.typed;
        switch (c.finish) {
            case Return:
                QTest::keyClick(c.field, Qt::Key_Return);
                break;
            case Tab:
                QTest::keyClick(c.field, Qt::Key_Tab);
                break;
            case Click:
                f.Command1_Click();
                break;
        }
        EXPECT_EQ(c.field->text(), QLatin1String(c.shown)) << c.typed << " finished by " << c.finish;
    }
    EXPECT_EQ(f.state.true_ESWmod, 0.01);  // the click ran with the value in range
    EXPECT_EQ(f.state.true_ESW, 10.0);
}

// A text that is no number in a parameter field is refused in every click,
// in a fresh window and after an estimate alike, and nothing runs.
TEST_F(WindowTest, TextThatIsNoNumberIsRefusedAlsoAfterAnEstimate) {
    for (const bool after_estimate : {false, true}) {
        for (const char* typed : {"abc", "0.01,3"}) {
            Window w;
            Form1& f = *w.form;
            ScriptedEngine::use_in(f);
            choose_short_simulation(f);
            f.chkEstimate->setChecked(true);
            if (after_estimate) {
                f.Command1_Click();
                ASSERT_TRUE(f.last.has_value()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
            }
            const int fits = static_cast<int>(ScriptedEngine::shown.size());
            const QString result_line = f.lblCircle->text();
            type_into(f.txtESW, QLatin1String(typed));
            f.Command1_Click();
            const std::string where = std::string(typed) + (after_estimate ? " after an estimate" : " fresh");
            ASSERT_EQ(w.dialogs.messages.size(), 1) << where;
            EXPECT_EQ(w.dialogs.messages[0], QStringLiteral("ESW (txtESW): '%1' is not a number").arg(typed)) << where;
            EXPECT_EQ(ScriptedEngine::shown.size(), fits) << where;  // no fit
            EXPECT_EQ(f.state.n_estimates, after_estimate ? 1 : 0) << where;
            EXPECT_EQ(f.txtESW->text(), QLatin1String(typed)) << where;  // left as typed, to be mended
            EXPECT_EQ(f.lblCircle->text(), result_line) << where;
        }
    }
}

// A message about a field names it by the caption the window shows beside it,
// then the control's name in brackets.
TEST_F(WindowTest, MessagesNameAFieldByItsVisibleCaptionFirst) {
    const struct {
        const char* control;
        const char* typed;
        const char* message;
    } cases[] = {
        {"txtHours", "0,3", "leading 'plane survey hours (txtHours): '0,3' is not a number"},
        {"txtEmpty", "7O", "% empty (txtEmpty): '7O' is not a number"},
        {"txtDead", "5m", "dead time secs (txtDead): '5m' is not a number"},
        {"txtLxte", "x", "leading 'plane crosstrack error (txtLxte): 'x' is not a number"},
        {"txtTxte", "0.0.1", "trailing 'plane crosstrack error (txtTxte): '0.0.1' is not a number"},
        {"txtRepeat", "two", "runs (txtRepeat): 'two' is not a number"},
        {"txtSeed", "4.5", "seed (txtSeed): '4.5' is not a whole number"},
        {"txtSwim", "1/2", "swim (txtSwim): '1/2' is not a number"},
        {"txtHaza_redu", "o.8", "redu (txtHaza_redu): 'o.8' is not a number"},
    };
    for (const auto& c : cases) {
        Window w;
        Form1& f = *w.form;
        choose_short_simulation(f);
        auto* field = f.findChild<QLineEdit*>(QLatin1String(c.control));
        ASSERT_NE(field, nullptr) << c.control;
        type_into(field, QLatin1String(c.typed));
        f.Command1_Click();
        ASSERT_EQ(w.dialogs.messages.size(), 1) << c.control;
        EXPECT_EQ(w.dialogs.messages[0], QLatin1String(c.message));
        // The caption is one the window shows.
        const QString caption = QString::fromLatin1(c.message).section(QStringLiteral(" ("), 0, 0);
        bool shown = false;
        for (QLabel* l : f.findChildren<QLabel*>())
            shown = shown || l->text().trimmed() == caption || l->text().trimmed() == caption + QLatin1Char(':');
        EXPECT_TRUE(shown) << caption.toStdString();
    }
}

// Esc during the standard deviations puts back every text the click cleared:
// the earlier result line with its estimate, the warning beside it and the
// logL on the detection plot.
TEST_F(WindowTest, EscPutsBackTheEarlierResultLine) {
    Window w;
    Form1& f = *w.form;
    ScriptedEngine::use_in(f);
    f.start_driver = false;
    choose_short_simulation(f);
    f.chkEstimate->setChecked(true);
    f.chkESWmod->setChecked(false);
    ScriptedEngine::esw = 0.01;  // on its lower bound: a warning
    f.Command1_Click();
    ASSERT_TRUE(f.last.has_value()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    const QString result_line = f.lblCircle->text(), warning = f.lblWarning->text();
    ASSERT_TRUE(result_line.contains(QStringLiteral(";  estmated ESW = "))) << result_line.toStdString();
    ASSERT_FALSE(warning.isEmpty());
    ASSERT_FALSE(f.lblWarning->isHidden());
    const QImage plot = f.picHazard->image();  // with its logL

    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.chkCovariance->setChecked(true);
    ScriptedEngine::during = [&f](int call) {
        if (call == 1 + 3) QTest::keyClick(&f, Qt::Key_Escape);  // in the third profile fit
    };
    f.Command1_Click();
    EXPECT_EQ(w.dialogs.messages, QStringList{QStringLiteral("cancelled")});
    EXPECT_EQ(f.lblCircle->text(), result_line);
    EXPECT_EQ(f.lblWarning->text(), warning);
    EXPECT_FALSE(f.lblWarning->isHidden());
    EXPECT_TRUE(f.Label6->isHidden());
    EXPECT_EQ(f.state.n_estimates, 1);
    EXPECT_TRUE(f.picHazard->image() == plot);
}

// The standard deviations' twelve profile fits each count their evaluations
// afresh; the result line says which fit of the twelve runs.
TEST_F(WindowTest, StandardDeviationsShowWhichFitRuns) {
    Window w;
    Form1& f = *w.form;
    ScriptedEngine::use_in(f);
    choose_short_simulation(f);
    f.chkEstimate->setChecked(true);
    f.chkCovariance->setChecked(true);
    f.Command1_Click();
    ASSERT_TRUE(f.last.has_value()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    QStringList expected{QStringLiteral("estimating: 300 evaluations, best F = 41.5")};
    for (int k = 1; k <= 12; ++k)
        expected << QStringLiteral("standard deviations: fit %1 of 12, 300 evaluations, best F = 41.5").arg(k);
    EXPECT_EQ(ScriptedEngine::shown, expected);
}

// After an import and its estimate, choosing the simulation runs it with the
// values the panel shows (the estimates), and a value typed after a click is
// taken at the next one; the fields show what ran. Estimates of simulated runs
// do not become the true values of the next run.
TEST_F(WindowTest, SimulationRunsWithTheValuesThePanelShows) {
    Window w;
    Form1& f = *w.form;
    ScriptedEngine::use_in(f);
    f.start_driver = false;
    f.txtData->setText(QStringLiteral(EXAMPLES_DIR "/porpoise"));
    f.Command1_Click();
    f.Command1_Click();
    ASSERT_TRUE(f.last.has_value()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0.30"));  // the estimate, on screen

    choose_short_simulation(f);
    f.chkEstimate->setChecked(false);  // the estimation click ticked it
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0.30"));
    f.Command1_Click();
    ASSERT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.state.true_ESW, 0.3);
    EXPECT_EQ(f.packing.value(Parameter::ESW), 0.3);  // the simulated run packed with it
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0.3"));

    type_into(f.txtDsd, QStringLiteral("0.35"));
    f.vscAlert->setValue(15);
    f.Command1_Click();
    EXPECT_EQ(f.state.true_dsd, 0.35);
    EXPECT_EQ(f.state.true_alert, 1.5);
    EXPECT_EQ(f.packing.value(Parameter::DSD), 0.35);
    EXPECT_EQ(f.txtDsd->text(), QStringLiteral("0.35"));

    // A simulation study: the estimates come into the panel, the true values stay.
    f.chkEstimate->setChecked(true);
    ScriptedEngine::esw = 0.41;
    f.Command1_Click();
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0.41"));
    f.Command1_Click();
    EXPECT_EQ(f.state.true_ESW, 0.3);
    EXPECT_EQ(f.state.n_estimates, 3);
}

// The title names the survey or the simulation; every box without a caption
// says on its tooltip what it is, the data field that an empty field means
// simulation.
TEST_F(WindowTest, TitleAndTooltipsSayWhatTheWindowWorksOn) {
    Window w;
    Form1& f = *w.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvel \u2014 ") + f.txtData->text());
    type_into(f.txtData, QStringLiteral("survey/may"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvel \u2014 survey/may"));
    type_into(f.txtData, QString());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvel \u2014 simulation"));

    EXPECT_TRUE(f.txtData->toolTip().contains(QStringLiteral("an empty field means simulation")))
        << f.txtData->toolTip().toStdString();
    // A field is labelled when a caption of the window is its panel label.
    QStringList captions;
    for (QLabel* l : f.findChildren<QLabel*>()) captions << l->text().trimmed().remove(QRegularExpression(":$"));
    for (QLineEdit* e : f.findChildren<QLineEdit*>()) {
        const QString label = QString::fromStdString(panel_label(e->objectName().toStdString()));
        if (label.isEmpty() || !captions.contains(label)) {
            EXPECT_FALSE(e->toolTip().isEmpty()) << e->objectName().toStdString();
        }
    }
    for (QCheckBox* c : f.findChildren<QCheckBox*>()) {
        if (c->text() == QLatin1String("Check1")) {  // sized so that only the box shows
            EXPECT_FALSE(c->toolTip().isEmpty()) << c->objectName().toStdString();
        }
    }
    EXPECT_TRUE(f.chkESW->toolTip().contains(QStringLiteral("ESW")));
}

// While a message box of a click is open its event loop runs: another click,
// and the end of an edit that the box's focus causes, change nothing then.
TEST_F(WindowTest, MessageBoxOfAClickLetsNothingRunMeanwhile) {
    Window w;
    Form1& f = *w.form;
    ScriptedEngine::use_in(f);
    choose_short_simulation(f);
    f.chkEstimate->setChecked(true);
    type_into(f.txtHours, QStringLiteral("five"));
    type_into(f.txtESW, QStringLiteral("0"));
    int boxes = 0;
    w.dialogs.while_open = [&] {
        ++boxes;
        type_into(f.txtHours, QStringLiteral("5"));
        f.Command1_Click();
        type_into(f.txtESW, QStringLiteral("0"));
        emit f.txtESW->editingFinished();
    };
    f.Command1_Click();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(ScriptedEngine::shown.isEmpty());
    EXPECT_EQ(f.state.true_ESW, -1.0);
    EXPECT_EQ(f.txtESW->text(), QStringLiteral("0"));  // kept for the next click, which ends the edit
    w.dialogs.while_open = nullptr;
    f.Command1_Click();
    EXPECT_EQ(f.state.true_ESW, 0.01);
    EXPECT_EQ(ScriptedEngine::shown.size(), 1);
}

}  // namespace
}  // namespace lumbrith::analysis
