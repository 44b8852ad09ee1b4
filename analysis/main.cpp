// Quorvel: the window, or with arguments the same run control headless,
// without any widget.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/cli/command_line.h"
#include "analysis/core/run_control.h"
#include "analysis/render/bootstrap_plot.h"
#include "analysis/render/plot_files.h"
#include "analysis/window/form1.h"
#include "common/core/quiet_qt.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        using namespace lumbrith::analysis;
        lumbrith::install_quiet_qt_messages();
        const std::vector<std::string> args(argv + 1, argv + argc);
        // The folder of the program, for the estimation library; plots need
        // fonts, so a GUI application on the offscreen platform, still no widget.
        std::unique_ptr<QCoreApplication> app;
        if (wants_plots(args)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        const PlotWriter plots = plot_writer();
        return run_command_line(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0, plots,
                                &write_bootstrap_histograms);
    }
    QApplication app(argc, argv);
    lumbrith::analysis::Form1 window;
    window.show();
    return app.exec();
}
