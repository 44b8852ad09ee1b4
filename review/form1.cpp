// The flight review window; see form1.h.
#include "form1.h"

#include "clock_text.h"
#include "day_listing.h"
#include "media_audio_player.h"
#include "sighting_plot.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>

#include <algorithm>

namespace lumbrith::review {

namespace {

constexpr int TWIPS = 15;  // twips to a pixel

QRect twips(int left, int top, int width, int height)
{
    return QRect(left / TWIPS, top / TWIPS, width / TWIPS, height / TWIPS);
}

template <class W>
W* place(W* w, const char* name, int left, int top, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(twips(left, top, width, height));
    return w;
}


} // namespace

void BoxReviewDialogs::critical(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QStringLiteral("review"), text, QMessageBox::Ok);
}

std::optional<QString> BoxReviewDialogs::input(QWidget* parent, const QString& prompt)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, QStringLiteral("review"), prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

Form1::Form1(const QString& settingsFile, const ReviewSettings& defaults, ReviewDialogs* dialogs,
             AudioPlayer* player, QWidget* parent)
    : QWidget(parent), settingsFile_(settingsFile), dialogs_(dialogs), player_(player)
{
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<BoxReviewDialogs>();
        dialogs_ = ownDialogs_.get();
    }
    if (!player_) {
        ownPlayer_ = std::make_unique<MediaAudioPlayer>();
        player_ = ownPlayer_.get();
    }
    endProgram = [] { QCoreApplication::exit(0); };
    build_controls();
    fit_texts();
    // A password never stays in txtDatabase once the user leaves the field.
    connect(txtDatabase, &QLineEdit::editingFinished, this, [this] { txtDatabase_LostFocus(); });

    // Load: the four settings fields from review.ini; what it lacks comes
    // from `defaults` (the bundled example), and the close creates the file.
    ReviewSettings s;
    QString error;
    if (!load_settings(settingsFile_, s, defaults, nullptr, &error))
        critical(error);
    txtPath->setText(s.txtPath);
    // A review.ini written before passwords were dropped may still hold one.
    bool hadPassword = false;
    txtDatabase->setText(database_without_password(s.txtDatabase, &hadPassword));
    passwordDropped_ = hadPassword;
    txtMap->setText(s.txtMap);
    txtComputer->setText(s.txtComputer);
    newDate = true;
    zoom = 1.0f;
}

Form1::~Form1() = default;

void Form1::build_controls()
{
    setWindowTitle(QStringLiteral("Form1"));
    // The plot's right and bottom edges lie at 15120 and 10350 twips.
    resize(1016, 698);
    // The controls are small (a time field is 49 pixels wide): an 8 point
    // face and no inner margins let "05:00:00" show whole.
    QFont small(QStringLiteral("Arial"));
    small.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    small.setPointSizeF(8);
    setFont(small);
    // The day list's drop-down button is narrowed so that a whole day text
    // fits beside it (see fit_texts).
    setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; } QComboBox { padding: 0px 1px; }"
                                 " QComboBox::drop-down { width: 11px; }"));

    Command1 = place(new QPushButton(QStringLiteral("list dates"), this), "Command1", 360, 120, 1095, 375);
    txtTime1 = place(new QLineEdit(QStringLiteral("05:00:00"), this), "txtTime1", 2880, 120, 735, 375);
    txtTime2 = place(new QLineEdit(QStringLiteral("22:00:00"), this), "txtTime2", 3720, 120, 735, 375);
    picPlot = place(new DrawingSurface(this), "picPlot", 120, 600, 15000, 9750);
    lblQuorvels = place(new QLabel(this), "lblQuorvels", 4680, 180, 1575, 255);
    txtQuorvels = place(new QLineEdit(QStringLiteral("0"), this), "txtQuorvels", 6240, 165, 375, 285);
    picLegend = place(new DrawingSurface(picPlot), "picLegend", 120, 120, 1815, 2055);
    Label1 = place(new QLabel(QStringLiteral("Label1"), picLegend), "Label1", 120, 1680, 1455, 255);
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

    cmbDate->setEditable(true);
    chkMap->setChecked(false);
    chkPorp->setChecked(true);
    lblQuorvels->hide();
    txtQuorvels->hide();
    vscQuorvels->hide();
    vscQuorvels->setRange(0, 0);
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
    QWidget* order[] = {Command1, txtTime1, txtTime2, picPlot, txtQuorvels, txtPath, txtDatabase,
                        txtMap, chkMap, cmbDate, txtComputer, vscQuorvels, cmdFore, cmdHind,
                        cmdZoomIn, cmdZoomOut, chkPorp};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(cmbDate, &QComboBox::currentIndexChanged, this, [this] { cmbDate_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(cmdFore, &QPushButton::clicked, this, [this] { cmdFore_Click(); });
    connect(cmdHind, &QPushButton::clicked, this, [this] { cmdHind_Click(); });
    connect(cmdZoomIn, &QPushButton::clicked, this, [this] { cmdZoomIn_Click(); });
    connect(cmdZoomOut, &QPushButton::clicked, this, [this] { cmdZoomOut_Click(); });
    connect(vscQuorvels, &QScrollBar::valueChanged, this, [this] { vscQuorvels_Change(); });
    connect(txtTime2, &QLineEdit::textChanged, this, [this] { txtTime2_Change(); });
    picLegend->installEventFilter(this);
    picPlot->installEventFilter(this);
    txtTime2->installEventFilter(this);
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
void Form1::fit_texts()
{
    const QStringList faces{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("DejaVu Sans")};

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

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picLegend && event->type() == QEvent::MouseButtonPress) {
        picLegend_Click();
        return true;
    }
    if (watched == picPlot && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        picPlot_MouseUp(float(e->position().x()), float(e->position().y()));
        return true;
    }
    if (watched == txtTime2 && event->type() == QEvent::MouseButtonPress)
        txtTime2_Click();
    return QWidget::eventFilter(watched, event);
}

void Form1::critical(const QString& text) { dialogs_->critical(this, text); }

void Form1::closeEvent(QCloseEvent* event)
{
    if (!ended_)
        Form_Unload();
    QWidget::closeEvent(event);
}

void Form1::Form_Unload()
{
    bool hadPassword = false;
    const QString database = database_without_password(txtDatabase->text(), &hadPassword);
    const ReviewSettings s{txtPath->text(), database, txtMap->text(), txtComputer->text()};
    QString error;
    if (!save_settings(settingsFile_, s, &error))
        critical(error);
    // Said once, at the close, for every password the window dropped.
    if (hadPassword || passwordDropped_)
        critical(password_note());
    passwordDropped_ = false;
}

void Form1::txtDatabase_LostFocus()
{
    bool hadPassword = false;
    const QString database = database_without_password(txtDatabase->text(), &hadPassword);
    if (!hadPassword)
        return;
    txtDatabase->setText(database);
    passwordDropped_ = true;
}

void Form1::picLegend_Click() { picLegend->hide(); }

// Choice of a day: the window goes back to the whole day and the selector to
// no circle-back.
void Form1::cmbDate_Click()
{
    if (cmbDate->lineEdit())
        cmbDate->lineEdit()->setCursorPosition(0);  // the day's start in view
    newDate = true;
    txtTime1->setText(QStringLiteral("05:00:00"));
    txtTime2->setText(QStringLiteral("22:00:00"));
    if (vscQuorvels->value() != 0)
        vscQuorvels->setValue(0);
}

void Form1::Command1_Click()
{
    if (ended_)
        return;
    if (Command1->text() == QLatin1String("list dates"))
        list_dates();
    else
        plot_run();
}

void Form1::list_dates()
{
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
        endProgram();
        return;
    case DayListing::Outcome::Days:
        break;
    }
    cmbDate->clear();
    cmbDate->addItems(listing.days);
    cmbDate->setCurrentIndex(int(listing.days.size()) - 1);
    Command1->setText(QStringLiteral("plot flights"));
}

bool Form1::window_time(const QString& day, const QLineEdit* field, QDateTime& out)
{
    out = day_time(day, field->text());
    if (out.isValid())
        return true;
    critical(QStringLiteral("%1: \"%2\" is not a time of day (HH:mm:ss)")
                 .arg(field->objectName(), field->text()));
    return false;
}

// The first plot of a newly chosen day: the day's circle-backs, the filled
// condition codes, and the window narrowed to the day's effort.
bool Form1::new_day_setup(const QString& day, const QString& computer)
{
    txtTime1->setText(QStringLiteral("05:00:00"));
    txtTime2->setText(QStringLiteral("22:00:00"));
    const QDateTime from = day_time(day, txtTime1->text());
    const QDateTime to = day_time(day, txtTime2->text());
    QString error;

    const std::vector<QDateTime> starts = data1_.quorvels(from, to, computer, &error);
    if (!error.isEmpty()) {
        critical(error);
        return false;
    }
    quorvelTimes.clear();
    for (const QDateTime& t : starts)
        quorvelTimes << day + QLatin1Char(' ') + clock_text(t);
    if (starts.empty()) {
        lblQuorvels->setText(QStringLiteral("no quorvels"));
        vscQuorvels->setMaximum(0);
    } else {
        lblQuorvels->setText(QString::number(starts.size()) + QStringLiteral(" quorvels, show number:"));
        vscQuorvels->setMaximum(int(std::min<std::size_t>(starts.size(), 32767)));
    }

    if (!data1_.fill_missing_codes(from, to, computer, &error)) {
        if (error.startsWith(QLatin1String("subjective record missing at ")))
            problemTime = error.mid(int(qstrlen("subjective record missing at ")));
        critical(error);
        return false;
    }
    const std::vector<EffortEvent> effort = data1_.effort(from, to, computer, &error);
    if (!error.isEmpty()) {
        critical(error);
        return false;
    }
    // The window runs from the day's first B record to its last effort
    // record. A day without a B record keeps the whole day.
    const auto b = std::find_if(effort.begin(), effort.end(),
                                [](const EffortEvent& e) { return e.status == QLatin1String("B"); });
    if (b != effort.end()) {
        QDateTime first = to, last = from;
        for (auto e = b; e != effort.end(); ++e) {
            first = std::min(first, e->tm);
            last = std::max(last, e->tm);
        }
        txtTime1->setText(clock_text(first));
        txtTime2->setText(clock_text(last));
    }
    return true;
}

// One stretch of track from `from` to `to` (time texts of the day), opened
// by `status` and coloured by `subjective`.
void Form1::draw_stretch(const QString& day, const QString& from, const QString& to,
                         const QString& status, const QString& subjective, bool reportMissing)
{
    QString error;
    const std::vector<Fix> fixes = data1_.gps(day_time(day, from), day_time(day, to), txtComputer->text(), &error);
    if (!error.isEmpty()) {
        critical(error);
        return;
    }
    if (fixes.empty()) {
        if (reportMissing)
            critical(QStringLiteral("GPS records missing from ") + from + QStringLiteral(" to ") + to);
        return;
    }
    set_stretch_pen(*picPlot, status);
    drawmap(*picPlot, *picLegend, fixes, stretch_colour(subjective), status, fit, join, plotTextColour_,
            mapOn_ ? &mapLines_ : nullptr);
    picLegend->show();
}

void Form1::plot_run()
{
    const QString computer = txtComputer->text();
    const QString day = cmbDate->currentText();

    // The connection is made afresh, so an edited path takes effect now.
    QString error;
    if (!data1_.open(database_path(txtPath->text(), txtDatabase->text()), &error)) {
        critical(error);
        return;
    }
    picPlot->clear(Qt::white);
    lblQuorvels->show();
    txtQuorvels->show();
    vscQuorvels->show();
    if (!day_from_text(day).isValid()) {
        critical(QStringLiteral("cmbDate: \"%1\" is not a day (dd/MM/yyyy)").arg(day));
        return;
    }

    if (newDate && !new_day_setup(day, computer))
        return;

    // Drawing stage.
    QDateTime from, to;
    if (!window_time(day, txtTime1, from) || !window_time(day, txtTime2, to))
        return;
    savedTime1 = txtTime1->text();
    savedTime2 = txtTime2->text();
    const std::vector<Fix> all = data1_.gps(from, to, computer, &error);
    if (!error.isEmpty()) {
        critical(error);
        return;
    }
    if (all.empty()) {
        critical(QStringLiteral("GPS records missing from ") + txtTime1->text() + QStringLiteral(" to ")
                 + txtTime2->text());
        return;
    }
    fit = fit_plot(all, picPlot->scale_width(), picPlot->scale_height(), zoom);

    // The map is read once per run; a bad map file is reported once and the
    // track is drawn without it.
    mapOn_ = false;
    if (chkMap->isChecked()) {
        QString mapError;
        if (read_map_file(map_file_path(txtPath->text(), txtMap->text()), mapLines_, &mapError))
            mapOn_ = true;
        else
            critical(mapError);
    }

    const std::vector<EffortEvent> effort = data1_.effort(from, to, computer, &error);
    if (!error.isEmpty()) {
        critical(error);
        return;
    }
    if (effort.empty()) {
        // No effort event in the window: the whole track in black, unlabelled,
        // in the pen in force.
        drawmap(*picPlot, *picLegend, all, Qt::black, QString(), fit, join, plotTextColour_,
                mapOn_ ? &mapLines_ : nullptr);
        picLegend->show();
    } else {
        // A Null code means the condition has not changed: the code in force
        // stays.
        QString curSubjective;
        auto take_code = [&curSubjective](const EffortEvent& e) {
            if (e.subjective)
                curSubjective = *e.subjective;
        };
        std::size_t i = 0;
        while (i < effort.size() && effort[i].status == QLatin1String("E"))
            ++i;
        // A window of nothing but E records has no stretch on effort to draw.
        if (i < effort.size()) {
            take_code(effort[i]);
            QString prevStatus;
            if (effort[i].status == QLatin1String("B")) {
                prevStatus = QStringLiteral("B");
                txtTime1->setText(clock_text(effort[i].tm));
                ++i;
            } else {
                // The window starts inside a stretch: the code in force is the
                // last one of the quarter of an hour before it (on this day).
                const QDateTime start = day_time(day, txtTime1->text());
                const QDateTime dayStart(start.date(), QTime(0, 0), Qt::UTC);
                if (start > dayStart) {
                    const QDateTime back = std::max(dayStart, start.addSecs(-15 * 60));
                    const std::vector<EffortEvent> before =
                        data1_.effort(back, start.addSecs(-1), computer, &error);
                    if (!error.isEmpty()) {
                        critical(error);
                        return;
                    }
                    if (!before.empty())
                        take_code(before.back());
                }
            }
            QString noted;
            for (; i < effort.size(); ++i) {
                noted = effort[i].status;
                txtTime2->setText(clock_text(effort[i].tm));
                if (txtTime1->text() == txtTime2->text()) {
                    critical(QStringLiteral("problem at ") + txtTime1->text()
                             + QStringLiteral(", check for duplicate effort record"));
                    return;
                }
                if (prevStatus != QLatin1String("E"))
                    draw_stretch(day, txtTime1->text(), txtTime2->text(), prevStatus, curSubjective, true);
                prevStatus = noted;
                txtTime1->setText(txtTime2->text());
                take_code(effort[i]);
            }
            // The window ends inside a stretch: draw it to the window's end.
            if (noted != QLatin1String("E"))
                draw_stretch(day, txtTime1->text(), savedTime2, prevStatus, curSubjective, false);
        }
    }

    // Sightings and the closing steps.
    rsSightings = data1_.sightings(day_time(day, savedTime1), day_time(day, savedTime2), computer,
                                   chkPorp->isChecked(), &error);
    if (!error.isEmpty()) {
        critical(error);
        rsSightings.clear();
    }
    haveSightings = !rsSightings.empty();
    if (haveSightings)
        plotsig();
    newDate = false;
    txtTime1->setText(savedTime1);
    replay.start(day_time(day, savedTime1), day_time(day, savedTime2));
    Timer1->start();
}

// The sightings of the window beside the track: each animal where its angle
// and side put it, a red line to the aircraft at the sighting time, and a
// label with species and time in the colour of its pass.
void Form1::plotsig()
{
    const QString computer = txtComputer->text();
    const int W = picPlot->scale_width(), H = picPlot->scale_height();
    for (const Sighting& s : rsSightings) {
        Label1->setText(transect_caption(s));
        const FixWindow around = sighting_fix_window(s.tm);
        QString error;
        const std::vector<Fix> fixes = data1_.gps(around.from, around.to, computer, &error);
        if (!error.isEmpty()) {
            critical(error);
            return;
        }
        const SightingPlacement p = place_sighting(s, fixes, fit, W, H);
        if (!p.drawn) {
            critical(p.gpsMissingMessage);
            continue;
        }
        if (!p.decAngleMessage.isEmpty()) {
            problemTime = clock_text(s.tm);
            critical(p.decAngleMessage);
        }
        picPlot->set_font_size(8);
        picPlot->print_text(p.labelPosition.x, p.labelPosition.y, p.label,
                            QColor(p.labelColour.red, p.labelColour.green, p.labelColour.blue));
        picPlot->set_draw_width(1);
        picPlot->line(p.animalPixel.x, p.animalPixel.y, p.aircraftPixel.x, p.aircraftPixel.y,
                      QColor(255, 0, 0));
        picPlot->set_draw_width(2);
        picPlot->set_font_size(6);
        plotTextColour_ = Qt::black;
    }
}

// ------------------------------------------------------------------ replay

void Form1::Timer1_Timer()
{
    const ReplayClock::Step step = replay.tick();
    if (step.stopped) {
        Timer1->stop();
        return;
    }
    txtTime2->setText(step.timeText);
    moveplane();
}

// The marker to the fix recorded at the second shown in txtTime2; a second
// without a fix leaves it where it is.
void Form1::moveplane()
{
    const QDateTime t = day_time(cmbDate->currentText(), txtTime2->text());
    if (!t.isValid() || !data1_.is_open())
        return;
    const std::optional<Fix> fix = data1_.gps_at(t, txtComputer->text());
    if (!fix)
        return;
    const auto at = marker_position(fit, fix->lat, fix->lon, picPlot->scale_width(), picPlot->scale_height(),
                                    plane->width(), plane->height());
    if (at)
        plane->move(at->left, at->top);
}

void Form1::cmdFore_Click() { replay.fore(); }

void Form1::cmdHind_Click() { replay.hind(); }

void Form1::txtTime2_Click()
{
    Timer1->stop();
    replay.stop();
}

void Form1::txtTime2_Change()
{
    time2_changed(audioIndex_, cmbDate->currentText(), txtTime2->text(), txtPath->text(), txtComputer->text(),
                  newDate, *player_);
}

// The last window again at the new zoom, about the same centre.
void Form1::replot_zoomed(float newZoom)
{
    zoom = newZoom;
    txtTime1->setText(savedTime1);
    txtTime2->setText(savedTime2);
    Command1_Click();
}

void Form1::cmdZoomIn_Click() { replot_zoomed(zoom_in(zoom)); }

void Form1::cmdZoomOut_Click() { replot_zoomed(zoom_out(zoom)); }

// The circle-back selector: the eight minutes around the chosen circle-back.
void Form1::vscQuorvels_Change()
{
    txtQuorvels->setText(QString::number(vscQuorvels->value()));
    QCoreApplication::processEvents();
    std::vector<QDateTime> starts;
    starts.reserve(std::size_t(quorvelTimes.size()));
    for (const QString& text : quorvelTimes)
        starts.push_back(day_time(text.left(10), text.mid(11)));
    bool isNumber = false;
    const int n = txtQuorvels->text().toInt(&isNumber);
    picPlot->clear(Qt::white);
    const auto window = selector_window(isNumber ? n : 0, newDate, starts);
    if (!window)
        return;
    txtTime1->setText(window->time1);
    txtTime2->setText(window->time2);
    Command1_Click();
}

// ------------------------------------------------------- sighting inspection

// A click on the plot picks the sighting recorded nearest to it, rings it and
// offers to correct its time, which is written to the database at once and
// replotted.
void Form1::picPlot_MouseUp(float x, float y)
{
    if (newDate || !haveSightings)
        return;
    const int W = picPlot->scale_width(), H = picPlot->scale_height();
    float best = 1000000.0f;
    std::size_t bestIndex = 0;  // 1-based; 0: no sighting within reach
    for (std::size_t k = 0; k < rsSightings.size(); ++k) {
        const ScreenPoint p = position_to_screen(fit, rsSightings[k].lat, rsSightings[k].lon, W, H);
        const float dx = x - p.x, dy = y - p.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            bestIndex = k + 1;
        }
    }
    if (bestIndex == 0)
        return;
    const Sighting& chosen = rsSightings[bestIndex - 1];
    const ScreenPoint p = position_to_screen(fit, chosen.lat, chosen.lon, W, H);
    picPlot->circle(p.x, p.y, 7, QColor(255, 0, 255));

    const std::optional<QString> answer = dialogs_->input(this, QStringLiteral("edit sighting time"));
    if (!answer || answer->isEmpty())
        return;
    const QString day = cmbDate->currentText();
    const QDateTime t = day_time(day, *answer);
    if (!t.isValid()) {
        critical(QStringLiteral("edit sighting time: \"%1\" is not a time of day (HH:mm:ss); the sighting keeps %2")
                     .arg(*answer, clock_text(chosen.tm)));
        return;
    }
    QString error;
    if (!data1_.set_sighting_time(chosen.id, t, &error)) {
        critical(error);
        return;
    }
    txtTime2->setText(savedTime2);
    Command1_Click();
}

} // namespace lumbrith::review
