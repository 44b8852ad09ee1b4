// review: the flight review tool.
//
//   review                               the review window; its settings come
//                                        from review.ini in the current folder
//                                        (the bundled example when it has none)
//   review --import-mdb IN.mdb OUT.sqlite
//                                        copies the GPS, effort and sighting
//                                        tables of an Access survey database
//                                        into a new SQLite survey database
//   review --create-database DATABASE    makes the tables and indexes of a new
//                                        survey database: an SQLite file, or
//                                        an empty PostgreSQL database named by
//                                        a postgresql:// URL; a file path must
//                                        name a new file in a writable folder
//                                        (exit status 1 with a message else)
//   review --plot-day DD/MM/YYYY --png OUT.png [--from HH:MM:SS --to HH:MM:SS] [--circle-back N]
//                                        plots a day (or a window of it) on
//                                        the settings of review.ini into a
//                                        PNG, without a window; the messages
//                                        go to standard error
//   review --export DD/MM/YYYY [--to DD/MM/YYYY] [--gpkg OUT.gpkg] [--geojson OUT.geojson]
//                                        writes the days' track, sightings
//                                        and circle-backs for a GIS
//   review --summary DD/MM/YYYY [--json | --csv]
//                                        prints the day's km and hours on
//                                        effort and its sightings
//   review --store-codes DD/MM/YYYY      stores the day's missing sea-state
//                                        codes (the other commands only read)
//   (each of these four takes --computer NAME in place of review.ini's
//   logging computer)
//   review --history [DD/MM/YYYY [--computer NAME]]
//                                        lists the edit log of the survey
//                                        database review.ini names (the
//                                        edits of that survey day's records)
//   review --undo ID                     restores the old value of edit ID and
//                                        logs the undo as an edit of its own
//   review --help                        what each form does (exit status 0,
//                                        in any position)
#include "review/core/day_summary.h"
#include "review/core/edit_log.h"
#include "review/core/gis_export.h"
#include "review/core/mdb_import.h"
#include "review/core/store_codes.h"
#include "review/render/plot_day.h"
#include "review/window/form1.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const REVIEW_USAGE =
    "usage: review\n"
    "       review --import-mdb IN.mdb OUT.sqlite\n"
    "       review --create-database DATABASE\n"
    "       review --plot-day DD/MM/YYYY --png OUT.png [--from HH:MM:SS --to HH:MM:SS] [--circle-back N]\n"
    "                     [--computer NAME]\n"
    "       review --export DD/MM/YYYY [--to DD/MM/YYYY] [--gpkg OUT.gpkg] [--geojson OUT.geojson]\n"
    "                     [--computer NAME]\n"
    "       review --summary DD/MM/YYYY [--json | --csv] [--computer NAME]\n"
    "       review --store-codes DD/MM/YYYY [--computer NAME]\n"
    "       review --history [DD/MM/YYYY [--computer NAME]]\n"
    "       review --undo ID\n"
    "       review --help\n"
    "\n"
    "  (no argument)      the review window; its settings (data folder, database,\n"
    "                     map file, logging computer) come from review.ini in the\n"
    "                     current folder, or without one from the bundled example\n"
    "  --import-mdb IN.mdb OUT.sqlite\n"
    "                     copies the GPS, effort and sighting tables of an Access\n"
    "                     survey database (read with mdb-export) into a new SQLite\n"
    "                     survey database OUT.sqlite\n"
    "  --create-database DATABASE\n"
    "                     makes the tables and indexes of a new survey database:\n"
    "                     an SQLite file (a new file in a writable folder), or an\n"
    "                     empty PostgreSQL database named by a postgresql:// URL.\n"
    "                     Its times (tm) take the form yyyy-MM-ddTHH:mm:ss only\n"
    "                     (2005-06-05T10:21:30); a time of another form is refused\n"
    "  --plot-day DD/MM/YYYY --png OUT.png\n"
    "                     plots the day, as the window's first plot of it, into\n"
    "                     OUT.png without a window, on the settings of review.ini\n"
    "                     in the current folder (which must be there); missing\n"
    "                     sea-state codes are drawn as the code before them, not\n"
    "                     stored\n"
    "    --from HH:MM:SS --to HH:MM:SS\n"
    "                     then plots that window of the day instead\n"
    "    --circle-back N  then plots the eight minutes around the day's\n"
    "                     circle-back N\n"
    "  --export DD/MM/YYYY [--to DD/MM/YYYY] --gpkg OUT.gpkg | --geojson OUT\n"
    "                     writes the days' track by sea state, sightings and\n"
    "                     circle-back starts for a GIS (EPSG:4326), whole or not at\n"
    "                     all, on the settings of review.ini\n"
    "  --summary DD/MM/YYYY [--json | --csv]\n"
    "                     the day's km and hours on effort by sea-state code and in\n"
    "                     total, km on circle-backs, sightings by species (codes of\n"
    "                     one animal summed under its name: review.ini's [species]\n"
    "                     section) and pass\n"
    "  --store-codes DD/MM/YYYY\n"
    "                     stores the day's missing sea-state codes in the survey\n"
    "                     database (each the code in force before it) and lists\n"
    "                     each record changed; --plot-day, --export and --summary\n"
    "                     only read\n"
    "    --computer NAME  (with --plot-day, --export, --summary, --store-codes) the\n"
    "                     logging computer, in place of review.ini's\n"
    "  --history [DD/MM/YYYY [--computer NAME]]\n"
    "                     lists the edit log of the survey database, each edit with\n"
    "                     when (UTC) and by whom it was made; with a day, the edits\n"
    "                     of that survey day's records (of one logging computer's\n"
    "                     with --computer), whenever they were made\n"
    "  --undo ID          restores the old value of edit ID, if the record still\n"
    "                     holds the edit's new value, and logs the undo\n"
    "  --help, -h         this text (in any position)\n"
    "\n"
    "Exit status: 0 done, 1 the work could not be done (the message says why),\n"
    "2 a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(REVIEW_USAGE, stdout);
            return 0;
        }
    // The import needs no display.
    if (argc >= 2 && QByteArray(argv[1]) == "--import-mdb") {
        QCoreApplication app(argc, argv);
        return lumbrith::review::run_import_mdb(QCoreApplication::arguments().mid(2));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--create-database") {
        QCoreApplication app(argc, argv);
        QString error;
        const QString database = QCoreApplication::arguments().at(2);
        if (!lumbrith::review::SurveyDb::create_schema(database, &error)) {
            std::fprintf(stderr, "review: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (argc >= 2 && QByteArray(argv[1]) == "--export") {
        QCoreApplication app(argc, argv);
        return lumbrith::review::run_export(QCoreApplication::arguments().mid(1), QStringLiteral("review.ini"), stderr);
    }
    if (argc >= 2 && QByteArray(argv[1]) == "--store-codes") {
        QCoreApplication app(argc, argv);
        return lumbrith::review::run_store_codes(QCoreApplication::arguments().mid(1), QStringLiteral("review.ini"),
                                                 stdout, stderr);
    }
    if (argc >= 2 && QByteArray(argv[1]) == "--summary") {
        QCoreApplication app(argc, argv);
        return lumbrith::review::run_summary(QCoreApplication::arguments().mid(1), QStringLiteral("review.ini"), stdout,
                                             stderr);
    }
    // The edit log is read and undone without a display.
    if (argc >= 2 && (QByteArray(argv[1]) == "--history" || QByteArray(argv[1]) == "--undo")) {
        QCoreApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments().mid(2);
        const QString ini = QStringLiteral("review.ini");
        return QByteArray(argv[1]) == "--history" ? lumbrith::review::run_history(args, ini, stdout, stderr)
                                                  : lumbrith::review::run_undo(args, ini, stdout, stderr);
    }
    // The headless plot draws on an image: fonts need the GUI library, but no
    // display and no widget.
    if (argc >= 2 && QByteArray(argv[1]) == "--plot-day") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return lumbrith::review::run_plot_day(QGuiApplication::arguments().mid(1), QStringLiteral("review.ini"),
                                              stderr);
    }
    if (argc > 1) {
        std::fprintf(stderr, "review: unknown arguments (see review --help)\n%s", REVIEW_USAGE);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("review"));

    // Without review.ini the window opens on the example data folder that is
    // built beside the program.
    using lumbrith::review::ReviewSettings;
    const QString example =
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("review-example")) + QDir::separator();
    const ReviewSettings defaults{QDir::toNativeSeparators(example), QStringLiteral("survey.sqlite"),
                                  QStringLiteral("coast.txt"), QStringLiteral("PC1")};
    lumbrith::review::Form1 form(QStringLiteral("review.ini"), defaults);
    form.show();
    return app.exec();
}
