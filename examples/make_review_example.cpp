// Writes an example data folder for the flight review tool: two survey days of
// the logging computer PC1 flown with circle-backs (see review_example.h).
//   make_review_example OUT_DIR [SEED]
#include "examples/review_example.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_review_example OUT_DIR [SEED]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    QString error;
    if (!lumbrith::review::write_review_example(dir, seed, &error)) {
        std::fprintf(stderr, "make_review_example: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("example review data written to %s\n", qPrintable(QDir(dir).absolutePath()));
    return 0;
}
