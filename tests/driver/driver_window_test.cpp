// try_Lumbrith's window as Quorvel's users see it: the lines in the pane as
// they come, the samples done of the total, the histogram beside them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/core/user_file.h"
#include "driver/core/driver.h"
#include "driver/render/histogram.h"
#include "driver/window/driver_window.h"
#include "tests/support/survey.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::driver {
namespace {

namespace fs = std::filesystem;
using lumbrith::testing::read_file;
using lumbrith::testing::TempDir;

void write_samples(const std::string& path, const std::vector<testing::Survey>& surveys) {
    bool first = true;
    for (const testing::Survey& s : surveys) {
        const auto p = s.pack();
        const int ni = 16 + 14 * p.iuser[14] + 3 * p.iuser[13] + 6 * p.iuser[15];
        const int nu = 46 + 8 * p.iuser[12] + 6 * p.iuser[13] + 5;
        ASSERT_TRUE(userfile::write_user_file(path, first, p.iuser.data(), ni, p.user.data(), nu, nullptr));
        first = false;
    }
}

testing::Survey small_survey(std::uint64_t seed) {
    testing::SimulationSettings settings;
    settings.circles = 8;
    settings.leg_km = 15;
    return testing::simulate_survey(settings, seed);
}

// What the run sends, lines and messages in the order they come.
struct Transcript : Sink {
    std::vector<std::string> lines;
    void line(const std::string& text) override { lines.push_back(text); }
    void problem(const std::string& text) override { lines.push_back(text); }
};

// Lets the window's events run until its run has finished.
bool wait_until_finished(const DriverWindow& window) {
    QDeadlineTimer deadline(300000);
    while (!window.finished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return window.finished();
}

struct Fixture {
    TempDir dir;
    std::string path = dir.file("user.txt");
    Options options;
    Fixture() {
        testing::Survey zero = small_survey(22);
        zero.parms[Parameter::ESW].start = 0;  // left out
        write_samples(path, {small_survey(21), zero, small_survey(23)});
        options.path = path;
        options.threads = 1;
    }
};

// When Quorvel starts the driver, its lines and summary go to a standard output
// nobody sees: the window shows them in its pane, in sample order, each sample's
// line as soon as it is there, with the samples done of the total.
TEST(DriverWindow, ShowsTheLinesAsTheyComeWithProgressAndTheHistogram) {
    Fixture f;
    Transcript expected;
    const Outcome console = run(f.options, expected);
    ASSERT_EQ(console.exit_code, EXIT_LEFT_OUT);

    Options options = f.options;
    options.results_path = f.dir.file("user.results.txt");
    const std::string png = f.dir.file("user.png");
    DriverWindow window(options, png);
    struct Seen {
        int done, total, pane_lines;
        QString progress;
    };
    std::vector<Seen> seen;
    window.on_sample = [&](int done, int total) {
        seen.push_back(
            {done, total, static_cast<int>(window.pane_text().count(QLatin1Char('\n'))) + 1, window.progress_text()});
    };
    window.show();
    ASSERT_TRUE(window.start());
    EXPECT_FALSE(window.start());  // one run per window
    ASSERT_TRUE(wait_until_finished(window));

    // After sample k the pane holds the header, the simulation line and one line per sample.
    ASSERT_EQ(seen.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(seen[k - 1].done, k);
        EXPECT_EQ(seen[k - 1].total, 3);
        EXPECT_EQ(seen[k - 1].pane_lines, 2 + k) << k;
        EXPECT_EQ(seen[k - 1].progress, QStringLiteral("%1 of 3 samples").arg(k));
    }
    std::string pane;
    for (const std::string& l : expected.lines) pane += l + "\n";
    EXPECT_EQ(read_file(options.results_path), pane);
    pane += " results written to " + options.results_path;
    EXPECT_EQ(window.pane_text().toStdString(), pane);
    EXPECT_EQ(window.progress_text(), QStringLiteral("3 of 3 samples"));
    EXPECT_EQ(window.status_text(), QStringLiteral("done: 3 samples, 1 left out"));
    EXPECT_EQ(window.exit_code(), EXIT_LEFT_OUT);

    // The file is the report figure of the two samples estimated.
    const QImage saved = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(saved == figures::figure_image(ratio_figure(console.hist, BINW)).convertToFormat(QImage::Format_RGB32));
    // The window shows that same drawing, scaled to its place: one scale
    // (estimate / true value in percent), the same axes, titles and counts.
    const QImage shown = window.histogram().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(VIEW_WIDTH, VIEW_HEIGHT));
    EXPECT_TRUE(shown == saved.scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    EXPECT_FALSE(window.histogram() == ratio_figure_view(Histogram{}, BINW, QSize(VIEW_WIDTH, VIEW_HEIGHT)));
}

// At the window's size the figure's texts stay readable: no line of text of
// the figure (title, axis titles, tick numbers) is drawn less than 11 pixels
// high, where the classic drawing's labels were 8.
TEST(DriverWindow, TheFiguresTextsAreReadableAtTheWindowsSize) {
    Histogram counts{};
    counts[11] = 120;  // tick numbers up to three digits
    counts[3] = 7;
    figures::FigureLayout layout;
    figures::figure_image(ratio_figure(counts, BINW), &layout);
    const double scale = double(VIEW_WIDTH) / 1600;
    ASSERT_EQ(double(VIEW_HEIGHT) / 1000, scale);
    int axis_titles = 0;
    for (const figures::PlacedText& t : layout.texts) {
        EXPECT_GE(t.box.height() * scale, 11.0) << t.text.toStdString();
        axis_titles += t.role == figures::PlacedText::AxisTitle;
    }
    EXPECT_EQ(axis_titles, 2);
}

// Closing the window while samples are being estimated stops the run after the
// sample in hand; no results file is left behind.
TEST(DriverWindow, ClosingItStopsTheRunWithoutAResultsFile) {
    Fixture f;
    f.options.results_path = f.dir.file("user.results.txt");
    {
        auto window = std::make_unique<DriverWindow>(f.options, f.dir.file("user.png"));
        window->show();
        ASSERT_TRUE(window->start());
        window.reset();
    }
    EXPECT_FALSE(fs::exists(f.options.results_path));
    EXPECT_FALSE(fs::exists(f.dir.file("user.png")));
    for (const auto& entry : fs::directory_iterator(f.dir.path)) EXPECT_EQ(entry.path().filename(), "user.txt");
}

// Every column of the result lines has a heading above the pane, named as
// the manual names it and as wide as the column's field; the pane shows whole
// lines, and in a narrower window the headings follow its horizontal scroll bar.
TEST(DriverWindow, EveryColumnIsHeadedAndTheHeadingsFollowTheScrolling) {
    Fixture f;
    DriverWindow window(f.options, std::string());
    window.show();
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(wait_until_finished(window));
    auto* pane = window.findChild<QPlainTextEdit*>();
    auto* headings = window.findChild<QHeaderView*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(headings, nullptr);

    // The result lines: those that start with a sample number.
    QStringList results;
    for (const QString& line : window.pane_text().split(QLatin1Char('\n')))
        if (QRegularExpression(QStringLiteral("^ {6,}\\d+ +-?\\d")).match(line).hasMatch()) results << line;
    ASSERT_EQ(results.size(), 2);  // the sample left out has none
    const std::string manual = read_file(DOCS_DIR "/try_lumbrith.md");
    const int advance = pane->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    ASSERT_EQ(headings->count(), 13);
    // The sample's number is headed with the word the printed header line
    // (the pane's first line) uses for it.
    ASSERT_EQ(window.pane_text().split(QLatin1Char('\n')).value(0).toStdString(), header_line());
    EXPECT_EQ(headings->model()->headerData(0, Qt::Horizontal).toString(),
              QString::fromStdString(header_line()).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0));
    int start = 0;
    for (int c = 0; c < headings->count(); ++c) {
        const QString heading = headings->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_FALSE(heading.isEmpty()) << c;
        EXPECT_NE(manual.find("| `" + heading.toStdString() + "` |"), std::string::npos) << heading.toStdString();
        // The column under the heading holds one number of each result line.
        const int chars = headings->sectionSize(c) / advance;
        EXPECT_EQ(headings->sectionPosition(c), start * advance) << c;
        for (const QString& line : results) {
            bool number = false;
            line.mid(start, chars).toDouble(&number);
            EXPECT_TRUE(number) << c << ": '" << line.mid(start, chars).toStdString() << "'";
            EXPECT_NE(line.at(start + chars - 1), QLatin1Char(' ')) << c;  // right-aligned, filling its field
        }
        start += chars;
    }
    EXPECT_EQ(start, results[0].size());

    // Whole result lines show in the pane, each heading over its column; in a
    // narrower window the headings move with the lines as they are scrolled.
    QCoreApplication::processEvents();
    const int margin = static_cast<int>(pane->document()->documentMargin());
    EXPECT_GE(pane->viewport()->width() - 2 * margin, advance * start)
        << "window " << window.width() << " pane " << pane->width();
    const auto aligned = [&](int column, int scrolled) {
        const int heading = headings->mapTo(&window, QPoint(headings->sectionViewportPosition(column), 0)).x();
        const int text =
            pane->viewport()->mapTo(&window, QPoint(margin - scrolled, 0)).x() + headings->sectionPosition(column);
        return heading == text;
    };
    for (int c = 0; c < 13; ++c) EXPECT_TRUE(aligned(c, 0)) << c;
    window.resize(700, window.height());
    QCoreApplication::processEvents();
    QScrollBar* bar = pane->horizontalScrollBar();
    const int scrolled = advance * start + 2 * margin - pane->viewport()->width();  // the last column in view
    ASSERT_GT(scrolled, 0);
    ASSERT_GE(bar->maximum(), scrolled);
    bar->setValue(scrolled);
    EXPECT_EQ(headings->offset(), scrolled);
    EXPECT_TRUE(headings->isVisible());
    for (int c = 0; c < 13; ++c) EXPECT_TRUE(aligned(c, scrolled)) << c;
    // The last heading shows whole, over the last column.
    EXPECT_GE(headings->sectionViewportPosition(12), 0);
    EXPECT_LE(headings->sectionViewportPosition(12) + headings->sectionSize(12), headings->width());
}

}  // namespace
}  // namespace lumbrith::driver
