// try_Lumbrith [FILE] [--threads N]: re-estimates the samples of a user.txt.
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/core/quiet_qt.h"
#include "driver/core/driver.h"
#include "driver/core/shard_run.h"
#include "driver/render/histogram.h"
#include "driver/window/driver_window.h"
#include "engine/ifail.h"

namespace {

// Usage is split around the refusal codes, which are taken from the engine's table when USAGE is
// built.
const char* const USAGE_HEAD =
    "usage: try_Lumbrith [FILE] [--threads N]\n"
    "       try_Lumbrith FILE --shard K/N [--threads N]\n"
    "       try_Lumbrith --merge FILE\n"
    "\n"
    "Re-estimates every sample of FILE (default: user.txt in the current folder),\n"
    "a file of packed surveys written by Quorvel, with the Lumbrith engine. Prints\n"
    "one result line per sample: the sample number, the minimum of the objective,\n"
    "the estimate of the second free parameter, the result code IFAIL, and the\n"
    "estimates of the free parameters at positions 1, 3 and 5-11 of the sample's\n"
    "free list (not parameter numbers); then the mean and standard deviation of the\n"
    "estimates of the second free parameter.\n"
    "\n"
    "A sample the engine refuses (nothing minimised: IFAIL ";
const char* const USAGE_TAIL =
    "), or\n"
    "whose second free parameter has no start value to divide by, gets no result\n"
    "line: a message on stderr names the file, line, field, sample number and the\n"
    "reason, and the sample is left out of the mean, the standard deviation and the\n"
    "histogram; a line after the summary says how many were left out.\n"
    "\n"
    "The result lines, those messages and the summary are also written to a text\n"
    "file beside FILE with .results.txt in place of FILE's extension (user.txt ->\n"
    "user.results.txt), named in the closing line; a run that fails leaves no such\n"
    "file. The histogram of estimate / start value is saved as a PNG beside FILE,\n"
    "with .png in place of FILE's extension (user.txt -> user.png).\n"
    "\n"
    "With a display, the histogram is also shown in a window, and the program ends\n"
    "when the window is closed. When standard output is not a terminal (as when\n"
    "Quorvel starts the program), the window opens at once and shows the lines as\n"
    "they come in a pane beside the histogram, with the samples done of the total.\n"
    "\n"
    "  --threads N   estimate on N threads (default: one per core); the printed\n"
    "                lines are the same whatever N\n"
    "  --shard K/N   estimate only shard K (0 <= K < N) of N: the samples numbered\n"
    "                n with (n - 1) mod N = K; their lines, with FILE's checksum, go\n"
    "                to FILE.shard-K-of-N beside FILE (nothing is printed but its\n"
    "                name and the messages); N may not exceed the number of samples\n"
    "  --merge FILE  gather the partial files FILE.shard-K-of-N of all N shards and\n"
    "                print, file and draw exactly what one run over FILE gives;\n"
    "                a missing, repeated or foreign shard (made from another FILE or\n"
    "                another split), or a FILE changed since, is named and nothing\n"
    "                is merged (exit status 1)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 done; 1 bad input (message with file and line on stderr, after\n"
    "the lines of the samples already estimated; no summary, no results file);\n"
    "2 the file cannot be opened or the command line is wrong; 3 the results\n"
    "file or the histogram cannot be written; 4 done, but samples were left out;\n"
    "5 the window was closed before the last sample.\n";
// The codes of the refusals are read from the engine's IFAIL table.
const std::string USAGE = USAGE_HEAD + lumbrith::ifail_refusal_codes() + USAGE_TAIL;

// An offscreen or minimal Qt platform, matched by prefix, means no display even with DISPLAY set;
// otherwise DISPLAY or WAYLAND_DISPLAY must be set.
bool has_display() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    lumbrith::driver::Options options;
    bool have_path = false;
    std::string shard_text;  // --shard K/N
    bool merge = false;      // --merge FILE
    // An option that needs a value but comes last falls to the unknown-option branch;
    // "try_Lumbrith user.txt --threads" exits 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (a == "--threads" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--threads x" is refused like 0.
            options.threads = std::atoi(argv[++i]);
            if (options.threads < 1) {
                std::cerr << "try_Lumbrith: --threads needs a positive number\n";
                return lumbrith::driver::EXIT_CANNOT_OPEN;
            }
        } else if ((a == "--shard" || a == "--merge") && i + 1 < argc) {
            (a == "--shard" ? shard_text : options.path) = argv[++i];
            // --merge FILE also names the file, so it clashes with a positional FILE in either
            // order; --shard only stores its K/N text.
            if (a == "--merge") {
                merge = true;
                if (have_path) {
                    std::cerr << "try_Lumbrith: more than one file named\n" << USAGE;
                    return 2;
                }
                have_path = true;
            }
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "try_Lumbrith: unknown option " << a << "\n" << USAGE;
            return 2;
        } else if (!have_path) {
            options.path = a;
            have_path = true;
        } else {
            std::cerr << "try_Lumbrith: more than one file named\n" << USAGE;
            return 2;
        }
    }
    if (!shard_text.empty()) {
        lumbrith::shards::Shard slot;
        std::string error;
        // A shard needs FILE named explicitly; the default user.txt is not used for it.
        if (merge || !have_path) {
            std::cerr << "try_Lumbrith: --shard needs FILE and goes without --merge\n";
            return lumbrith::driver::EXIT_CANNOT_OPEN;
        }
        if (!lumbrith::shards::parse_shard("--shard", shard_text, slot, &error)) {
            std::cerr << "try_Lumbrith: " << error << "\n";
            return lumbrith::driver::EXIT_CANNOT_OPEN;
        }
        // A shard draws nothing and opens no window; run_shard's status is the program's.
        return lumbrith::driver::run_shard(options, slot, std::cout, std::cerr);
    }
    // Both output names come from FILE before any work, e.g. user.txt gives user.png.
    options.results_path = lumbrith::driver::results_path_for(options.path);
    const std::string png = std::filesystem::path(options.path).replace_extension(".png").string();

    const bool display = has_display();
    // Without a display Qt is set offscreen so QApplication can still start and the figure can
    // still be drawn.
    if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");
    lumbrith::install_quiet_qt_messages();
    QApplication app(argc, argv);

    using lumbrith::driver::Presentation;
    // A merge always prints to the streams. Otherwise choose_presentation decides from the display
    // and whether stdout is a terminal.
    if (!merge && lumbrith::driver::choose_presentation(display, isatty(STDOUT_FILENO) != 0) == Presentation::Window) {
        // Standard output may be a pipe nobody reads any more: the window is
        // where the results are seen, so a closed pipe must not end the program.
        std::signal(SIGPIPE, SIG_IGN);
        lumbrith::driver::DriverWindow window(options, png, &std::cout, &std::cerr);
        window.show();
        window.start();
        app.exec();
        // Closing the window before the run finished gives EXIT_STOPPED.
        return window.finished() ? window.exit_code() : lumbrith::driver::EXIT_STOPPED;
    }

    // The progress counter rewrites its line with \r, so it is shown only when stderr is a
    // terminal.
    options.progress = isatty(STDERR_FILENO) != 0;
    const lumbrith::driver::Outcome outcome = merge ? lumbrith::driver::merge_shards(options, std::cout, std::cerr)
                                                    : lumbrith::driver::run(options, std::cout, std::cerr);
    std::cout.flush();
    // A failed run or merge returns here, before any PNG is written. Runs with left-out samples
    // still get their histogram.
    if (outcome.exit_code != lumbrith::driver::EXIT_DONE && outcome.exit_code != lumbrith::driver::EXIT_LEFT_OUT)
        return outcome.exit_code;

    QString png_error;
    if (!lumbrith::driver::save_ratio_figure(outcome.hist, lumbrith::driver::BINW, QString::fromStdString(png),
                                             &png_error)) {
        std::cerr << "try_Lumbrith: cannot write the histogram: " << png_error.toStdString() << "\n";
        return lumbrith::driver::EXIT_CANNOT_WRITE;
    }
    // Only with a display is the saved figure also shown after the text output ends, and the
    // program waits until that window is closed.
    if (display) {
        // The figure just saved, at the window's size.
        const QImage surface = lumbrith::driver::ratio_figure_view(
            outcome.hist, lumbrith::driver::BINW, QSize(lumbrith::driver::VIEW_WIDTH, lumbrith::driver::VIEW_HEIGHT));
        QLabel window;
        window.setWindowTitle(QStringLiteral("try_Lumbrith: ") + QString::fromStdString(options.path));
        window.setPixmap(QPixmap::fromImage(surface));
        window.setFixedSize(surface.size());
        window.show();
        app.exec();
    }
    return outcome.exit_code;
}
