// try_Lumbrith [FILE] [--threads N]: re-estimates the samples of a user.txt.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "driver.h"
#include "histogram.h"
#include "quiet_qt.h"

namespace {

const char* const USAGE =
    "usage: try_Lumbrith [FILE] [--threads N]\n"
    "\n"
    "Re-estimates every sample of FILE (default: user.txt in the current folder),\n"
    "a file of packed surveys written by Quorvel, with the Lumbrith engine. Prints\n"
    "one result line per sample (iteration, minimum of the objective, estimate of\n"
    "the second free parameter, result code, estimates of parameters 1, 3, 5-11),\n"
    "then the mean and standard deviation of the estimates. Draws the histogram of\n"
    "estimate / start value and saves it as a PNG beside FILE, with .png in place\n"
    "of FILE's extension (user.txt -> user.png); with a display it is also shown\n"
    "in a window, and the program ends when the window is closed.\n"
    "\n"
    "  --threads N   estimate on N threads (default: one per core); the printed\n"
    "                lines are the same whatever N\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 done; 1 bad input (message with file and line on stderr, after\n"
    "the lines of the samples already estimated); 2 the file cannot be opened;\n"
    "3 the histogram cannot be saved.\n";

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
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (a == "--threads" && i + 1 < argc) {
            options.threads = std::atoi(argv[++i]);
            if (options.threads < 1) {
                std::cerr << "try_Lumbrith: --threads needs a positive number\n";
                return 2;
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
    options.progress = isatty(STDERR_FILENO) != 0;

    const bool display = has_display();
    if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");
    lumbrith::install_quiet_qt_messages();
    QApplication app(argc, argv);

    const lumbrith::driver::Outcome outcome = lumbrith::driver::run(options, std::cout, std::cerr);
    std::cout.flush();
    if (outcome.exit_code != 0) return outcome.exit_code;

    lumbrith::driver::Counts hparms{};
    hparms[1] = outcome.hist;
    QImage surface = lumbrith::driver::vga_surface();
    lumbrith::driver::HIST4(surface, hparms, lumbrith::driver::BINW, 1);
    const std::string png = std::filesystem::path(options.path).replace_extension(".png").string();
    if (!lumbrith::driver::save_png(surface, QString::fromStdString(png))) {
        std::cerr << "try_Lumbrith: cannot write the histogram to " << png << "\n";
        return 3;
    }
    if (!display) return 0;
    QLabel window;
    window.setWindowTitle(QStringLiteral("try_Lumbrith: ") + QString::fromStdString(options.path));
    window.setPixmap(QPixmap::fromImage(surface));
    window.setFixedSize(surface.size());
    window.show();
    return app.exec();
}
