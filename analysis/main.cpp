// Quorvel: the window, or with arguments the same run control headless,
// without any widget.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "form1.h"
#include "quiet_qt.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        lumbrith::install_quiet_qt_messages();
        QCoreApplication app(argc, argv);  // the folder of the program, for the estimation library
        const std::vector<std::string> args(argv + 1, argv + argc);
        return lumbrith::analysis::run_command_line(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    }
    QApplication app(argc, argv);
    lumbrith::analysis::Form1 window;
    window.show();
    return app.exec();
}
