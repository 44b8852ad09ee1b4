// review: the flight review tool.
//
//   review                               the review window; its settings come
//                                        from review.ini in the current folder
//                                        (the bundled example when it has none)
#include "form1.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("review"));

    const QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: review\n");
        return 2;
    }

    // Without review.ini the window opens on the example data folder that is
    // built beside the program.
    using lumbrith::review::ReviewSettings;
    const QString example = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("review-example"))
                            + QDir::separator();
    const ReviewSettings defaults{QDir::toNativeSeparators(example), QStringLiteral("survey.sqlite"),
                                  QStringLiteral("coast.txt"), QStringLiteral("PC1")};
    lumbrith::review::Form1 form(QStringLiteral("review.ini"), defaults);
    form.show();
    return app.exec();
}
