// Keeps Qt's note that it chose a runtime folder by itself (normal when a program
// runs without a desktop session) out of the programs' error output.
#pragma once

#include <QString>
#include <QtGlobal>

namespace lumbrith {

inline QtMessageHandler& previous_qt_handler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void quiet_qt_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (previous_qt_handler()) previous_qt_handler()(type, context, message);
}

inline void install_quiet_qt_messages() { previous_qt_handler() = qInstallMessageHandler(quiet_qt_handler); }

}  // namespace lumbrith
