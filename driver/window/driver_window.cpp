/*
 * Runs an estimation on a worker thread and shows its output in this window. start() creates the
 * Sink and a thread that calls run(options_, *sink_) and passes its Outcome to Sink::end. Each
 * Sink callback converts its data on the worker thread and queues a lambda to the window's thread,
 * so show_line, show_sample and show_end run there in the order they were posted. show_sample
 * moves the progress bar and redraws the figure at most once every REDRAW_MS. show_end joins the
 * worker, sets the status and exit code, and saves the PNG. The destructor sets cancel_, which the
 * run reads through cancelled().
 */
#include "driver/window/driver_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <ostream>

#include "driver/render/histogram.h"

namespace lumbrith::driver {

// Hands the run's output from its thread to the window's, in order, and keeps
// a copy on the console streams when there are any.
class DriverWindow::Sink : public driver::Sink {
public:
    Sink(DriverWindow* window, std::ostream* out, std::ostream* err) : window_(window) {
        // The console copy is kept only when both streams are given; with either one null, output
        // goes to the window alone.
        if (out && err) tee_ = std::make_unique<StreamSink>(*out, *err, false);
    }
    void line(const std::string& text) override {
        if (tee_) tee_->line(text);
        // The lambda captures the window pointer and a QString copy, so nothing it uses belongs to
        // the worker's frame.
        post([w = window_, t = QString::fromStdString(text)] { w->show_line(t, false); });
    }
    void problem(const std::string& text) override {
        if (tee_) tee_->problem(text);
        post([w = window_, t = QString::fromStdString(text)] { w->show_line(t, true); });
    }
    void sample_done(int done, int total, const Histogram& hist) override {
        if (tee_) tee_->sample_done(done, total, hist);
        // The histogram is captured by value, so later counting on the worker cannot change what
        // the window draws.
        post([w = window_, done, total, hist] { w->show_sample(done, total, hist); });
    }
    // Read on the worker thread while the window's thread writes it; cancel_ is atomic for that
    // reason.
    bool cancelled() const override { return window_->cancel_; }
    // Called once, by the worker lambda, after run() returns; it posts show_end as the worker's
    // last message.
    void end(const Outcome& outcome) {
        if (tee_) tee_->finish();
        post([w = window_, outcome] { w->show_end(outcome); });
    }

private:
    template <class F>
    void post(F f) {
        // The queued connection always runs the functor in the window's event loop, never on the
        // posting thread.
        QMetaObject::invokeMethod(window_, std::move(f), Qt::QueuedConnection);
    }
    DriverWindow* window_;
    std::unique_ptr<StreamSink> tee_;
};

DriverWindow::DriverWindow(const Options& options, std::string histogram_png, std::ostream* out, std::ostream* err)
    : options_(options), histogram_png_(std::move(histogram_png)), out_(out), err_(err) {
    options_.progress = true;  // the total is needed for "done of total"
    setWindowTitle(QStringLiteral("try_Lumbrith: ") + QString::fromStdString(options_.path));

    pane_ = new QPlainTextEdit(this);
    pane_->setReadOnly(true);
    pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QWidget* headings = build_headings();
    progress_ = new QProgressBar(this);
    // With range 0..1 and value 0, the bar reads "0 of 1 samples" until the first sample sets the
    // real total.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v of %m samples"));
    status_ = new QLabel(QStringLiteral("estimating"), this);
    plot_ = new QLabel(this);

    // The histogram as the report figure the run saves (ratio_figure), drawn
    // afresh as the samples come in.
    surface_ = ratio_figure_view(Histogram{}, BINW, QSize(VIEW_WIDTH, VIEW_HEIGHT));
    plot_->setPixmap(QPixmap::fromImage(surface_));
    // A fixed size keeps the layout from stretching or squeezing the drawn figure.
    plot_->setFixedSize(surface_.size());

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(headings);
    left->addWidget(pane_, 1);
    left->addWidget(progress_);
    left->addWidget(status_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(plot_, 0, Qt::AlignTop);
    // Wide enough for the pane to show whole result lines beside the histogram.
    const QMargins m = layout->contentsMargins();
    // pane_width_ was set by build_headings() above, so it is known here; the window is never
    // narrower than 1400 pixels.
    resize(std::max(1400, m.left() + pane_width_ + layout->spacing() + plot_->width() + m.right()),
           m.top() + plot_->height() + m.bottom());
}

// The headings of the result columns, over the pane's text and as wide as its
// fixed-width fields; the pane is wide enough for a whole line, and when the
// window is made narrower the headings follow the pane's horizontal scroll bar.
QWidget* DriverWindow::build_headings() {
    // In the fixed-width font, the advance of '0' is the width of every character of a result
    // line.
    const int advance = pane_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int chars = 0;
    auto* model = new QStandardItemModel(0, static_cast<int>(std::size(RESULT_COLUMNS)), this);
    headings_ = new QHeaderView(Qt::Horizontal);
    headings_->setModel(model);
    headings_->setFont(pane_->font());
    headings_->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headings_->setSectionResizeMode(QHeaderView::Fixed);
    headings_->setMinimumSectionSize(1);
    for (int c = 0; c < static_cast<int>(std::size(RESULT_COLUMNS)); ++c) {
        model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(RESULT_COLUMNS[c].heading));
        headings_->resizeSection(c, RESULT_COLUMNS[c].width * advance);
        chars += RESULT_COLUMNS[c].width;
    }
    // The text starts after the pane's frame and its document margin.
    const int inset = pane_->frameWidth() + static_cast<int>(pane_->document()->documentMargin());
    pane_->setMinimumWidth(560);
    // The columns total 122 characters, so with an 8-pixel advance the text needs 976 pixels. On
    // top of that come both insets, the vertical scroll bar and one spare character.
    pane_width_ = chars * advance + 2 * inset + pane_->verticalScrollBar()->sizeHint().width() + advance;
    headings_->setFixedHeight(headings_->fontMetrics().height() + 8);
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    // Indenting by the inset lines each heading up with the first character of its column in the
    // pane.
    row->setContentsMargins(inset, 0, inset, 0);
    row->addWidget(headings_);
    connect(pane_->horizontalScrollBar(), &QScrollBar::valueChanged, headings_, &QHeaderView::setOffset);
    return box;
}

DriverWindow::~DriverWindow() {
    // Setting cancel_ before joining lets the run stop after its current sample instead of
    // finishing every sample.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

bool DriverWindow::start() {
    // A second call starts no second thread.
    if (started_) return false;
    started_ = true;
    sink_ = std::make_unique<Sink>(this, out_, err_);
    worker_ = std::thread([this] { sink_->end(run(options_, *sink_)); });
    return true;
}

QString DriverWindow::pane_text() const { return pane_->toPlainText(); }
QString DriverWindow::progress_text() const { return progress_->text(); }
QString DriverWindow::status_text() const { return status_->text(); }

void DriverWindow::show_line(const QString& text, bool problem) {
    QTextCharFormat format;
    // A default format is set for ordinary lines too, so red does not carry over from a problem
    // line to the next.
    if (problem) format.setForeground(QColor(170, 0, 0));
    pane_->setCurrentCharFormat(format);
    pane_->appendPlainText(text);
}

void DriverWindow::draw(const Histogram& hist) {
    surface_ = ratio_figure_view(hist, BINW, QSize(VIEW_WIDTH, VIEW_HEIGHT));
    plot_->setPixmap(QPixmap::fromImage(surface_));
}

void DriverWindow::show_sample(int done, int total, const Histogram& hist) {
    // Taking the larger of total and done keeps the value inside the range.
    progress_->setRange(0, std::max(total, done));
    progress_->setValue(done);
    // The figure takes a few milliseconds to draw: samples that come faster
    // than ten a second are drawn together, and the end draws the last counts.
    if (!redrawn_.isValid() || redrawn_.elapsed() >= REDRAW_MS) {
        // The timer is invalid until the first draw, so the first sample is always drawn.
        draw(hist);
        redrawn_.start();
    }
    if (on_sample) on_sample(done, total);
}

void DriverWindow::show_end(const Outcome& outcome) {
    // The worker posts this call as its last act, so the join waits only for its lambda to return.
    if (worker_.joinable()) worker_.join();
    exit_code_ = outcome.exit_code;
    QString status;
    switch (outcome.exit_code) {
        case EXIT_DONE:
            status = QStringLiteral("done: %1 samples").arg(outcome.samples);
            break;
        case EXIT_LEFT_OUT:
            status = QStringLiteral("done: %1 samples, %2 left out").arg(outcome.samples).arg(outcome.left_out);
            break;
        case EXIT_STOPPED:
            status = QStringLiteral("stopped");
            break;
        default:
            status = QStringLiteral("stopped by the problem shown in red");
            break;
    }
    // Only completed runs draw the final counts, which the redraw limit may have skipped, and save
    // the figure.
    if (outcome.exit_code == EXIT_DONE || outcome.exit_code == EXIT_LEFT_OUT) {
        draw(outcome.hist);
        QString png_error;
        if (!histogram_png_.empty() &&
            !save_ratio_figure(outcome.hist, BINW, QString::fromStdString(histogram_png_), &png_error)) {
            const std::string message = "try_Lumbrith: cannot write the histogram: " + png_error.toStdString();
            if (err_) *err_ << message << '\n' << std::flush;
            show_line(QString::fromStdString(message), true);
            // A failed save replaces the run's own exit code and status.
            exit_code_ = EXIT_CANNOT_WRITE;
            status = QStringLiteral("the histogram could not be saved");
        }
    }
    status_->setText(status);
    finished_ = true;
    // finished_ is already true when the callback runs, so it can read finished() and exit_code().
    if (on_finished) on_finished(exit_code_);
}

}  // namespace lumbrith::driver
