/*
 * Builds the main window as a fixed-size widget of absolutely placed fields, check boxes, scroll
 * bars and drawing surfaces, and carries a click of its one main button through latching parameter
 * values, simulating or importing survey data, packing and fitting. Command1_Click reads and
 * checks the panel, loops over the runs filling state.tables and redrawing the plots, then hands
 * each run to run_estimation_stage, which packs the data, loads an engine library on first need
 * and writes the estimates back into the fields. The button caption is shared state:
 * txtData_Change and the import path switch it between "run simulation", "import data" and "start
 * estimation", and the click branches on it. Every message goes through the Dialogs pointer, and
 * state keeps latched values, estimate sums and tables from one click to the next.
 */
#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <optional>

#include "detection_plot.h"
#include "ifail.h"
#include "numtext.h"
#include "survey_import.h"
#include "user_file.h"

namespace lumbrith::analysis {

// Both boxes carry the same title; an information box offers only an OK button.
void BoxDialogs::message(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QStringLiteral("Quorvel"), text);
}

// Any answer other than OK, including closing the box, returns false.
bool BoxDialogs::ok_cancel(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Quorvel"), text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

// Uses QString ordering against n spaces: an empty text, or a shorter run of spaces, sorts before
// and gives true, while a path such as "c:\..." starts above a space and gives false. The form
// treats such a field as blank.
bool sorts_before_blanks(const QString& text, int n) { return text < QString(n, QLatin1Char(' ')); }
// Unlike sorts_before_blanks, text equal to n spaces also counts: four spaces with n 4 give true
// here and false there.
bool not_after_blanks(const QString& text, int n) { return !(text > QString(n, QLatin1Char(' '))); }

namespace {

// Twip values are turned into pixels by integer division, so 9120 twips become 608 pixels.
constexpr int TWIPS = 15;  // twips to a pixel

// The widget is owned by parent and placed at fixed pixel coordinates, 20 pixels high; the object
// name lets findChild and tests reach it.
QLineEdit* field(QWidget* parent, const char* name, const char* text, int x, int y, int w = 44) {
    auto* e = new QLineEdit(QString::fromLatin1(text), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, 20);
    return e;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w = 150, int h = 18) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// The default width of 16 leaves room for the box alone, so its caption is cut off unless a wider
// width is given.
QCheckBox* check(QWidget* parent, const char* name, const char* text, int x, int y, int w = 16) {
    auto* c = new QCheckBox(QString::fromLatin1(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, 16);
    return c;
}

// Vertical scroll bar whose top end is its maximum, so that the up arrow raises the value.
QScrollBar* bar(QWidget* parent, const char* name, int top, int bottom, int value, int x, int y) {
    // setRange takes the minimum first, so bottom is the minimum; inverted appearance and controls
    // together put the maximum at the top and make the up arrow raise the value.
    auto* b = new QScrollBar(Qt::Vertical, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(bottom, top);
    b->setInvertedAppearance(true);
    b->setInvertedControls(true);
    b->setValue(value);
    b->setGeometry(x, y, 14, 34);
    return b;
}

// All four values are twips, each divided by 15 with truncation, so 6135 twips wide gives 409
// pixels.
DrawingSurface* surface(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* s = new DrawingSurface(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setGeometry(x / TWIPS, y / TWIPS, w / TWIPS, h / TWIPS);
    return s;
}

// The number in a field, 0 when it holds none.
double field_number(const QLineEdit* f) {
    // A text that does not parse and a text of 0 look the same to the caller.
    double v = 0;
    return userfile::parse_double(f->text().toStdString(), v) ? v : 0.0;
}

// Halves to the even neighbour, as the 16-bit conversion of a number does.
int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// With a null dialogs the form creates and owns a BoxDialogs; a given one is only borrowed and
// must outlive the form.
Form1::Form1(Dialogs* dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    if (!dialogs_) {
        own_dialogs_ = std::make_unique<BoxDialogs>();
        dialogs_ = own_dialogs_.get();
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel V2.01"));
    setFixedSize(1100, 740);
    // Controls exist before the handlers are connected, so the initial texts set while building
    // fire no change handler.
    build_controls();
    connect_handlers();

    // Load: the detection-function plot of the panel's values; nothing latched yet.
    redraw_detection_plot();
    // Command1_Click reads a field into its latch only while the latch is negative, so -1 means
    // not yet latched.
    state.true_ESW = state.true_ESWmod = state.true_haza = state.true_haza_redu = state.true_hazb = -1.0;
    state.true_dsd = state.true_swim = state.true_delay = state.true_alert = -1.0;
    // These counters give the mean and spread of the ESW estimates that run_estimation_stage
    // appends to lblCircle.
    state.n_estimates = 0;
    state.sum_ESW_est = state.sumsq_ESW_est = 0.0;
}

// The background covers the whole window and is lowered behind every later control; draw_timeline
// paints on it.
void Form1::build_controls() {
    background = new DrawingSurface(this);
    background->setObjectName(QStringLiteral("background"));
    background->setGeometry(0, 0, width(), height());
    background->lower();
    clear_background();

    QFont bold = font();
    bold.setBold(true);

    // Simulation settings and cross-track errors.
    label(this, "Label5", "simulation parameters:", 8, 6, 160)->setFont(bold);
    label(this, "Label2", "leading 'plane survey hours", 8, 30, 172);
    txtHours = field(this, "txtHours", "50", 182, 28, 40);
    label(this, "Label4", "% empty:", 232, 30, 58);
    txtEmpty = field(this, "txtEmpty", "70", 290, 28, 40);
    label(this, "Label3", "dead time secs:", 340, 30, 98);
    txtDead = field(this, "txtDead", "300", 440, 28, 44);
    label(this, "Label15", "leading 'plane crosstrack error", 8, 56, 186);
    txtLxte = field(this, "txtLxte", "0.0", 194, 54, 36);
    label(this, "Label16", "trailing 'plane crosstrack error", 238, 56, 186);
    txtTxte = field(this, "txtTxte", "0.0", 424, 54, 36);
    chkAccum = check(this, "chkAccum", "sum freq", 468, 46, 110);
    chkAbort = check(this, "chkAbort", "abort if nL > 1", 468, 64, 130);

    // Survey files, main button, runs.
    txtData = field(this, "txtData", "c:\\Sabrel\\porpoise", 8, 84, 290);
    txtCovariates = field(this, "txtCovariates", "c:\\Sabrel\\hazard.txt", 8, 110, 290);
    Command1 = new QPushButton(QStringLiteral("import data"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Twips mixed with pixel offsets: x 4680/15+4 = 316, y 945/15+21 = 84, size 121 by 21.
    Command1->setGeometry(4680 / TWIPS + 4, 945 / TWIPS + 21, 1815 / TWIPS, 315 / TWIPS);
    QFont button_font(QStringLiteral("Sans Serif"));
    button_font.setPointSizeF(8.25);
    button_font.setBold(true);
    Command1->setFont(button_font);
    Command1->setStyleSheet(QStringLiteral("background-color: white;"));
    txtRepeat = field(this, "txtRepeat", "1", 445, 84, 40);
    // Run count, seed and the estimate box start hidden; txtData_Change shows them once the data
    // path is blank. chkEstimate and chkCovariance share one position.
    txtRepeat->hide();
    Label8 = label(this, "Label8", "runs", 490, 86, 40);
    Label8->hide();
    txtSeed = field(this, "txtSeed", "", 560, 84, 44);
    txtSeed->setToolTip(QStringLiteral("seed of the simulation: the same seed gives the same runs; empty: new ones every time"));
    txtSeed->hide();
    label(this, "lblSeed", "seed", 528, 86, 32)->hide();
    chkEstimate = check(this, "chkEstimate", "estimate", 316, 112, 100);
    chkEstimate->hide();
    chkCovariance = check(this, "chkCovariance", "covariance", 316, 112, 100);
    chkCovariance->hide();
    // Later holds the standard-deviation caption from the covariance step.
    Label6 = label(this, "Label6", "Label6", 240 / TWIPS, 2040 / TWIPS + 16, 5535 / TWIPS, 495 / TWIPS);
    Label6->hide();
    Label9 = label(this, "Label9", "Label9", 16, 190, 100);
    Label9->hide();
    // warn() stacks lines here in red; each click clears it first.
    lblWarning = label(this, "lblWarning", "", 16, 214, 580, 54);
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold;"));
    lblWarning->hide();

    // Drawing surfaces and the result line.
    picGamma = surface(this, "picGamma", 9120, 480 + 90, 6135, 2535);
    // Positions are twips: picGamma sits at 608,38 with size 409 by 169, and picHazard at 608,252
    // with size 417 by 177.
    picHazard = surface(this, "picHazard", 9120, 3480 + 300, 6255, 2655);
    picCircle = surface(this, "picCircle", 9120, 6240 + 300, 6135, 3735);
    for (DrawingSurface* s : {picGamma, picHazard, picCircle}) s->set_font(QStringLiteral("Arial"), 9.75, true);
    lblCircle = label(this, "lblCircle", "hours used, numbers of circles and sightings while circling ", 9120 / TWIPS,
                      10200 / TWIPS + 20, 6255 / TWIPS, 615 / TWIPS);
    lblCircle->setFont(bold);
    lblCircle->setWordWrap(true);

    // Labels and the pre-estimation box on picHazard.
    // The sighting counts under the legend (which starts at 0.7 of the width).
    const int legend_x = static_cast<int>(0.7 * picHazard->width());
    // These labels are children of picHazard, so coordinates are relative to it: 0.7 of 417 gives
    // x 291, 0.175 of 177 gives y 30, so the labels sit at y 40 and 56.
    const int legend_y = static_cast<int>(0.175 * picHazard->height());
    lblN_good = label(picHazard, "lblN_good", "", legend_x, legend_y + 10, 120, 16);
    lblN_good->setStyleSheet(QStringLiteral("background: white; color: rgb(255, 0, 255);"));
    lblN_mod = label(picHazard, "lblN_mod", "", legend_x, legend_y + 26, 120, 16);
    lblN_mod->setStyleSheet(QStringLiteral("background: white; color: rgb(0, 0, 255);"));
    // Starts disabled; txtCovariates_Change enables it once the covariates path becomes blank, for
    // instance when txtData_Change clears it.
    chkHazest = check(picHazard, "chkHazest", "pre-estimate hazard rate parameters", 4, 4, 270);
    chkHazest->setEnabled(false);

    // Parameter panel: box above field, scroll bar right of the field, caption before.
    struct Param {
        // The pointer-to-pointer members let one table fill the Form1 member widgets; rows without
        // a bar have null bar name and scroll.
        const char* caption;
        const char* check_name;
        QCheckBox** box;
        const char* field_name;
        QLineEdit** edit;
        const char* text;
        const char* bar_name;
        QScrollBar** scroll;
        int top, bottom, value;
        const char* unit;
    };
    // Bar values are tenths of the field value (valueChanged writes v/10), so swim value 15 stands
    // for 1.5; the field keeps its own text until a bar moves, because setValue runs before any
    // connection.
    const Param top_row[] = {
        {"dsd:", "chkDsd", &chkDsd, "txtDsd", &txtDsd, "0.2", "vscDsd", &vscDsd, 10, 1, 1, ""},
        {"swim:", "chkSwim", &chkSwim, "txtSwim", &txtSwim, "0.4", "vscSwim", &vscSwim, 30, 0, 15, " m/s"},
        {"delay:", "chkDelay", &chkDelay, "txtDelay", &txtDelay, "0.05", "vscDelay", &vscDelay, 10, 0, 0, " km"},
        {"alert:", "chkAlert", &chkAlert, "txtAlert", &txtAlert, "1.1", "vscAlert", &vscAlert, 20, 10, 11, ""},
    };
    const Param hazard_row[] = {
        {"haza:", "chkHaza", &chkHaza, "txtHaza", &txtHaza, "0.23", nullptr, nullptr, 0, 0, 0, ""},
        {"redu:", "chkHaza_redu", &chkHaza_redu, "txtHaza_redu", &txtHaza_redu, "0.8", nullptr, nullptr, 0, 0, 0, ""},
        {"hazb:", "chkHazb", &chkHazb, "txtHazb", &txtHazb, "6.3", nullptr, nullptr, 0, 0, 0, ""},
        {"ESW:", "chkESW", &chkESW, "txtESW", &txtESW, "0.2", "vscESW", &vscESW, 10, 1, 5, ""},
        {"ESWmod:", "chkESWmod", &chkESWmod, "txtESWmod", &txtESWmod, "0.1", "vscESWmod", &vscESWmod, 10, 1, 5, ""},
    };
    // Caption, then the box above the field, the bar right of it, the unit after.
    auto place = [&](const Param& p, int x, int y) {
        // The caption is at least 40 pixels wide: a caption measuring 30 gets 40, one measuring 52
        // gets 56. place returns the x where the next entry starts.
        const int w = std::max(40, QFontMetrics(font()).horizontalAdvance(QLatin1String(p.caption)) + 4);
        // An empty object name leaves these captions unreachable by name.
        QLabel* caption = label(this, "", p.caption, x, y + 18, w, 16);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *p.box = check(this, p.check_name, "Check1", x + w + 2, y);
        *p.edit = field(this, p.field_name, p.text, x + w + 2, y + 16, 40);
        // Right edge of the 40-pixel field after the 2-pixel gap; the bar and unit extend it.
        int right = x + w + 44;
        if (p.scroll) {
            *p.scroll = bar(this, p.bar_name, p.top, p.bottom, p.value, right, y + 2);
            right += 16;
        }
        if (*p.unit) {
            label(this, "", p.unit, right, y + 18, 28);
            right += 28;
        }
        return right + 4;
    };
    // Both rows start at x 604, the top row at y 0 and the hazard row at y 212.
    int x = 604;
    for (const Param& p : top_row) x = place(p, x, 0);
    x = 604;
    for (const Param& p : hazard_row) x = place(p, x, 212);
    // Six parameters start free; the three hazard boxes stay disabled until txtCovariates_Change
    // enables them.
    for (QCheckBox* c : {chkESW, chkESWmod, chkDsd, chkSwim, chkDelay, chkAlert}) c->setChecked(true);
    for (QCheckBox* c : {chkHaza, chkHazb, chkHaza_redu}) c->setEnabled(false);
}

// Order matters only in that every widget must already exist, since the lambdas dereference the
// member pointers.
void Form1::connect_handlers() {
    connect(txtData, &QLineEdit::textChanged, this, [this] { txtData_Change(); });
    connect(txtCovariates, &QLineEdit::textChanged, this, [this] { txtCovariates_Change(); });
    connect(txtESW, &QLineEdit::textChanged, this, [this] { esw_field_change(txtESW); });
    connect(txtESWmod, &QLineEdit::textChanged, this, [this] { esw_field_change(txtESWmod); });
    for (QLineEdit* f : {txtHaza, txtHazb, txtHaza_redu})
        connect(f, &QLineEdit::textChanged, this, [this] { redraw_detection_plot(); });
    connect(txtSwim, &QLineEdit::textChanged, this, [this] {
        // The circle plot is redrawn only once the tables hold at least one NL entry.
        if (state.tables.NL >= 1) redraw_circle_plot();
    });
    const std::pair<QScrollBar*, QLineEdit*> bars[] = {{vscESW, txtESW}, {vscESWmod, txtESWmod}, {vscDsd, txtDsd},
                                                       {vscSwim, txtSwim}, {vscDelay, txtDelay}, {vscAlert, txtAlert}};
    // The init-capture copies the field pointer, since a structured binding cannot be captured by
    // name before C++20; bar value 5 writes 0.5.
    for (const auto& [b, f] : bars)
        connect(b, &QScrollBar::valueChanged, this, [f = f](int v) { f->setText(QString::fromStdString(text::general(v / 10.0))); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

// A blank data path switches to simulation: runs, seed and the estimate box appear and
// txtCovariates is cleared, which through txtCovariates_Change enables the hazard boxes. Otherwise
// the form returns to import, and the run count goes back to 1 so an import is a single pass.
void Form1::txtData_Change() {
    if (sorts_before_blanks(txtData->text(), 13)) {
        Command1->setText(QStringLiteral("run simulation"));
        chkEstimate->show();
        txtRepeat->show();
        Label8->show();
        chkCovariance->hide();
        txtSeed->show();
        // Relies on the label named lblSeed made in build_controls; findChild returns null when no
        // such child exists.
        findChild<QLabel*>(QStringLiteral("lblSeed"))->show();
        txtCovariates->setText(QString());
    } else {
        Command1->setText(QStringLiteral("import data"));
        txtRepeat->hide();
        Label8->hide();
        txtSeed->hide();
        findChild<QLabel*>(QStringLiteral("lblSeed"))->hide();
        txtRepeat->setText(QStringLiteral("1"));
    }
}

void Form1::txtCovariates_Change() {
    // Only enables, never disables, so the boxes stay enabled after a path is typed again.
    if (!sorts_before_blanks(txtCovariates->text(), 13)) return;
    for (QCheckBox* c : {chkHazest, chkHaza, chkHaza_redu, chkHazb}) c->setEnabled(true);
}

void Form1::esw_field_change(QLineEdit* f) {
    // Fields of up to four blanks are left alone, so clearing a field does not snap it to 0.01.
    if (not_after_blanks(f->text(), 4)) return;
    double v = 0;
    if (!userfile::parse_double(f->text().toStdString(), v)) return;  // not a number: nothing to plot
    // Rewriting the text fires textChanged again, and that second pass redraws with the clamped
    // value: typing 0.005 becomes "0.01" and then a redraw.
    if (v < 0.01) {
        f->setText(QStringLiteral("0.01"));
        return;
    }
    if (v > 10) {
        f->setText(QStringLiteral("10"));
        return;
    }
    redraw_detection_plot();
}

void Form1::redraw_detection_plot() {
    // Any of the five fields failing to parse leaves the previous plot in place; the order of v
    // matches the arguments ESW, ESWmod, haza, hazb, redu.
    double v[5];
    QLineEdit* fields[5] = {txtESW, txtESWmod, txtHaza, txtHazb, txtHaza_redu};
    for (int k = 0; k < 5; ++k)
        if (!userfile::parse_double(fields[k]->text().toStdString(), v[k])) return;  // cannot be drawn
    const DetectionLabels labels =
        plot_detection_functions(*picHazard, state.tables, state, v[0], v[1], v[2], v[3], v[4]);
    lblN_good->setText(labels.good);
    lblN_mod->setText(labels.moderate);
    lblN_good->setVisible(labels.visible);
    lblN_mod->setVisible(labels.visible);
    lblN_good->adjustSize();
    lblN_mod->adjustSize();
}

void Form1::redraw_circle_plot() {
    // An unparsable swim speed passes nullopt to the plot; offsets_ is handed on with it.
    std::optional<double> swim;
    double v = 0;
    if (userfile::parse_double(txtSwim->text().toStdString(), v)) swim = v;
    plot_circle_offsets(*picGamma, *picCircle, state.tables, swim, chkAccum->checkState() != Qt::Unchecked, offsets_);
}

void Form1::clear_background() { background->clear(palette().color(QPalette::Window)); }

void Form1::draw_timeline(const std::vector<TimelineMark>& marks) {
    for (const TimelineMark& m : marks) {
        // Each segment gets a 5-pixel strip at y = 20*segment+70, so segment 2 spans 110 to 115;
        // segments draw a grey band across x 0 to 600, sightings blue and circle-backs red ticks
        // at x = m.second.
        const double y = 20.0 * m.segment + 70;
        switch (m.kind) {
            case TimelineMark::Segment: background->fill_rect(0, y, 600, y + 5, QColor(200, 200, 200)); break;
            case TimelineMark::Sighting: background->line(m.second, y, m.second, y + 5, QColor(0, 0, 255)); break;
            case TimelineMark::CircleBack: background->line(m.second, y, m.second, y + 5, QColor(255, 0, 0)); break;
        }
    }
    background->update();
}

bool Form1::number_of(QLineEdit* f, const char* name, double& value) {
    // On failure the message names the field and its text, and focus moves there so the user can
    // correct it.
    if (userfile::parse_double(f->text().toStdString(), value)) return true;
    dialogs_->message(this, QStringLiteral("%1: '%2' is not a number").arg(QLatin1String(name), f->text()));
    f->setFocus();
    return false;
}

void Form1::warn(const QString& text) {
    // Appends on a new line, so several warnings from one click stack up in the label.
    lblWarning->setText(lblWarning->text().isEmpty() ? text : lblWarning->text() + QLatin1Char('\n') + text);
    lblWarning->show();
}

void Form1::Command1_Click() {
    // processEvents calls further down can deliver a second click while this one is still running.
    if (busy_) return;  // a click while a click runs is ignored
    busy_ = true;
    // Release clears busy_ in its destructor, so every return path frees the button.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};

    lblN_good->hide();
    lblN_mod->hide();
    lblWarning->hide();
    lblWarning->clear();
    // The caption is read once here; the loop rereads Command1->text() because the import path
    // changes it to "start estimation" during the click.
    const bool estimation_click = Command1->text() == QLatin1String("start estimation");
    const bool import_click = Command1->text() == QLatin1String("import data");
    if (estimation_click) chkEstimate->setChecked(true);

    // Latch the parameter values at the first click, then write them all back.
    struct Latch {
        // Once latched a value stays for later clicks; every field is then rewritten, so it shows
        // its latched value and any later edit is overwritten.
        double* value;
        QLineEdit* field;
        const char* name;
    } latch[] = {{&state.true_ESW, txtESW, "txtESW"},          {&state.true_ESWmod, txtESWmod, "txtESWmod"},
                 {&state.true_haza, txtHaza, "txtHaza"},        {&state.true_haza_redu, txtHaza_redu, "txtHaza_redu"},
                 {&state.true_hazb, txtHazb, "txtHazb"},        {&state.true_dsd, txtDsd, "txtDsd"},
                 {&state.true_swim, txtSwim, "txtSwim"},        {&state.true_delay, txtDelay, "txtDelay"},
                 {&state.true_alert, txtAlert, "txtAlert"}};
    double read[9];
    // All unlatched fields are read before any latch is set, so one bad field leaves every latch
    // unchanged.
    for (int k = 0; k < 9; ++k)
        if (*latch[k].value < 0 && !number_of(latch[k].field, latch[k].name, read[k])) return;
    for (int k = 0; k < 9; ++k)
        if (*latch[k].value < 0) *latch[k].value = read[k];
    for (const Latch& l : latch) l.field->setText(QString::fromStdString(text::general(*l.value)));
    // Lets the rewritten fields paint before the long work starts.
    QApplication::processEvents();

    double repeat = 0, hours = 0, empty = 0;
    if (!number_of(txtRepeat, "txtRepeat", repeat)) return;
    // The same blank-path test as txtData_Change decides simulation or import.
    const bool simulate = sorts_before_blanks(txtData->text(), 13);
    if (!estimation_click) {
        if (!number_of(txtHours, "txtHours", hours) || !number_of(txtEmpty, "txtEmpty", empty)) return;
        // Example: 50 hours and 70 % empty give 0.3 * 180000 = 54000 times surf_good; empty at 100
        // or more, zero hours, or a non-positive surf_good is rejected. The same expression later
        // forms encounter_rate.
        const double denominator = (1 - empty / 100) * (round_even(hours) * 3600.0) * state.surf_good;
        if (!(denominator > 0) || !std::isfinite(denominator)) {
            dialogs_->message(this, QStringLiteral("the encounter rate cannot be formed: survey hours and % empty must "
                                                   "leave some surveyed time, and the detection function must not vanish"));
            return;
        }
    }
    SimulationInputs sim;
    // An empty seed field leaves seed unset, so each click draws new random runs.
    std::optional<std::uint64_t> seed;
    if (simulate) {
        double dead = 0, lxte = 0, txte = 0, delay = 0;
        if (!number_of(txtDead, "txtDead", dead) || !number_of(txtLxte, "txtLxte", lxte) ||
            !number_of(txtTxte, "txtTxte", txte) || !number_of(txtDelay, "txtDelay", delay))
            return;
        if (!txtSeed->text().trimmed().isEmpty()) {
            bool ok = false;
            // toULongLong fails on a sign, letters or overflow, and that stops the click.
            seed = txtSeed->text().trimmed().toULongLong(&ok);
            if (!ok) {
                dialogs_->message(this, QStringLiteral("txtSeed: '%1' is not a whole number").arg(txtSeed->text()));
                return;
            }
        }
        sim.dead = dead, sim.lxte = lxte, sim.txte = txte, sim.delay = delay;
        sim.dsd = state.true_dsd, sim.swim = state.true_swim, sim.haza = state.true_haza, sim.hazb = state.true_hazb;
        sim.alert = state.true_alert;
    }
    // With several runs the background is not cleared, so earlier drawings remain.
    if (repeat == 1) clear_background();
    // round_even halves to the even neighbour, so repeat 2.5 gives 2 runs; a repeat of 0 or below
    // runs the loop not at all.
    const int runs = round_even(repeat);
    // An estimation click keeps the group totals counted by the import.
    if (!estimation_click) {
        state.total_groups = 0;
        state.sum_multi_L = 0;
    }
    int delt = 0;
    // A failed import must leave the survey as it was before the click, also the
    // columns a new run clears first.
    const std::unique_ptr<SurveyTables> before = std::make_unique<SurveyTables>(state.tables);
    const int n_trailing_before = state.n_trailing;
    for (state.run_index = 1; state.run_index <= runs; ++state.run_index) {
        SurveyTables& t = state.tables;
        // Columns are cleared except under "start estimation"; once an import sets that caption,
        // later runs of the same click no longer clear.
        if (Command1->text() != QLatin1String("start estimation")) {
            for (int r = 1; r <= TABLE_ROWS; ++r) {
                t.DL(r, 1) = t.DL(r, 6) = 0;
                t.DT(r, 1) = 0;
                state.trailing_sightings(r, 1) = 0;
                for (int c = 1; c <= 4; ++c) t.IT(r, c) = 0;
                for (int c = 1; c <= 5; ++c) t.IGROUP(r, c) = 0;
            }
            t.NL = state.n_trailing = t.NGROUP = 0;
            delt = 200;
            const int whole_hours = round_even(hours);
            // hours was read here, since this branch never runs on an estimation click. Example:
            // 50 hours, 70 % empty, surf_good 1 give 500 / 54000, about 0.00926.
            state.encounter_rate = (whole_hours * 10.0) / ((1 - empty / 100) * (whole_hours * 3600.0) * state.surf_good);
        }
        if (simulate) {
            // 50 hours give 180000 simulated seconds.
            sim.seconds = round_even(hours) * 3600;
            sim.empty = empty;
            sim.surf_good = state.surf_good;
            sim.surf_moderate = state.surf_moderate;
            sim.encounter_rate = state.encounter_rate;
            sim.delt = delt;
            // Only the run whose index equals repeat collects timeline marks.
            const bool last_run = repeat == state.run_index;
            std::vector<TimelineMark> marks;
            // Each run gets its own reproducible seed: seed 7 in run 2 starts from 7*1000003+2 =
            // 7000023; unsigned arithmetic wraps on overflow.
            random_.start(seed ? std::optional<std::uint64_t>(*seed * 1000003ULL + state.run_index) : std::nullopt);
            std::string error;
            // assemble_circles runs only after simulate_run succeeds, by short-circuit.
            const bool ok = simulate_run(sim, random_, state, last_run ? &marks : nullptr, &error) &&
                            assemble_circles(state, sim.seconds, chkAbort->checkState() != Qt::Unchecked, &error);
            // Marks are drawn even when the run failed, showing what was recorded up to the error.
            if (last_run) draw_timeline(marks);
            if (!ok) {
                dialogs_->message(this, QStringLiteral("run %1: ").arg(state.run_index) + QString::fromStdString(error));
                return;
            }
        } else {
            if (Command1->text() == QLatin1String("import data")) {
                std::string error;
                // A blank covariates path goes to the import as an empty string.
                const QString covariates = not_after_blanks(txtCovariates->text(), 13) ? QString() : txtCovariates->text();
                const ImportStatus status = import_survey_files(
                    txtData->text().toStdString(), covariates.toStdString(), state.tables,
                    [this](const std::string& m) { return dialogs_->ok_cancel(this, QString::fromStdString(m)); },
                    &error);
                if (status == ImportStatus::Cancelled) {  // the user chose to end the program
                    // exit ends the event loop once control returns to it; close also shuts this
                    // window.
                    QCoreApplication::exit(0);
                    close();
                    return;
                }
                if (status != ImportStatus::Ok) {
                    // Puts back the survey and trailing count saved before the loop.
                    state.tables = *before;
                    state.n_trailing = n_trailing_before;
                    dialogs_->message(this, QString::fromStdString(error));
                    redraw_detection_plot();
                    return;
                }
                // These totals feed the percentage added to lblCircle after the loop.
                state.total_groups = t.NGROUP;
                state.sum_multi_L = static_cast<float>(t.multi_L_groups);
            }
            // The next click then counts as an estimation click.
            Command1->setText(QStringLiteral("start estimation"));
            chkCovariance->show();
        }
        redraw_circle_plot();
        redraw_detection_plot();
        // An unparsable hours field counts as 0. Example: 50 hours and 30 groups give 50 + 2 =
        // 52.0 hours used.
        const double panel_hours = field_number(txtHours);
        lblCircle->setText(QStringLiteral("Circling results: ") +
                           QString::fromStdString(text::pattern(panel_hours + t.NGROUP / 15.0, "#.#")) +
                           QStringLiteral(" hours used, ") + QString::number(t.NGROUP) +
                           QStringLiteral(" circles, potential resights = ") + QString::number(t.NT));
        QApplication::processEvents();
        // After a simulation a failed stage keeps the new tables; only an import click puts the
        // old ones back.
        if (!run_estimation_stage(delt)) {
            if (import_click) {  // a survey the engine cannot take is not kept
                state.tables = *before;
                state.n_trailing = n_trailing_before;
                Command1->setText(QStringLiteral("import data"));
                chkCovariance->hide();
                redraw_detection_plot();
            }
            return;
        }
        std::string error;
        // The flag passed is true only for the first run; a failed write is reported and the loop
        // goes on.
        if (!packing.write_user_file("user.txt", state.run_index == 1, &error))
            dialogs_->message(this, QString::fromStdString(error));
    }
    // Example: 12 groups with more than one L out of 40 give 30.0 %.
    if (state.total_groups > 0) {
        const float percent = state.sum_multi_L * 100.0f / static_cast<float>(state.total_groups);
        lblCircle->setText(lblCircle->text() + QStringLiteral("; mean % quorvels with >1 L: ") +
                           QString::fromStdString(text::pattern(percent, "##.#")) + QStringLiteral("%"));
    }
    // The program is looked for next to the executable, then on the search path, and started
    // detached in the current directory.
    if (repeat > 1 && start_driver) {
        QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("try_Lumbrith"));
        if (!QFileInfo(program).isExecutable()) program = QStandardPaths::findExecutable(QStringLiteral("try_Lumbrith"));
        if (program.isEmpty() || !QProcess::startDetached(program, {}, QDir::currentPath()))
            dialogs_->message(this, QStringLiteral("try_Lumbrith could not be started; the runs are in user.txt"));
    }
}

// Returns false when packing fails, an engine cannot be loaded or gives no entry; skipping the fit
// still returns true.
bool Form1::run_estimation_stage(int delt) {
    std::string error;
    if (!packing.pack(state, delt, &error)) {
        dialogs_->message(this, QString::fromStdString(error));
        return false;
    }
    // The Lumbrith library is loaded once and kept in lumbrith_; each failed load shows its error.
    auto need_lumbrith = [&]() -> EntryFunction {
        if (!lumbrith_) lumbrith_ = EngineLibrary::load("Lumbrith", "N2_E04JYF", &error);
        if (!lumbrith_) dialogs_->message(this, QString::fromStdString(error));
        return lumbrith_ ? lumbrith_->entry() : nullptr;
    };

    // The pre-estimation runs once: the box is unchecked first, so the next click does not repeat
    // it. Parameters 5, 6 and 11 are the ones written to txtHaza, txtHazb and txtHaza_redu.
    if (chkHazest->checkState() == Qt::Checked) {
        chkHazest->setChecked(false);
        packing.set_free({5, 6, 11});
        const EntryFunction entry = need_lumbrith();
        if (!entry) return false;
        const Fit pre = call_entry(entry, packing);
        packing.take_estimates(pre.x);
        txtHaza->setText(QString::fromStdString(text::general(packing.PARMS[5])));
        txtHazb->setText(QString::fromStdString(text::general(packing.PARMS[6])));
        txtHaza_redu->setText(QString::fromStdString(text::general(packing.PARMS[11])));
        if (pre.ifail != 0)
            warn(QStringLiteral("pre-estimation: IFAIL %1: %2").arg(pre.ifail).arg(QLatin1String(ifail_text(pre.ifail))));
        // Repacks with the new hazard values before the main free set is chosen.
        packing.pack_parameters(delt);
        QApplication::processEvents();
    }
    FreeChoice choice;
    // A partially checked box also counts as free.
    choice.esw = chkESW->checkState() != Qt::Unchecked;
    choice.eswmod = chkESWmod->checkState() != Qt::Unchecked;
    choice.haza = chkHaza->checkState() != Qt::Unchecked;
    choice.hazb = chkHazb->checkState() != Qt::Unchecked;
    choice.dsd = chkDsd->checkState() != Qt::Unchecked;
    choice.swim = chkSwim->checkState() != Qt::Unchecked;
    choice.delay = chkDelay->checkState() != Qt::Unchecked;
    choice.alert = chkAlert->checkState() != Qt::Unchecked;
    choice.haza_redu = chkHaza_redu->checkState() != Qt::Unchecked;
    packing.set_free(packing.free_list(choice));

    double repeat = 0;
    // A repeat that does not parse stays 0; the fit runs only for exactly one run with estimate
    // checked, otherwise only packing and the free set are done.
    userfile::parse_double(txtRepeat->text().toStdString(), repeat);
    if (!(repeat == 1 && chkEstimate->checkState() != Qt::Unchecked)) return true;

    auto write_user = [&] {
        std::string e;
        if (!packing.write_user_file("user.txt", state.run_index == 1, &e)) warn(QString::fromStdString(e));
    };
    // The user file is written before the fit; a failure only adds a warning.
    write_user();
    EntryFunction entry = nullptr;
    // A blank covariates path uses Lumbrith; otherwise Tessamyr, whose failed load skips the fit
    // but still returns true.
    if (not_after_blanks(txtCovariates->text(), 13)) {
        entry = need_lumbrith();
    } else {
        if (!tessamyr_) tessamyr_ = EngineLibrary::load("Tessamyr", "N1_E04JYF", &error);
        if (!tessamyr_) {
            dialogs_->message(this, QString::fromStdString(error) +
                                        QStringLiteral("\nThe estimation with covariates is skipped."));
            return true;
        }
        entry = tessamyr_->entry();
    }
    if (!entry) return false;
    const Fit fit = call_entry(entry, packing);
    packing.take_estimates(fit.x);
    // last is reset so deviations from an earlier fit do not linger.
    last = LastEstimate{};
    last.done = true;
    last.fit = fit;
    for (int k = 1; k <= 11; ++k) last.parms[k] = packing.PARMS[k];
    const double* parms = packing.PARMS;
    state.n_estimates += 1;
    // PARMS[2] is the value written to txtESW below.
    state.sum_ESW_est += parms[2];
    state.sumsq_ESW_est += parms[2] * parms[2];
    const std::pair<QLineEdit*, int> outputs[] = {{txtESW, 2},  {txtESWmod, 3}, {txtHaza, 5},
                                                  {txtHazb, 6}, {txtDsd, 7},    {txtSwim, 8},
                                                  {txtDelay, 9}, {txtAlert, 10}, {txtHaza_redu, 11}};
    // Each rewrite fires the field handlers: the ESW fields clamp and redraw, the hazard fields
    // redraw, and swim redraws the circle plot when NL is at least 1.
    for (const auto& [f, k] : outputs) f->setText(QString::fromStdString(text::fixed_named(packing.PARMS[k])));
    if (fit.ifail != 0)
        warn(QStringLiteral("estimation: IFAIL %1: %2 - the estimates are the best point found")
                 .arg(fit.ifail)
                 .arg(QLatin1String(ifail_text(fit.ifail))));
    print_log_likelihood(*picHazard, QStringLiteral("logL: ") + QString::fromStdString(text::pattern(fit.f, "#.#####")));
    QApplication::processEvents();

    if (chkCovariance->checkState() != Qt::Unchecked) {
        // write_user is passed on so the profile steps can write the user file too.
        const StandardDeviations sd = standard_deviations(entry, packing, choice, write_user);
        last.have_sd = true;
        last.sd = sd;
        Label6->show();
        Label6->setText(QString::fromStdString(sd.caption()));
        if (!sd.sd_esw_ok || !sd.sd_eswmod_ok || !sd.covariance_ok)
            warn(QStringLiteral("standard deviations: the profile's second differences give no proper covariance "
                                "(determinant %1); n/a marks what cannot be formed")
                     .arg(sd.det));
        if (sd.worst_ifail != 0)
            warn(QStringLiteral("standard deviations: a profile fit ended with IFAIL %1: %2")
                     .arg(sd.worst_ifail)
                     .arg(QLatin1String(ifail_text(sd.worst_ifail))));
    }
    // Reads txtESW as just rewritten; an unparsable text shows 0.
    QString line = lblCircle->text() + QStringLiteral(";  estmated ESW = ") +
                   QString::fromStdString(text::pattern(field_number(txtESW), "#.###"));
    if (state.n_estimates > 1) {
        const int n = state.n_estimates;
        // Rounding can leave the sum of squares a hair below zero for equal estimates.
        const double sd =
            std::sqrt(std::max(0.0, (state.sumsq_ESW_est - state.sum_ESW_est * state.sum_ESW_est / n) / (n - 1)));
        line += QStringLiteral(" (") + QString::fromStdString(text::pattern(state.sum_ESW_est / n, "#.##")) +
                QStringLiteral(",") + QString::fromStdString(text::pattern(sd, "#.##")) + QStringLiteral(")");
    }
    lblCircle->setText(line);
    return true;
}

}  // namespace lumbrith::analysis
