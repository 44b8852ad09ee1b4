// try_Lumbrith's window when nobody watches its console: the result lines and
// the summary in a text pane as they come, the samples done of the total, and
// the histogram beside them, drawn as the figure the run saves (axes numbered
// and titled, the ratio estimate / true value in percent). The estimation runs on a thread of its own, so the
// window stays responsive; the lines reach the pane in sample order.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>

#include "driver/core/driver.h"

class QHeaderView;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace lumbrith::driver {

// A column of the result lines: its heading in the window (the name
// docs/try_lumbrith.md gives it) and its width in characters. The printed
// header line names only the first six; the first column is the sample's
// number, headed "iteration" in both.
struct ResultColumn {
    const char* heading;
    int width;
};
inline constexpr ResultColumn RESULT_COLUMNS[] = {
    {"iteration", 10}, {"likelihood", 12}, {"ESW", 10},  {"ifail", 7}, {"doubleE", 10}, {"ESWm", 10},  {"pos 5", 9},
    {"pos 6", 9},      {"pos 7", 9},       {"pos 8", 9}, {"pos 9", 9}, {"pos 10", 9},   {"pos 11", 9},
};

class DriverWindow : public QWidget {
public:
    // `histogram_png`: where the final histogram is saved (empty: not saved).
    // `out`/`err` (may be null) also receive the lines and the messages.
    DriverWindow(const Options& options, std::string histogram_png, std::ostream* out = nullptr,
                 std::ostream* err = nullptr);
    // Stops a run still going (after the sample in hand) and waits for it.
    ~DriverWindow() override;

    // Starts the run; false when one has already been started.
    bool start();
    bool finished() const { return finished_; }
    int exit_code() const { return exit_code_; }

    // What the window shows.
    QString pane_text() const;
    QString progress_text() const;
    QString status_text() const;
    QImage histogram() const { return surface_; }

    // Called on the window's thread after each sample is shown and at the end.
    std::function<void(int done, int total)> on_sample;
    std::function<void(int exit_code)> on_finished;

private:
    class Sink;
    void show_line(const QString& text, bool problem);
    void show_sample(int done, int total, const Histogram& hist);
    void show_end(const Outcome& outcome);
    void draw(const Histogram& hist);
    QWidget* build_headings();

    Options options_;
    std::string histogram_png_;
    std::ostream* out_;
    std::ostream* err_;
    QPlainTextEdit* pane_;
    QHeaderView* headings_;  // above the pane, moved with its horizontal scroll bar
    int pane_width_ = 0;     // the pane's width for whole result lines
    QProgressBar* progress_;
    QLabel* status_;
    QLabel* plot_;
    QImage surface_;
    static constexpr int REDRAW_MS = 100;
    QElapsedTimer redrawn_;  // since the histogram was last drawn during the run
    std::unique_ptr<Sink> sink_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool started_ = false;
    bool finished_ = false;
    int exit_code_ = EXIT_DONE;
};

}  // namespace lumbrith::driver
