#include "analysis/window/form1.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "analysis/core/report.h"
#include "analysis/render/detection_plot.h"
#include "common/core/numtext.h"
#include "common/render/image_rules.h"

namespace lumbrith::analysis {

RaisingScrollBar::RaisingScrollBar(int bottom, int top, QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    QScrollBar::setRange(-top, -bottom);
    setInvertedControls(true);
}

namespace {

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

QCheckBox* check(QWidget* parent, const char* name, const char* text, int x, int y, int w = 16) {
    auto* c = new QCheckBox(QString::fromLatin1(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, 16);
    return c;
}

// Prefix of the example survey (porpoise.leg, porpoise.sig) beside the program.
QString example_survey_prefix() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("porpoise"));
}

RaisingScrollBar* bar(QWidget* parent, const char* name, int top, int bottom, int value, int x, int y) {
    auto* b = new RaisingScrollBar(bottom, top, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setValue(value);
    b->setGeometry(x, y, 14, 34);
    return b;
}

DrawingSurface* surface(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* s = new DrawingSurface(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setGeometry(x / TWIPS, y / TWIPS, w / TWIPS, h / TWIPS);
    return s;
}

// The number in a field; false when the field holds none.
bool field_number(const QLineEdit* f, double& v) { return read_panel_number(f->text().toStdString(), v); }

}  // namespace

Form1::Form1(Dialogs* dialogs, QWidget* parent)
    : QWidget(parent), state(core_.state), packing(core_.packing), dialogs_(dialogs) {
    if (!dialogs_) {
        own_dialogs_ = std::make_unique<widgets::BoxDialogs>(QStringLiteral("Quorvel"));
        dialogs_ = own_dialogs_.get();
    }
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(1100, 760);
    build_controls();
    set_tooltips();
    connect_handlers();
    update_title();

    // Load: the detection-function plot of the panel's values; nothing latched yet.
    redraw_detection_plot();
    state.true_ESW = state.true_ESWmod = state.true_haza = state.true_haza_redu = state.true_hazb = -1.0;
    state.true_dsd = state.true_swim = state.true_delay = state.true_alert = -1.0;
    state.n_estimates = 0;
    state.sum_ESW_est = state.sumsq_ESW_est = 0.0;
}

void Form1::build_controls() {
    background = new DrawingSurface(this);
    background->setObjectName(QStringLiteral("background"));
    background->setGeometry(0, 0, width(), height());
    background->lower();
    clear_background();

    QFont bold = font();
    bold.setBold(true);
    build_simulation_settings(bold);
    build_run_controls();
    build_surfaces(bold);
    build_parameter_panel();
}

// Simulation settings and cross-track errors.
void Form1::build_simulation_settings(const QFont& bold) {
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
}

// Survey files, main button, runs, the boxes of the estimation and the texts
// under them.
void Form1::build_run_controls() {
    // The data field names the example survey installed beside the program; the
    // covariates field starts empty, since the estimation with covariates needs
    // a library that is not part of this system.
    txtData = field(this, "txtData", "", 8, 84, 290);
    txtData->setText(example_survey_prefix());
    txtCovariates = field(this, "txtCovariates", "", 8, 110, 290);
    Command1 = new QPushButton(QStringLiteral("import data"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(4680 / TWIPS + 4, 945 / TWIPS + 21, 1815 / TWIPS, 315 / TWIPS);
    QFont button_font(QStringLiteral("Sans Serif"));
    button_font.setPointSizeF(8.25);
    button_font.setBold(true);
    Command1->setFont(button_font);
    Command1->setStyleSheet(QStringLiteral("background-color: white;"));
    txtRepeat = field(this, "txtRepeat", "1", 445, 84, 40);
    txtRepeat->hide();
    Label8 = label(this, "Label8", "runs", 490, 86, 40);
    Label8->hide();
    txtSeed = field(this, "txtSeed", "", 560, 84, 44);
    txtSeed->setToolTip(
        QStringLiteral("seed of the simulation: the same seed gives the same runs; empty: new ones every time"));
    txtSeed->hide();
    label(this, "lblSeed", "seed", 528, 86, 32)->hide();
    chkEstimate = check(this, "chkEstimate", "estimate", 316, 112, 100);
    chkEstimate->hide();
    chkCovariance = check(this, "chkCovariance", "covariance", 316, 112, 100);
    chkCovariance->hide();
    chkTruncate = check(this, "chkTruncate", "leave out |y| > 500 m", 420, 112, 170);
    Label6 = label(this, "Label6", "Label6", 240 / TWIPS, 2040 / TWIPS + 16, 5535 / TWIPS, 495 / TWIPS);
    Label6->hide();
    Label9 = label(this, "Label9", "Label9", 16, 190, 100);
    Label9->hide();
    lblWarning = label(this, "lblWarning", "", 16, 214, 580, 90);
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold;"));
    lblWarning->hide();
}

// Drawing surfaces and the result line; the sighting counts and the
// pre-estimation box on picHazard.
void Form1::build_surfaces(const QFont& bold) {
    picGamma = surface(this, "picGamma", 9120, 480 + 90, PIC_GAMMA.width, PIC_GAMMA.height);
    picHazard = surface(this, "picHazard", 9120, 3480 + 300, PIC_HAZARD.width, PIC_HAZARD.height);
    picCircle = surface(this, "picCircle", 9120, 6240 + 300, PIC_CIRCLE.width, PIC_CIRCLE.height);
    for (DrawingSurface* s : {picGamma, picHazard, picCircle}) s->set_font(QStringLiteral("Arial"), 9.75, true);
    // Room for four lines: circling summary, percentage and estimate wrap to three.
    lblCircle = label(this, "lblCircle", "hours used, numbers of circles and sightings while circling ", 9120 / TWIPS,
                      10200 / TWIPS + 10, 6255 / TWIPS, 64);
    lblCircle->setFont(bold);
    lblCircle->setWordWrap(true);

    // Labels and the pre-estimation box on picHazard.
    // The sighting counts under the legend (which starts at 0.7 of the width).
    const int legend_x = static_cast<int>(0.7 * picHazard->width());
    const int legend_y = static_cast<int>(0.175 * picHazard->height());
    lblN_good = label(picHazard, "lblN_good", "", legend_x, legend_y + 10, 120, 16);
    lblN_good->setStyleSheet(QStringLiteral("background: white; color: rgb(255, 0, 255);"));
    lblN_mod = label(picHazard, "lblN_mod", "", legend_x, legend_y + 26, 120, 16);
    lblN_mod->setStyleSheet(QStringLiteral("background: white; color: rgb(0, 0, 255);"));
    chkHazest = check(picHazard, "chkHazest", "pre-estimate hazard rate parameters", 4, 4, 270);
    chkHazest->setEnabled(covariates_field_empty(txtCovariates->text().toStdString()));
}

void Form1::build_parameter_panel() {
    // Parameter panel: box above field, scroll bar right of the field, caption
    // before. The box's and field's names and the field's first text are those
    // of the parameter's row in the parameter table.
    struct Param {
        const char* caption;
        Parameter parameter;
        QCheckBox** box;
        QLineEdit** edit;
        const char* bar_name;
        RaisingScrollBar** scroll;
        int top, bottom, value;
        const char* unit;
    };
    const Param top_row[] = {
        {"dsd:", Parameter::DSD, &chkDsd, &txtDsd, "vscDsd", &vscDsd, 10, 1, 1, ""},
        {"swim:", Parameter::SWIM, &chkSwim, &txtSwim, "vscSwim", &vscSwim, 30, 0, 15, " m/s"},
        {"delay:", Parameter::DELAY, &chkDelay, &txtDelay, "vscDelay", &vscDelay, 10, 0, 0, " km"},
        {"alert:", Parameter::ALERT, &chkAlert, &txtAlert, "vscAlert", &vscAlert, 20, 10, 11, ""},
    };
    const Param hazard_row[] = {
        {"haza:", Parameter::HAZA, &chkHaza, &txtHaza, nullptr, nullptr, 0, 0, 0, ""},
        {"redu:", Parameter::HAZA_REDU, &chkHaza_redu, &txtHaza_redu, nullptr, nullptr, 0, 0, 0, ""},
        {"hazb:", Parameter::HAZB, &chkHazb, &txtHazb, nullptr, nullptr, 0, 0, 0, ""},
        {"ESW:", Parameter::ESW, &chkESW, &txtESW, "vscESW", &vscESW, 10, 1, 5, ""},
        {"ESWmod:", Parameter::ESWMOD, &chkESWmod, &txtESWmod, "vscESWmod", &vscESWmod, 10, 1, 5, ""},
    };
    // Caption, then the box above the field, the bar right of it, the unit after.
    auto place = [&](const Param& p, int x, int y) {
        const int w = std::max(40, QFontMetrics(font()).horizontalAdvance(QLatin1String(p.caption)) + 4);
        QLabel* caption = label(this, "", p.caption, x, y + 18, w, 16);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const ParameterInfo& info = parameter_info(p.parameter);
        *p.box = check(this, info.box, "Check1", x + w + 2, y);
        *p.edit = field(this, info.field, info.start_text, x + w + 2, y + 16, 40);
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
    int x = 604;
    for (const Param& p : top_row) x = place(p, x, 0);
    x = 604;
    for (const Param& p : hazard_row) x = place(p, x, 212);
    for (QCheckBox* c : {chkESW, chkESWmod, chkDsd, chkSwim, chkDelay, chkAlert}) c->setChecked(true);
    // Without a covariates file the hazard-rate parameters can be estimated.
    for (QCheckBox* c : {chkHaza, chkHazb, chkHaza_redu})
        c->setEnabled(covariates_field_empty(txtCovariates->text().toStdString()));
}

// The boxes without a caption say what they are when the pointer rests on them.
void Form1::set_tooltips() {
    txtData->setToolTip(
        QStringLiteral("survey files: the prefix of PREFIX.leg and PREFIX.sig; an empty field means simulation"));
    txtData->setPlaceholderText(QStringLiteral("empty: simulation"));
    chkTruncate->setToolTip(
        QStringLiteral("ticked: the import leaves out the sightings farther than 500 m from the track (beyond the "
                       "model's strip) and names them in one message, as --truncate does; unticked: such a survey is "
                       "refused"));
    txtCovariates->setToolTip(
        QStringLiteral("covariates file (hazard.txt); empty: no covariates, and haza, hazb and redu can be "
                       "estimated"));
    for (const ParameterInfo& p : PARAMETERS) {
        if (!*p.box) continue;
        const QString label = QString::fromStdString(panel_label(p.field));
        findChild<QCheckBox*>(QLatin1String(p.box))
            ->setToolTip(QStringLiteral("ticked: %1 is estimated; unticked: %1 is held at its value").arg(label));
    }
}

void Form1::update_title() { setWindowTitle(QString::fromStdString(window_title(txtData->text().toStdString()))); }

void Form1::connect_handlers() {
    connect(txtData, &QLineEdit::textChanged, this, [this] { txtData_Change(); });
    connect(txtCovariates, &QLineEdit::textChanged, this, [this] { txtCovariates_Change(); });
    for (QLineEdit* f : {txtESW, txtESWmod}) {
        connect(f, &QLineEdit::textChanged, this, [this, f] { esw_field_change(f); });
        connect(f, &QLineEdit::editingFinished, this, [this, f] { esw_field_finished(f); });
    }
    // A parameter field the user changes (typing, or its scroll bar) is taken
    // at the next click.
    for (const ParameterInfo& p : PARAMETERS) {
        if (!*p.field) continue;
        auto* f = findChild<QLineEdit*>(QLatin1String(p.field));
        connect(f, &QLineEdit::textEdited, this, [this, q = p.parameter] { edited_[q] = true; });
    }
    for (QLineEdit* f : {txtHaza, txtHazb, txtHaza_redu})
        connect(f, &QLineEdit::textChanged, this, [this] { redraw_detection_plot(); });
    connect(txtSwim, &QLineEdit::textChanged, this, [this] {
        if (state.tables.NL >= 1) redraw_circle_plot();
    });
    const std::pair<RaisingScrollBar*, QLineEdit*> bars[] = {{vscESW, txtESW},     {vscESWmod, txtESWmod},
                                                             {vscDsd, txtDsd},     {vscSwim, txtSwim},
                                                             {vscDelay, txtDelay}, {vscAlert, txtAlert}};
    for (const auto& [b, f] : bars)
        connect(b, &QScrollBar::valueChanged, this, [this, f = f](int inside) {
            f->setText(QString::fromStdString(text::general(-inside / 10.0)));
            for (const ParameterInfo& p : PARAMETERS)
                if (f->objectName() == QLatin1String(p.field)) edited_[p.parameter] = true;
        });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Esc cancels the click that runs (an estimation, its standard deviations,
    // the runs of a simulation); with nothing running it does nothing.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] {
        if (busy_) core_.cancel();
    });
    auto* report = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(report, &QShortcut::activated, this, [this] {
        std::string folder, error;
        if (!busy_ && !write_report(&folder, &error)) dialogs_->information(this, QString::fromStdString(error));
    });
}

bool Form1::write_report(std::string* folder, std::string* error) {
    if (!reported_) {
        *error = "No report yet: import the survey and start the estimation first.";
        return false;
    }
    const PanelValues panel = panel_values();
    ReportInput in =
        fit_report(state.tables, reported_->estimation, reported_free_, !covariates_field_empty(panel.covariates));
    in.survey = QFileInfo(QString::fromStdString(panel.data)).fileName().toStdString();
    in.command_line = "the Quorvel window (Ctrl+R)";
    in.seed = "none: the fit draws no random numbers";
    for (const std::string& path : {panel.data + ".leg", panel.data + ".sig"})
        in.inputs.push_back({path, file_sha256(path)});
    if (!covariates_field_empty(panel.covariates))
        in.inputs.push_back({panel.covariates, file_sha256(panel.covariates)});
    *folder = panel.data + "_report";
    const RunResult& r = *reported_;
    // A copy: the page's values move into the writer before it draws.
    const std::optional<GoodnessOfFit> gof = in.gof;
    PlotInput input = core_.plot_input(r, panel.data);
    input.gof = gof ? &*gof : nullptr;
    const auto figures = [&](const std::string& dir, std::string* why) { return !plots || plots(dir, input, why); };
    if (!lumbrith::analysis::write_report(*folder, std::move(in), figures, error)) return false;
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(*folder + "/index.html"));
    if (open_url)
        open_url(page);
    else
        QDesktopServices::openUrl(page);
    return true;
}

void Form1::txtData_Change() {
    const Mode before = mode_;
    mode_ = mode_for_data(txtData->text().toStdString());
    update_title();
    if (mode_ == Mode::Simulate) {
        // The simulation runs with the values the panel shows when it is
        // chosen (the estimates of the survey, when there are any).
        if (before != Mode::Simulate) edited_ = ParameterSet(true);
        Command1->setText(QStringLiteral("run simulation"));
        chkEstimate->show();
        txtRepeat->show();
        Label8->show();
        chkCovariance->hide();
        txtSeed->show();
        findChild<QLabel*>(QStringLiteral("lblSeed"))->show();
        txtCovariates->setText(QString());
    } else {
        Command1->setText(QLatin1String(mode_caption(mode_)));
        txtRepeat->hide();
        Label8->hide();
        txtSeed->hide();
        findChild<QLabel*>(QStringLiteral("lblSeed"))->hide();
        txtRepeat->setText(QStringLiteral("1"));
    }
}

void Form1::txtCovariates_Change() {
    if (!covariates_field_empty(txtCovariates->text().toStdString())) return;
    for (QCheckBox* c : {chkHazest, chkHaza, chkHaza_redu, chkHazb}) c->setEnabled(true);
}

// While a strip width is typed only the plot follows it, and only for a number
// in the range: the "0" of "0.3" is left as it is.
void Form1::esw_field_change(QLineEdit* f) {
    const EswFieldCheck check = check_esw_field(f->text().toStdString());
    if (check.number && check.corrected.empty()) redraw_detection_plot();
}

// When editing finishes the range holds (the core's rule, which the command
// line's --set keeps too); not while a click runs, since a message box of the
// click takes the focus (and so ends the editing) while the click still uses
// the panel.
void Form1::esw_field_finished(QLineEdit* f) {
    if (busy_) return;
    const EswFieldCheck check = check_esw_field(f->text().toStdString());
    if (!check.corrected.empty()) f->setText(QString::fromStdString(check.corrected));  // redraws, in range
}

void Form1::redraw_detection_plot() {
    double v[5];
    QLineEdit* fields[5] = {txtESW, txtESWmod, txtHaza, txtHazb, txtHaza_redu};
    for (int k = 0; k < 5; ++k)
        if (!field_number(fields[k], v[k])) return;  // cannot be drawn
    const DetectionLabels labels =
        plot_detection_functions(*picHazard, state.tables, state, v[0], v[1], v[2], v[3], v[4]);
    log_likelihood_.clear();  // drawn over
    lblN_good->setText(labels.good);
    lblN_mod->setText(labels.moderate);
    lblN_good->setVisible(labels.visible);
    lblN_mod->setVisible(labels.visible);
    lblN_good->adjustSize();
    lblN_mod->adjustSize();
}

void Form1::redraw_circle_plot() {
    std::optional<double> swim;
    double v = 0;
    if (field_number(txtSwim, v)) swim = v;
    plot_circle_offsets(*picGamma, *picCircle, state.tables, swim, chkAccum->checkState() != Qt::Unchecked, offsets_);
}

void Form1::clear_background() { background->clear(palette().color(QPalette::Window)); }

void Form1::draw_timeline(const std::vector<TimelineMark>& marks) {
    analysis::draw_timeline(*background, marks);
    background->update();
}

PanelValues Form1::panel_values() const {
    PanelValues p;
    for (QLineEdit* f : findChildren<QLineEdit*>())
        if (std::string* text = p.field(f->objectName().toStdString())) *text = f->text().toStdString();
    for (const ParameterInfo& q : PARAMETERS)
        if (*q.box)
            if (auto* box = findChild<QCheckBox*>(QLatin1String(q.box)))
                p.free[q.parameter] = box->checkState() != Qt::Unchecked;
    p.hazest = chkHazest->checkState() == Qt::Checked;
    p.estimate = chkEstimate->checkState() != Qt::Unchecked;
    p.covariance = chkCovariance->checkState() != Qt::Unchecked;
    p.abort_multi_leading = chkAbort->checkState() != Qt::Unchecked;
    p.relatch = edited_;
    return p;
}

void Form1::warn(const QString& text) {
    lblWarning->setText(lblWarning->text().isEmpty() ? text : lblWarning->text() + QLatin1Char('\n') + text);
    lblWarning->show();
}

void Form1::Command1_Click() {
    // A click while a click runs is ignored (a double click must not stop a
    // long estimation); Esc cancels it.
    if (busy_) return;
    // A click on the button ends the editing of a strip width: its range holds
    // also when the click comes without the field losing the focus.
    for (QLineEdit* e : {txtESW, txtESWmod}) esw_field_finished(e);
    busy_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};
    // The panel and the result texts as they were, for a click that is
    // cancelled after it showed results.
    std::vector<std::pair<QLineEdit*, QString>> texts;
    for (QLineEdit* e : findChildren<QLineEdit*>()) texts.emplace_back(e, e->text());
    std::vector<std::pair<QCheckBox*, bool>> boxes;
    for (QCheckBox* b : findChildren<QCheckBox*>()) boxes.emplace_back(b, b->isChecked());
    std::vector<std::tuple<QLabel*, QString, bool>> labels;
    for (QLabel* l : {lblCircle, Label6, lblWarning}) labels.emplace_back(l, l->text(), l->isHidden());
    const QString log_likelihood = log_likelihood_;

    lblN_good->hide();
    lblN_mod->hide();
    lblWarning->hide();
    lblWarning->clear();
    if (mode_ == Mode::Estimate) chkEstimate->setChecked(true);
    core_.ask = [this](const std::string& m) { return dialogs_->ok_cancel(this, QString::fromStdString(m)); };
    core_.show = [this](const RunResult& r) {
        apply(r, false);
        QApplication::processEvents();
    };
    core_.progress = [this](int evaluations, double best_f) {
        lblCircle->setText(QString::fromStdString(core_.progress_line(evaluations, best_f)));
        QApplication::processEvents();
    };
    core_.import_options.truncate = chkTruncate->isChecked();
    const RunResult r = core_.click(mode_, panel_values());
    if (r.latched && !r.cancelled) edited_ = {};
    if (r.cancelled) {
        for (const auto& [e, text] : texts) e->setText(text);
        for (const auto& [b, checked] : boxes) b->setChecked(checked);
        for (const auto& [l, text, hidden] : labels) {
            l->setText(text);
            l->setHidden(hidden);
        }
    }
    apply(r, true);
    // The plot drawn again for the panel as it was, with its logL.
    if (r.cancelled && !log_likelihood.isEmpty()) {
        log_likelihood_ = log_likelihood;
        print_log_likelihood(*picHazard, log_likelihood_);
    }
}

void Form1::apply(const RunResult& r, bool final) {
    for (const FieldText& f : r.fields)
        if (auto* e = findChild<QLineEdit*>(QString::fromStdString(f.field)))
            e->setText(QString::fromStdString(f.text));
    if (r.hazest_done) chkHazest->setChecked(false);
    if (r.tables_changed) {
        redraw_circle_plot();
        redraw_detection_plot();
    }
    if (!r.circle_text.empty()) lblCircle->setText(QString::fromStdString(r.circle_text));
    if (!r.log_likelihood.empty()) {
        log_likelihood_ = QString::fromStdString(r.log_likelihood);
        print_log_likelihood(*picHazard, log_likelihood_);
    }
    if (!r.sd_text.empty()) {
        Label6->setText(QString::fromStdString(r.sd_text));
        Label6->show();
    }
    if (r.next_mode != mode_) {
        mode_ = r.next_mode;
        Command1->setText(QLatin1String(mode_caption(mode_)));
        chkCovariance->setVisible(mode_ == Mode::Estimate);
    }
    if (!final) return;

    if (r.clear_background) clear_background();
    if (!r.timeline.empty()) draw_timeline(r.timeline);
    if (!r.cancelled) {  // a cancelled click leaves the warning of the click before
        lblWarning->clear();
        for (const std::string& w : r.warnings) warn(QString::fromStdString(w));
    }
    if (r.estimated) {
        last = r.estimation;
        reported_ = std::make_unique<RunResult>(r);
        reported_free_ = panel_values().free_set();
    }
    QStringList notices;
    for (const std::string& n : r.notices) notices << QString::fromStdString(n);
    if (!notices.isEmpty()) dialogs_->information(this, notices.join(QLatin1Char('\n')));
    switch (r.outcome) {
        case RunResult::Outcome::Cancelled:  // the user chose to end the program
            QCoreApplication::exit(0);
            close();
            return;
        case RunResult::Outcome::Stopped:
            if (r.message.empty()) return;
            dialogs_->information(this, QString::fromStdString(labelled_message(r.message, r.bad_control)));
            if (r.bad_field)
                if (auto* e = findChild<QLineEdit*>(QString::fromStdString(r.bad_control))) e->setFocus();
            return;
        case RunResult::Outcome::Done:
            break;
    }
    if (r.start_driver && start_driver) {
        QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("try_Lumbrith"));
        if (!QFileInfo(program).isExecutable())
            program = QStandardPaths::findExecutable(QStringLiteral("try_Lumbrith"));
        if (program.isEmpty() || !QProcess::startDetached(program, {}, QDir::currentPath()))
            dialogs_->information(this, QStringLiteral("try_Lumbrith could not be started; the runs are in user.txt"));
    }
}

}  // namespace lumbrith::analysis
