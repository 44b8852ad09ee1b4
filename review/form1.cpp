// The flight review window; see form1.h.
#include "form1.h"

#include "day_listing.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputDialog>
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

const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// The time text of a date-time: its time of day as "HH:mm:ss".
QString time_text(const QDateTime& t) { return t.time().toString(kTimeFormat); }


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
             QWidget* parent)
    : QWidget(parent), settingsFile_(settingsFile), dialogs_(dialogs)
{
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<BoxReviewDialogs>();
        dialogs_ = ownDialogs_.get();
    }
    endProgram = [] { QCoreApplication::exit(0); };
    build_controls();

    // Load: the four settings fields from review.ini; what it lacks comes
    // from `defaults` (the bundled example), and the close creates the file.
    ReviewSettings s;
    QString error;
    if (!load_settings(settingsFile_, s, defaults, nullptr, &error))
        critical(error);
    txtPath->setText(s.txtPath);
    txtDatabase->setText(s.txtDatabase);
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
    picLegend->installEventFilter(this);
    picPlot->installEventFilter(this);
    txtTime2->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picLegend && event->type() == QEvent::MouseButtonPress) {
        picLegend_Click();
        return true;
    }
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
    const ReviewSettings s{txtPath->text(), txtDatabase->text(), txtMap->text(), txtComputer->text()};
    QString error;
    if (!save_settings(settingsFile_, s, &error))
        critical(error);
}

void Form1::picLegend_Click() { picLegend->hide(); }

// Choice of a day: the window goes back to the whole day and the selector to
// no circle-back.
void Form1::cmbDate_Click()
{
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

QDateTime Form1::at_day(const QString& day, const QString& timeText) const
{
    const QDate d = day_from_text(day);
    const QTime t = QTime::fromString(timeText, kTimeFormat);
    if (!d.isValid() || !t.isValid() || timeText.size() != 8)
        return {};
    return QDateTime(d, t, Qt::UTC);
}

bool Form1::window_time(const QString& day, const QLineEdit* field, QDateTime& out)
{
    out = at_day(day, field->text());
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
    const QDateTime from = at_day(day, txtTime1->text());
    const QDateTime to = at_day(day, txtTime2->text());
    QString error;

    const std::vector<QDateTime> starts = data1_.quorvels(from, to, computer, &error);
    if (!error.isEmpty()) {
        critical(error);
        return false;
    }
    quorvelTimes.clear();
    for (const QDateTime& t : starts)
        quorvelTimes << day + QLatin1Char(' ') + time_text(t);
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
        txtTime1->setText(time_text(first));
        txtTime2->setText(time_text(last));
    }
    return true;
}

// One stretch of track from `from` to `to` (time texts of the day), opened
// by `status` and coloured by `subjective`.
void Form1::draw_stretch(const QString& day, const QString& from, const QString& to,
                         const QString& status, const QString& subjective, bool reportMissing)
{
    QString error;
    const std::vector<Fix> fixes = data1_.gps(at_day(day, from), at_day(day, to), txtComputer->text(), &error);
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
                txtTime1->setText(time_text(effort[i].tm));
                ++i;
            } else {
                // The window starts inside a stretch: the code in force is the
                // last one of the quarter of an hour before it (on this day).
                const QDateTime start = at_day(day, txtTime1->text());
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
                txtTime2->setText(time_text(effort[i].tm));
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
    rsSightings = data1_.sightings(at_day(day, savedTime1), at_day(day, savedTime2), computer,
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
    windowStart = at_day(day, savedTime1);
    replayTime = windowStart;
    windowEnd = at_day(day, savedTime2);
    replayTick = 0;
    Timer1->start();
}

// The sightings of the window beside the track.
void Form1::plotsig() {}

} // namespace lumbrith::review
