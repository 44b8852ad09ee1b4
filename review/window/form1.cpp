// The flight review window; see form1.h.
#include "review/window/form1.h"

#include "common/render/image_rules.h"
#include "review/core/clock_text.h"
#include "review/core/day_listing.h"
#include "review/core/gis_export.h"
#include "review/core/sighting_edit.h"
#include "review/core/sighting_plot.h"
#include "review/core/store_codes.h"
#include "review/window/media_audio_player.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>

namespace lumbrith::review {

namespace {

QRect twips(int left, int top, int width, int height) {
    return QRect(left / TWIPS, top / TWIPS, width / TWIPS, height / TWIPS);
}

template <class W>
W* place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(twips(left, top, width, height));
    return w;
}

// The window's designed size: the top row of controls spans its width, and
// the plot below it is 1000 by 650 pixels above the status line (which holds
// the notes, the replay clock and the button that stores codes).
constexpr int DESIGN_WIDTH = 1016, MARGIN = 8, PLOT_TOP = 40, STATUS_HEIGHT = 26;
constexpr int DESIGN_HEIGHT = PLOT_TOP + 650 + STATUS_HEIGHT + MARGIN;
// The settings fields at the right of the top row: where they lie in the
// design, and how far they move, as a second row, in a narrower window.
constexpr int SETTINGS_LEFT = 8880 / TWIPS, SECOND_ROW = 32;

}  // namespace

Form1::Form1(const QString& settings_file, const ReviewSettings& defaults, Dialogs* dialogs, AudioPlayer* player,
             QWidget* parent)
    : QWidget(parent), settings_file_(settings_file), dialogs_(dialogs), player_(player) {
    if (!dialogs_) {
        own_dialogs_ = std::make_unique<widgets::BoxDialogs>(QStringLiteral("review"));
        dialogs_ = own_dialogs_.get();
    }
    if (!player_) {
        own_player_ = std::make_unique<MediaAudioPlayer>();
        player_ = own_player_.get();
    }
    end_program = [] { QCoreApplication::exit(0); };
    build_controls();
    fit_texts();
    // A password never stays in txtDatabase once the user leaves the field.
    connect(txtDatabase, &QLineEdit::editingFinished, this, [this] { txtDatabase_LostFocus(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this,
            [this] { exportShownDay(); });
    connect(txtDatabase, &QLineEdit::textChanged, this, [this] { update_title(); });

    // Load: the four settings fields from review.ini; what it lacks comes
    // from `defaults` (the bundled example), and the close creates the file.
    ReviewSettings s;
    QString error;
    if (!load_settings(settings_file_, s, defaults, nullptr, &error)) critical(error);
    txtPath->setText(s.txtPath);
    // A review.ini written before passwords were dropped may still hold one.
    bool had_password = false;
    txtDatabase->setText(database_without_password(s.txtDatabase, &had_password));
    password_dropped_ = had_password;
    txtMap->setText(s.txtMap);
    txtComputer->setText(s.txtComputer);
    update_title();
    newDate = true;
    zoom = 1.0f;
}

Form1::~Form1() = default;

void Form1::build_controls() {
    // The plot's right and bottom edges lie at 15120 and 10350 twips; the
    // status line lies below it.
    resize(DESIGN_WIDTH, DESIGN_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    // The controls are small (a time field is 49 pixels wide): an 8 point
    // face and no inner margins let "05:00:00" show whole.
    QFont small(QStringLiteral("Arial"));
    small.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    small.setPointSizeF(8);
    setFont(small);
    // The day list's drop-down button is narrowed so that a whole day text
    // fits beside it (see fit_texts).
    setStyleSheet(
        QStringLiteral("QLineEdit { padding: 0px; } QComboBox { padding: 0px 1px; }"
                       " QComboBox::drop-down { width: 11px; }"));

    Command1 = place(new QPushButton(mode_caption(mode_), this), "Command1", 360, 120, 1095, 375);
    txtTime1 = place(new QLineEdit(DAY_START, this), "txtTime1", 2880, 120, 735, 375);
    txtTime2 = place(new QLineEdit(DAY_END, this), "txtTime2", 3720, 120, 735, 375);
    picPlot = place(new DrawingSurface(this), "picPlot", 120, 600, 15000, 9750);
    lblQuorvels = place(new QLabel(this), "lblQuorvels", 4680, 180, 1575, 255);
    txtQuorvels = place(new QLineEdit(QStringLiteral("0"), this), "txtQuorvels", 6240, 165, 375, 285);
    picLegend = place(new DrawingSurface(picPlot), "picLegend", 120, 120, 1815, 2055);
    Label1 = place(new QLabel(QStringLiteral("Label1"), picLegend), "Label1", 120, 1680, 1455, 255);
    Label1->setStyleSheet(QStringLiteral("color: #222222"));
    txtPath = place(new QLineEdit(this), "txtPath", 8880, 120, 2535, 375);
    txtDatabase = place(new QLineEdit(this), "txtDatabase", 11880, 120, 1455, 375);
    txtMap = place(new QLineEdit(this), "txtMap", 13920, 120, 1215, 375);
    chkMap = place(new QCheckBox(QStringLiteral("Check1"), this), "chkMap", 13680, 120, 255, 375);
    cmbDate = place(new QComboBox(this), "cmbDate", 1560, 150, 1215, 315);
    txtComputer = place(new QLineEdit(QStringLiteral(" C"), this), "txtComputer", 0, 0, 255, 285);
    vscQuorvels = place(new QScrollBar(Qt::Horizontal, this), "vscQuorvels", 6600, 180, 1215, 255);
    cmdFore = place(new QPushButton(QStringLiteral("+10"), this), "cmdFore", 7800, 0, 495, 255);
    cmdHind = place(new QPushButton(QStringLiteral("-10"), this), "cmdHind", 7800, 360, 495, 255);
    cmdZoomIn = place(new QPushButton(QStringLiteral("Z+"), this), "cmdZoomIn", 8280, 0, 375, 255);
    cmdZoomOut = place(new QPushButton(QStringLiteral("Z-"), this), "cmdZoomOut", 8280, 360, 375, 255);
    chkPorp = place(new QCheckBox(QStringLiteral("Check1"), this), "chkPorp", 0, 240, 255, 255);
    plane = place(new UserControl1(picPlot), "plane", 0, 0, 135, 135);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblClock = new QLabel(QStringLiteral("replay"), this);
    lblClock->setObjectName(QStringLiteral("lblClock"));
    lblClock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtClock = new QLineEdit(this);
    txtClock->setObjectName(QStringLiteral("txtClock"));
    cmdStoreCodes = new QPushButton(QStringLiteral("store sea-state codes"), this);
    cmdStoreCodes->setObjectName(QStringLiteral("cmdStoreCodes"));
    cmdStoreCodes->setEnabled(false);  // once the days are listed

    describe_fields();

    cmbDate->setEditable(true);
    chkMap->setChecked(false);
    chkPorp->setChecked(true);
    lblQuorvels->hide();
    txtQuorvels->hide();
    vscQuorvels->hide();
    vscQuorvels->setRange(0, 0);
    // Dragging the thumb plots once, at its release; arrows, keys and page
    // steps change the value, and plot, at once.
    vscQuorvels->setTracking(false);
    picLegend->hide();
    picLegend->set_draw_width(3);
    picLegend->set_font(QStringLiteral("Arial"), 8.25, false);
    picPlot->set_draw_width(2);
    picPlot->set_font(QStringLiteral("Arial"), 8.25, true);
    picPlot->setFocusPolicy(Qt::StrongFocus);
    plane->raise();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    // Tab order as the users know it.
    QWidget* order[] = {Command1,  txtTime1,   txtTime2, picPlot,     txtQuorvels,  txtPath, txtDatabase,
                        txtMap,    chkMap,     cmbDate,  txtComputer, vscQuorvels,  cmdFore, cmdHind,
                        cmdZoomIn, cmdZoomOut, chkPorp,  txtClock,    cmdStoreCodes};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // A day chosen anew, and the shown day chosen again (which changes no
    // index), both reset the window.
    connect(cmbDate, &QComboBox::currentIndexChanged, this, [this] { cmbDate_Click(); });
    connect(cmbDate, &QComboBox::activated, this, [this] { cmbDate_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(cmdFore, &QPushButton::clicked, this, [this] { cmdFore_Click(); });
    connect(cmdHind, &QPushButton::clicked, this, [this] { cmdHind_Click(); });
    connect(cmdZoomIn, &QPushButton::clicked, this, [this] { cmdZoomIn_Click(); });
    connect(cmdZoomOut, &QPushButton::clicked, this, [this] { cmdZoomOut_Click(); });
    connect(vscQuorvels, &QScrollBar::valueChanged, this, [this] { vscQuorvels_Change(); });
    connect(txtClock, &QLineEdit::textChanged, this, [this] { txtClock_Change(); });
    connect(cmdStoreCodes, &QPushButton::clicked, this, [this] { cmdStoreCodes_Click(); });
    picLegend->installEventFilter(this);
    picPlot->installEventFilter(this);
    txtClock->installEventFilter(this);

    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] { Undo_Click(); });
    // A plot drawn at another size is drawn again once the resizing stops.
    resize_timer_ = new QTimer(this);
    resize_timer_->setSingleShot(true);
    resize_timer_->setInterval(200);
    connect(resize_timer_, &QTimer::timeout, this, [this] {
        handle([this] {
            if (mode_ == Mode::PlotFlights && !newDate && plotted_size_.isValid() && plotted_size_ != picPlot->size())
                replot_zoomed(zoom);
        });
    });
    lay_out();
}

// Each field says what it holds when the pointer rests on it.
void Form1::describe_fields() {
    txtPath->setToolTip(
        QStringLiteral("data folder: holds the map and audio folders (and the survey database "
                       "file); ends with /"));
    txtDatabase->setToolTip(QStringLiteral("survey database: a file in the data folder, or a postgresql:// URL"));
    txtMap->setToolTip(QStringLiteral("map file in the data folder's map folder"));
    chkMap->setToolTip(QStringLiteral("draw the map"));
    txtComputer->setToolTip(QStringLiteral("logging computer whose records are shown"));
    chkPorp->setToolTip(QStringLiteral("porpoise sightings only"));
    txtTime1->setToolTip(QStringLiteral("start of the time window (HH:mm:ss)"));
    txtTime2->setToolTip(QStringLiteral("end of the time window (HH:mm:ss)"));
    txtClock->setToolTip(
        QStringLiteral("replay clock: the time of day being replayed; a click stops the replay, a time typed "
                       "here (HH:mm:ss) plays its recording"));
    cmdStoreCodes->setToolTip(
        QStringLiteral("store the shown day's missing sea-state codes in the survey database (each the code in "
                       "force before it); plotting only draws them"));
    cmbDate->setToolTip(QStringLiteral("survey day"));
}

// At the designed width and wider, every control keeps its designed place;
// a narrower window moves the settings fields (data folder, database, map)
// to a second row at its left. The plot takes the room left above the status
// line.
void Form1::lay_out() {
    const bool one_row = width() >= DESIGN_WIDTH;
    const int dx = one_row ? 0 : MARGIN - SETTINGS_LEFT, dy = one_row ? 0 : SECOND_ROW;
    const struct {
        QWidget* w;
        QRect design;
    } settings[] = {{txtPath, twips(8880, 120, 2535, 375)},
                    {txtDatabase, twips(11880, 120, 1455, 375)},
                    {chkMap, twips(13680, 120, 255, 375)},
                    {txtMap, twips(13920, 120, 1215, 375)}};
    for (const auto& f : settings) f.w->setGeometry(f.design.translated(dx, dy));
    const int top = PLOT_TOP + dy;
    const int bottom = height() - MARGIN - STATUS_HEIGHT;
    picPlot->setGeometry(MARGIN, top, width() - 2 * MARGIN, bottom - top);
    // The status line: the notes, then at its right the replay clock and the
    // button that stores codes.
    const int row = bottom + 3, row_height = STATUS_HEIGHT - 4;
    const int button = cmdStoreCodes->fontMetrics().horizontalAdvance(cmdStoreCodes->text()) + 16;
    const int clock = txtClock->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    const int label = lblClock->fontMetrics().horizontalAdvance(lblClock->text()) + 4;
    const int button_left = width() - MARGIN - button, clock_left = button_left - 12 - clock;
    const int label_left = clock_left - 4 - label;
    cmdStoreCodes->setGeometry(button_left, row, button, row_height);
    txtClock->setGeometry(clock_left, row, clock, row_height);
    lblClock->setGeometry(label_left, row, label, row_height);
    lblStatus->setGeometry(MARGIN, row, label_left - 8 - MARGIN, row_height);
    scale_marks();
}

// The legend, its transect caption and the aircraft marker grow with the
// plot as its texts do (plot_scale); the marker keeps its top-left corner
// until the next tick centres it on its fix.
void Form1::scale_marks() {
    const double scale = plot_scale(picPlot->width(), picPlot->height());
    picLegend->resize(legend_size(scale));
    Label1->setFont(legend_font(scale));
    Label1->setGeometry(legend_caption_rect(scale).toAlignedRect());
    const int size = marker_size(scale);
    plane->resize(size, size);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
    resize_timer_->start();
}

void Form1::update_title() {
    setWindowTitle(QStringLiteral("review \u2014 %1").arg(database_display_name(txtDatabase->text())));
}

// The controls whose texts are longest for their size get their own
// metrics, so that each shows its text whole at the layout's sizes:
// - cmbDate (81 pixels wide) keeps the window's face, and its drop-down
//   button is narrowed (in the window's style sheet) so that "12/06/2005"
//   fits beside it;
// - lblQuorvels (105 pixels) takes a 9 pixel Arial, slightly narrowed, which
//   holds "254 quorvels, show number:";
// - txtComputer (17 pixels square, the design's corner field) draws no frame
//   and gives its whole width to the text, in an 8 pixel Arial: "PC1" fits;
// - txtTime1 and txtTime2 (49 pixels) give one pixel of their inner margin
//   on each side to "05:00:00".
void Form1::fit_texts() {
    const QStringList faces{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};

    // The day list's own field does not take the window's face by itself.
    cmbDate->lineEdit()->setFont(font());

    QFont label(faces.front());
    label.setFamilies(faces);
    label.setPixelSize(9);
    label.setStretch(92);
    lblQuorvels->setFont(label);
    lblQuorvels->setMargin(0);
    lblQuorvels->setIndent(0);

    QFont computer(faces.front());
    computer.setFamilies(faces);
    computer.setPixelSize(8);
    txtComputer->setFont(computer);
    txtComputer->setFrame(false);
    // The line edit keeps two pixels free on each side of its text; the
    // negative margins give them back.
    txtComputer->setTextMargins(-2, 0, -2, 0);
    // The time fields (49 pixels) need one of those pixels on each side.
    txtTime1->setTextMargins(-1, 0, -1, 0);
    txtTime2->setTextMargins(-1, 0, -1, 0);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picLegend && event->type() == QEvent::MouseButtonPress) {
        picLegend_Click();
        return true;
    }
    if (watched == picPlot && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        picPlot_MouseUp(float(e->position().x()), float(e->position().y()));
        return true;
    }
    if (watched == txtClock && event->type() == QEvent::MouseButtonPress) txtClock_Click();
    return QWidget::eventFilter(watched, event);
}

void Form1::critical(const QString& text) { dialogs_->critical(this, text); }

QString Form1::mode_caption(Mode mode) {
    switch (mode) {
        case Mode::ListDates:
            break;
        case Mode::PlotFlights:
            return QStringLiteral("plot flights");
    }
    return QStringLiteral("list dates");
}

void Form1::set_mode(Mode mode) {
    mode_ = mode;
    Command1->setText(mode_caption(mode_));
    cmdStoreCodes->setEnabled(mode_ == Mode::PlotFlights);
}

void Form1::closeEvent(QCloseEvent* event) {
    if (!ended_) Form_Unload();
    QWidget::closeEvent(event);
}

void Form1::Form_Unload() {
    bool had_password = false;
    const QString database = database_without_password(txtDatabase->text(), &had_password);
    const ReviewSettings s{txtPath->text(), database, txtMap->text(), txtComputer->text()};
    QString error;
    if (!save_settings(settings_file_, s, &error)) critical(error);
    // Said once, at the close, for every password the window dropped.
    if (had_password || password_dropped_) critical(password_note());
    password_dropped_ = false;
}

void Form1::txtDatabase_LostFocus() {
    bool had_password = false;
    const QString database = database_without_password(txtDatabase->text(), &had_password);
    if (!had_password) return;
    txtDatabase->setText(database);
    password_dropped_ = true;
}

template <class Work>
bool Form1::handle(Work&& work) {
    if (busy_ || ended_) return false;
    busy_ = true;
    const int replay_starts = replay_starts_;
    work();
    busy_ = false;
    if (selector_pending_) {
        selector_pending_ = false;
        vscQuorvels_Change();
    }
    if (tick_pending_) {
        tick_pending_ = false;
        // A restarted replay counts from its own start, a second after it.
        if (replay_starts_ == replay_starts) Timer1_Timer();
    }
    return true;
}

void Form1::picLegend_Click() {
    handle([this] { picLegend->hide(); });
}

// Choice of a day (also of the day shown): the window goes back to the whole
// day and the selector to no circle-back.
void Form1::cmbDate_Click() {
    handle([this] { day_chosen(); });
}

void Form1::day_chosen() {
    if (cmbDate->lineEdit()) cmbDate->lineEdit()->setCursorPosition(0);  // the day's start in view
    newDate = true;
    txtTime1->setText(DAY_START);
    txtTime2->setText(DAY_END);
    if (vscQuorvels->value() != 0) vscQuorvels->setValue(0);
}

void Form1::Command1_Click() {
    handle([this] { command1(); });
}

void Form1::command1() {
    if (ended_) return;
    if (mode_ == Mode::ListDates)
        list_dates();
    else
        plot_run();
}

void Form1::list_dates() {
    const QString computer = txtComputer->text();
    const DayListing listing = list_days(database_path(txtPath->text(), txtDatabase->text()), computer);
    switch (listing.outcome) {
        case DayListing::Outcome::Error:
            critical(listing.message);
            return;
        case DayListing::Outcome::NoFlights:
            critical(listing.message);
            ended_ = true;
            hide();
            end_program();
            return;
        case DayListing::Outcome::Days:
            break;
    }
    {
        const QSignalBlocker quiet(cmbDate);
        cmbDate->clear();
        cmbDate->addItems(listing.days);
        cmbDate->setCurrentIndex(int(listing.days.size()) - 1);
    }
    day_chosen();
    set_mode(Mode::PlotFlights);
}

// The plot run: the core reads and computes, the window copies the results
// into its controls and draws them, then shows the messages.
void Form1::plot_run() {
    // The previous run's sightings go: whatever database this run opens, and
    // however it ends, they can no longer be edited.
    rsSightings.clear();
    haveSightings = false;
    sightings_database_.clear();

    PlotRequest rq;
    rq.database = database_path(txtPath->text(), txtDatabase->text());
    rq.day = cmbDate->currentText();
    rq.time1 = txtTime1->text();
    rq.time2 = txtTime2->text();
    rq.computer = txtComputer->text();
    rq.porpoise_only = chkPorp->isChecked();
    rq.newDate = newDate;
    if (chkMap->isChecked()) rq.map_file = map_file_path(txtPath->text(), txtMap->text());
    rq.width = picPlot->scale_width();
    rq.height = picPlot->scale_height();
    rq.zoom = zoom;
    const PlotRunResult run = run_plot(data1_, rq);

    // The plot goes with the sightings it showed, their ring included, also
    // when the database could not be opened.
    picPlot->clear(Qt::white);
    if (!run.database.isEmpty()) {
        lblQuorvels->show();
        txtQuorvels->show();
        vscQuorvels->show();
    }
    if (run.day_prepared) {
        quorvelTimes = run.quorvelTimes;
        lblQuorvels->setText(run.quorvels_caption);
        const QSignalBlocker quiet(vscQuorvels);  // a new maximum chooses no circle-back
        vscQuorvels->setMaximum(run.selector_maximum);
        txtQuorvels->setText(QString::number(vscQuorvels->value()));
    }
    txtTime1->setText(run.time1);
    txtTime2->setText(run.time2);
    if (!run.problemTime.isEmpty()) problemTime = run.problemTime;
    if (run.window_saved) {
        savedTime1 = run.savedTime1;
        savedTime2 = run.savedTime2;
    }
    if (run.fitted) fit = run.fit;
    plotted_size_ = picPlot->size();
    if (draw_plot_run(*picPlot, *picLegend, run, join)) picLegend->show();
    if (!run.sightings.empty()) Label1->setText(transect_caption(run.sightings.back()));

    if (run.completed) {
        rsSightings = run.sightings;
        haveSightings = !rsSightings.empty();
        sightings_database_ = run.database;
        newDate = false;
        replay.start(run.windowStart, run.windowEnd);
        ++replay_starts_;
        // The clock shows where the replay starts, without a sound: the
        // first recording plays when a tick reaches its slot.
        show_clock(clock_text(run.windowStart));
        Timer1->start();
    }
    report_problems(run, rq.day, rq.computer);
}

// Each problem of a run in a box, but the notes that need no answer
// (sightings without their angle, codes missing in the database): those go to
// the status line, once for each day.
void Form1::report_problems(const PlotRunResult& run, const QString& day, const QString& computer) {
    QStringList notes;
    for (const PlotProblem& p : run.problems) {
        if (p.kind == PlotProblem::Kind::DecAngleMissing || p.kind == PlotProblem::Kind::CodesMissing)
            notes << p.text();
        else
            critical(p.text());
    }
    const QString key = run.database + QLatin1Char('|') + day + QLatin1Char('|') + computer;
    if (notes.isEmpty() || noted_days_.contains(key)) return;
    noted_days_ << key;
    lblStatus->setText(notes.join(QStringLiteral("; ")));
    lblStatus->setToolTip(lblStatus->text());
}

// The clock's text without the change handling (no recording plays).
void Form1::show_clock(const QString& time_text) {
    const QSignalBlocker quiet(txtClock);
    txtClock->setText(time_text);
}

// ------------------------------------------------------------------ replay

void Form1::Timer1_Timer() {
    if (busy_) {
        tick_pending_ = true;
        return;
    }
    handle([this] { tick(); });
}

void Form1::tick() {
    const ReplayClock::Step step = replay.tick();
    if (step.stopped) {
        Timer1->stop();
        return;
    }
    txtClock->setText(step.time_text);
    moveplane();
}

// The marker to the fix recorded at the second the clock shows; a second
// without a fix leaves it where it is.
void Form1::moveplane() {
    const QDateTime t = day_time(cmbDate->currentText(), txtClock->text());
    if (!t.isValid() || !data1_.is_open()) return;
    const std::optional<Fix> fix = data1_.gps_at(t, txtComputer->text());
    if (!fix) return;
    const auto at = marker_position(fit, fix->lat, fix->lon, picPlot->scale_width(), picPlot->scale_height(),
                                    plane->width(), plane->height());
    if (at) plane->move(at->left, at->top);
}

void Form1::cmdFore_Click() {
    handle([this] { replay.fore(); });
}

void Form1::cmdHind_Click() {
    handle([this] { replay.hind(); });
}

void Form1::txtClock_Click() {
    handle([this] {
        Timer1->stop();
        replay.stop();
    });
}

void Form1::txtClock_Change() {
    time2_changed(audio_index_, cmbDate->currentText(), txtClock->text(), txtPath->text(), txtComputer->text(), newDate,
                  *player_);
}

// The last window again at the new zoom, about the same centre.
void Form1::replot_zoomed(float new_zoom) {
    zoom = new_zoom;
    txtTime1->setText(savedTime1);
    txtTime2->setText(savedTime2);
    command1();
}

void Form1::exportShownDay() {
    handle([this] {
        const QDate day = day_from_text(cmbDate->currentText());
        if (!day.isValid()) {
            critical(QStringLiteral("choose a day to export"));
            return;
        }
        const QString out = shown_day_export_path(txtPath->text(), txtComputer->text(), day);
        QString error;
        if (export_days(database_path(txtPath->text(), txtDatabase->text()), txtComputer->text(), day, day,
                        {GisOutput{out, GisFormat::GeoPackage}}, &error))
            dialogs_->information(this, QStringLiteral("exported to ") + out);
        else
            critical(error);
    });
}

void Form1::cmdZoomIn_Click() {
    handle([this] { replot_zoomed(zoom_in(zoom)); });
}

void Form1::cmdZoomOut_Click() {
    handle([this] { replot_zoomed(zoom_out(zoom)); });
}

// The circle-back selector: the eight minutes around the chosen circle-back.
// A change during another handling is handled after it, with the value the
// selector then shows.
void Form1::vscQuorvels_Change() {
    if (busy_) {
        selector_pending_ = true;
        return;
    }
    handle([this] { selector_changed(); });
}

void Form1::selector_changed() {
    txtQuorvels->setText(QString::number(vscQuorvels->value()));
    QCoreApplication::processEvents();
    bool is_number = false;
    const int n = txtQuorvels->text().toInt(&is_number);
    picPlot->clear(Qt::white);
    const auto window = selector_window(is_number ? n : 0, newDate, quorvelTimes);
    if (!window) return;
    txtTime1->setText(window->time1);
    txtTime2->setText(window->time2);
    command1();
}

// ------------------------------------------------------- sighting inspection

// A click on the plot picks the sighting recorded nearest to it, rings it and
// offers to correct its time, which is written at once to the database the
// sightings were read from, and replotted.
void Form1::picPlot_MouseUp(float x, float y) {
    handle([this, x, y] { sighting_clicked(x, y); });
}

void Form1::sighting_clicked(float x, float y) {
    if (newDate || !haveSightings) return;
    const int W = picPlot->scale_width(), H = picPlot->scale_height();
    const std::optional<std::size_t> k = nearest_sighting(rsSightings, fit, W, H, x, y);
    if (!k) return;
    const Sighting chosen = rsSightings[*k];
    const ScreenPoint p = position_to_screen(fit, chosen.lat, chosen.lon, W, H);
    picPlot->circle(p.x, p.y, 7, QColor(255, 0, 255));

    // No time is asked for when the edit would be refused anyway.
    const QString named = database_path(txtPath->text(), txtDatabase->text());
    const QString refusal = sighting_edit_refusal(data1_, sightings_database_, named);
    if (!refusal.isEmpty()) {
        critical(refusal);
        return;
    }
    // The box starts with the sighting's time as recorded.
    const std::optional<QString> answer =
        dialogs_->input(this, QStringLiteral("edit sighting time"), clock_text(chosen.tm));
    if (!answer || answer->isEmpty()) return;  // cancelled
    const SightingEditResult edit = edit_sighting_time(
        data1_, SightingTimeEdit{chosen, sightings_database_, named, cmbDate->currentText()}, *answer);
    if (!edit.ok) {
        critical(edit.error);
        return;
    }
    edits_.push_back(WindowEdit{sightings_database_, {edit.entry}});
    lblStatus->setText(QStringLiteral("sighting %1: time %2 stored in place of %3 (edit %4); Ctrl+Z undoes it")
                           .arg(chosen.id)
                           .arg(answer->trimmed(), clock_text(chosen.tm))
                           .arg(edit.entry));
    txtTime2->setText(savedTime2);
    command1();
}

void Form1::Undo_Click() {
    handle([this] { undo_last_edit(); });
}

// The last edit of this window goes back, in the database it was made in,
// when that database is still the one open and named; then the plot is drawn
// again as after an edit.
void Form1::undo_last_edit() {
    if (edits_.empty()) {
        lblStatus->setText(undone_ > 0 ? QStringLiteral("nothing left to undo: every edit of this window is undone")
                                       : QStringLiteral("nothing to undo: this window has stored no edit"));
        return;
    }
    WindowEdit& last = edits_.back();
    const QString named = database_path(txtPath->text(), txtDatabase->text());
    if (last.database != data1_.path() || named != last.database) {
        critical(QStringLiteral("undo: the last edit of this window was stored in %1, but txtDatabase now names "
                                "%2; plot flights on %1 again before undoing")
                     .arg(database_display_name(last.database), database_display_name(named)));
        return;
    }
    // A change of several entries (stored codes) goes back newest first; one
    // that cannot stays with those before it, for a later Ctrl+Z.
    std::vector<qint64> undone, as;
    QString error;
    while (!last.entries.empty()) {
        qint64 entry = 0;
        if (!data1_.undo(last.entries.back(), &error, &entry)) break;
        undone.insert(undone.begin(), last.entries.back());
        as.push_back(entry);
        last.entries.pop_back();
    }
    if (!undone.empty()) {
        ++undone_;
        lblStatus->setText(undone.size() == 1
                               ? QStringLiteral("edit %1 undone (as edit %2)").arg(undone.front()).arg(as.front())
                               : QStringLiteral("edits %1 to %2 undone (as edits %3 to %4)")
                                     .arg(undone.front())
                                     .arg(undone.back())
                                     .arg(as.front())
                                     .arg(as.back()));
    }
    if (!last.entries.empty()) {
        critical(error);
        return;
    }
    edits_.pop_back();
    if (newDate) return;
    txtTime2->setText(savedTime2);
    command1();
}

// ------------------------------------------------------ storing codes

void Form1::cmdStoreCodes_Click() {
    handle([this] { store_codes(); });
}

// The shown day's missing codes into the database the fields name, each
// stored change said in the status line. The plot stays as it is: it already
// draws each missing code as the one stored now.
void Form1::store_codes() {
    const QDate day = day_from_text(cmbDate->currentText());
    if (!day.isValid()) {
        critical(QStringLiteral("store sea-state codes: choose a day first"));
        return;
    }
    SurveyDb db;
    QString error;
    std::vector<CodeFill> stored;
    const bool ok = db.open(database_path(txtPath->text(), txtDatabase->text()), &error) &&
                    store_day_codes(db, day, txtComputer->text(), &stored, &error);
    QString said = stored_codes_summary(day, txtComputer->text(), stored);
    if (!stored.empty()) {
        WindowEdit change{database_path(txtPath->text(), txtDatabase->text()), {}};
        for (const CodeFill& fill : stored) change.entries.push_back(fill.entry);
        edits_.push_back(std::move(change));
        said += ok ? QStringLiteral("; Ctrl+Z undoes them") : QStringLiteral("; then stopped");
    } else if (!ok) {
        said.clear();
    }
    lblStatus->setText(said);
    QStringList lines;
    for (const CodeFill& fill : stored) lines << stored_code_text(fill);
    lblStatus->setToolTip(lines.isEmpty() ? said : lines.join(QLatin1Char('\n')));
    if (!ok) critical(error);
}

}  // namespace lumbrith::review
