// The headless plot of one survey day; see plot_day.h.
#include "review/render/plot_day.h"

#include "common/render/image_canvas.h"
#include "common/render/png_file.h"
#include "review/core/clock_text.h"
#include "review/core/day_listing.h"
#include "review/core/plot_run.h"
#include "review/core/replay.h"
#include "review/core/settings.h"
#include "review/core/sighting_plot.h"
#include "review/core/survey_day.h"
#include "review/render/track_drawing.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace lumbrith::review {

namespace {

// The day is kept in the form day_text gives. A circle_back of 0 means no circle-back was asked
// for, because parse refuses 0 and below.
struct Options {
    QString day, png, from, to;
    QString computer;  // --computer NAME: in place of review.ini's
    int circle_back = 0;
};

// One message, one line: line breaks inside it (a database driver's detail)
// become blanks.
void say(std::FILE* err, QString text) {
    // "\r\n" is replaced before the lone '\n', so a two-character break becomes one blank, not
    // two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(err, "%s\n", qPrintable(text));
}

// Returns 2, the exit status for a wrong command line.
int usage(std::FILE* err, const QString& why) {
    say(err, QStringLiteral("review: ") + why);
    say(err, QStringLiteral("usage: review --plot-day DD/MM/YYYY --png OUT.png [--from HH:MM:SS --to HH:MM:SS] "
                            "[--circle-back N] [--computer NAME]"));
    return 2;
}

// Parses the command line; an empty text on success, else what is wrong.
QString parse(const QStringList& args, Options& o) {
    // Every argument is read as an option followed by its value, including "--plot-day DD/MM/YYYY"
    // itself. An option repeated later overwrites its earlier value.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option at the end with no value after it is refused.
        if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(a);
        const QString v = args[++i];
        if (a == QLatin1String("--plot-day")) {
            if (!day_from_text(v).isValid())
                return QStringLiteral("--plot-day: \"%1\" is not a day (DD/MM/YYYY)").arg(v);
            o.day = day_text(day_from_text(v));
        } else if (a == QLatin1String("--png")) {
            o.png = v;
        } else if (a == QLatin1String("--computer")) {
            o.computer = v;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            // The time is checked by joining it to a fixed day; only whether the result is valid
            // is used.
            if (!day_time(QStringLiteral("01/01/2000"), v).isValid())
                return QStringLiteral("%1: \"%2\" is not a time of day (HH:MM:SS)").arg(a, v);
            (a == QLatin1String("--from") ? o.from : o.to) = v;
        } else if (a == QLatin1String("--circle-back")) {
            bool ok = false;
            o.circle_back = v.toInt(&ok);
            // A value that is not a number, or is below 1, is refused.
            if (!ok || o.circle_back < 1)
                return QStringLiteral("--circle-back: \"%1\" is not a circle-back number (1, 2, ...)").arg(v);
        } else {
            return QStringLiteral("unknown option %1").arg(a);
        }
    }
    // Both checks run after the loop, so the options may come in any order.
    if (o.day.isEmpty() || o.png.isEmpty()) return QStringLiteral("--plot-day and --png are needed");
    if (o.from.isEmpty() != o.to.isEmpty()) return QStringLiteral("--from and --to go together");
    if (!o.from.isEmpty() && o.circle_back) return QStringLiteral("--from/--to and --circle-back exclude each other");
    return {};
}

void print_problems(std::FILE* err, const PlotRunResult& run) {
    for (const PlotProblem& p : run.problems) say(err, p.text());
}

}  // namespace

int run_plot_day(const QStringList& args, const QString& settings_file, std::FILE* err) {
    Options o;
    if (const QString why = parse(args, o); !why.isEmpty()) return usage(err, why);

    // The window starts without review.ini (on the bundled example); the
    // headless plot has nothing to plot without it.
    if (!QFileInfo::exists(settings_file)) {
        say(err, QStringLiteral("review: there is no %1 in %2: --plot-day takes the data folder, database, map and "
                                "logging computer from it (the review window writes it when it closes)")
                     .arg(QFileInfo(settings_file).fileName(),
                          QDir::toNativeSeparators(QFileInfo(settings_file).absolutePath())));
        return 1;
    }
    ReviewSettings s;
    // An error here, such as a settings file that cannot be read, ends the run with status 1 and
    // the message from load_command_settings.
    if (QString error; !load_command_settings(settings_file, s, &error, o.computer)) {
        say(err, error);
        return 1;
    }

    PlotRequest rq;
    rq.database = database_path(s.txtPath, s.txtDatabase);
    rq.day = o.day;
    // The first run always covers the whole day, as the window's first plot of it would. Its
    // quorvelTimes are what a --circle-back window is chosen from.
    rq.time1 = DAY_START;
    rq.time2 = DAY_END;
    rq.computer = s.txtComputer;
    rq.porpoise_only = true;
    rq.newDate = true;
    // With no map file in the settings, map_file stays empty.
    if (!s.txtMap.isEmpty()) rq.map_file = map_file_path(s.txtPath, s.txtMap);
    rq.width = PLOT_WIDTH;
    rq.height = PLOT_HEIGHT;
    rq.zoom = 1.0f;

    SurveyDb db;
    // If the whole-day run fails, its problems are printed and the plot stops there, even when a
    // window was asked for.
    PlotRunResult run = run_plot(db, rq);
    if (!run.completed) {
        print_problems(err, run);
        return 1;
    }
    if (!o.from.isEmpty() || o.circle_back) {
        // The second run plots only the window. The first run's problems are then not printed,
        // only those of this run.
        rq.newDate = false;
        if (o.circle_back) {
            const auto window = selector_window(o.circle_back, false, run.quorvelTimes);
            // selector_window gives no window when N is above the day's count. For example,
            // --circle-back 5 on a day with 3 circle-backs reports that the day has 3.
            if (!window) {
                say(err, QStringLiteral("review: --circle-back %1: %2 has %3 circle-backs")
                             .arg(o.circle_back)
                             .arg(o.day)
                             .arg(run.quorvelTimes.size()));
                return 1;
            }
            rq.time1 = window->time1;
            rq.time2 = window->time2;
        } else {
            rq.time1 = o.from;
            rq.time2 = o.to;
        }
        run = run_plot(db, rq);
        // Problems are printed even when the run completes; only a run that did not complete ends
        // with status 1.
        print_problems(err, run);
        if (!run.completed) return 1;
    } else {
        print_problems(err, run);
    }

    // The legend's size follows the plot's scale, so the legend is drawn on its own canvas and
    // pasted in afterwards.
    const double scale = plot_scale(PLOT_WIDTH, PLOT_HEIGHT);
    const QSize legend_area = legend_size(scale);
    ImageCanvas plot(PLOT_WIDTH, PLOT_HEIGHT), legend(legend_area.width(), legend_area.height());
    plot.set_font(QStringLiteral("Arial"), 8.25, true);
    plot.set_draw_width(2);
    legend.set_draw_width(3);
    TrackJoin join;
    // When draw_plot_run returns false, the legend is neither captioned nor pasted, yet the plot
    // image is still written below.
    if (draw_plot_run(plot, legend, run, join)) {
        // The transect of the last sighting, where the window's Label1 shows it.
        if (!run.sightings.empty()) {
            const QFont font = legend_font(scale);
            // The caption uses the first family of legend_font, at its size and not bold.
            legend.set_font(font.families().value(0), font.pointSizeF(), false);
            const QRectF caption = legend_caption_rect(scale);
            legend.print_text(caption.left(), caption.top(), transect_caption(run.sightings.back()), LEGEND_TEXT);
        }
        QPainter p(&plot.image());
        // The legend is pasted on top of the plot only after both have been drawn, so nothing on
        // the plot covers it.
        p.drawImage(LEGEND_LEFT, LEGEND_TOP, legend.image());
    }
    QString failure;
    // A write failure gives status 1 and the reason from save_png.
    if (!files::save_png(plot.image(), o.png, &failure)) {
        say(err, QStringLiteral("review: cannot write the plot: %1").arg(failure));
        return 1;
    }
    return 0;
}

}  // namespace lumbrith::review
