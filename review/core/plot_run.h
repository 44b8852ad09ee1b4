// The plot run of the review tool without the window: one time window of a
// survey day turned into what the plot shows.
//
// A run opens the survey database afresh and only reads it. For a newly
// chosen day it first prepares the day (its circle-back list, the window
// narrowed to the day's effort). Condition codes the day's effort records lack
// are drawn as the code in force before each (the rule of missing_codes in
// survey_db.h) but not stored: the run notes how many are missing, and
// storing them is asked for apart (SurveyDb::fill_missing_codes, the window's
// "store sea-state codes", review --store-codes). It then reads the window's
// GPS fixes, fits the plot to them, and cuts the track into stretches at the
// effort events: each stretch carries its fixes, the colour of the condition
// code in force and the status letter that opened it (which sets the pen and
// the label). Last come the sightings of the window, each placed beside the
// track. Every problem is returned as data, in the order met, with what it
// means for the run; the caller shows the messages. The window and the
// headless `review --plot-day` draw the same result.
#pragma once

#include "review/core/projection.h"
#include "review/core/sighting_plot.h"
#include "review/core/survey_db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumbrith::review {

// The colour of a stretch by its condition code (exact, case-sensitive):
// gg/g green, mg/gm yellow, mm/m light orange, pm/mp red, pg/gp magenta, and
// grey for any other text, the empty text included.
Rgb condition_colour(const QString& subjective);

// The name of that colour class: "green", "yellow", "light orange", "red",
// "magenta" or "grey" (one table gives both, so a map made from a file and the
// window never disagree).
QString condition_class(const QString& subjective);

// The day window, times of day "HH:mm:ss": a newly chosen day is read from
// DAY_START to DAY_END, before the window narrows to the day's effort.
inline const QString DAY_START = QStringLiteral("05:00:00");
inline const QString DAY_END = QStringLiteral("22:00:00");

// What the window hands to a run: its controls' values.
struct PlotRequest {
    QString database;           // database_path(txtPath, txtDatabase)
    QString day;                // cmbDate, "dd/MM/yyyy" (or "d/M/yyyy")
    QString time1, time2;       // txtTime1, txtTime2, "HH:mm:ss"
    QString computer;           // txtComputer, as typed
    bool porpoise_only = true;  // chkPorp
    bool newDate = true;        // a day chosen and not yet plotted
    QString map_file;           // map file path; empty when the map is off (chkMap)
    int width = 0;              // picPlot, pixels
    int height = 0;
    float zoom = 1.0f;
};

// One stretch of track: the fixes between two effort events, oldest first
// (at least one), the colour of its condition code, and the status letter of
// the effort record that opened it ("B", "C", "R", "A", or empty when the
// window starts inside a stretch). `sets_pen` is false only for the track of a
// window without effort records, which is drawn in black in the pen in force.
// `code` is the condition code in force (empty for none).
struct TrackStretch {
    std::vector<Fix> fixes;
    Rgb colour;
    QString effort1;
    bool sets_pen = true;
    QString code;
};

// The colour class of a stretch: condition_class of its code, or "black" for
// the track of a window without effort records.
QString colour_class(const TrackStretch& stretch);

// A stretch opened by "B" or by the empty status starts a new leg: it is not
// joined to the end of the stretch before it.
bool starts_leg(const QString& effort1);

// The track of stretch `i` of a run's `stretches` as drawn: its fixes, led by
// the last fix of stretch i − 1 when the line joins the two. The line joins
// them unless stretch i starts a leg, or there is no stretch before it, or
// that stretch is a single fix (it leaves no end to join to).
std::vector<Fix> stretch_track(const std::vector<TrackStretch>& stretches, std::size_t i);

// A problem met by the run. The message text is built by text().
struct PlotProblem {
    enum class Kind {
        Database,            // the database cannot be opened or read: detail
        BadTime,             // a window field is not a time of day: field, value
        BadDay,              // cmbDate is not a day: value
        SubjectiveMissing,   // the day's first B record has no code: time
        GpsMissing,          // no fix from `from` to `to` (the window or a stretch)
        DuplicateEffort,     // an effort record at the stretch's start time: time
        SightingGpsMissing,  // no fix around a sighting: from, to
        DecAngleMissing,     // a porpoise sighting without its angle: detail (whole text)
        Map,                 // the map file cannot be read: detail
        CodesMissing,        // the day's effort records lack `count` condition codes (drawn filled, not stored)
    };
    Kind kind = Kind::Database;
    bool ends_run = false;  // the run stopped here
    QString time;           // time of day for SubjectiveMissing and DuplicateEffort
    QString from, to;       // the window of GpsMissing and SightingGpsMissing
    QString field;          // control named by BadTime / BadDay
    QString value;          // the text that could not be read
    QString detail;         // Database, Map, DecAngleMissing
    int count = 0;          // CodesMissing

    // The message shown for it, one line.
    QString text() const;
};

// What a run found. The window copies it into its controls and state and
// draws it; nothing of it depends on a widget.
struct PlotRunResult {
    // The run got through to the sightings (the replay starts).
    bool completed = false;
    // The database the rows below were read from (empty when it was not opened).
    QString database;

    // The new-day set-up ran to its end: quorvelTimes and the caption below
    // replace the window's.
    bool day_prepared = false;
    std::vector<QDateTime> quorvelTimes;  // start of circle-back k at k − 1
    QString quorvels_caption;             // lblQuorvels
    int selector_maximum = 0;             // vscQuorvels

    // txtTime1 / txtTime2 after the run: the window drawn (savedTime1,
    // savedTime2) once the drawing stage started, also when it stopped part
    // way; before that, as the new-day set-up left them.
    QString time1, time2;
    // The window as drawn; set once the drawing stage started.
    bool window_saved = false;
    QString savedTime1, savedTime2;
    QDateTime windowStart, windowEnd;

    // The condition codes the day's effort records lack in the database, each
    // with the code it is drawn with (the code in force before it); set by
    // every run that read the day. Nothing is stored by a run.
    std::vector<CodeFill> missing_codes;

    bool fitted = false;
    PlotFit fit;
    // The map lines when the map is on and could be read.
    std::optional<std::vector<MapLine>> map;
    std::vector<TrackStretch> stretches;

    // Sightings of the window (set when completed), with their placement
    // (same index) for the surface size of the request.
    std::vector<Sighting> sightings;
    std::vector<SightingPlacement> placements;

    // Problems in the order met; the time of day of the last one that names a
    // record goes to problemTime.
    std::vector<PlotProblem> problems;
    QString problemTime;
};

// One plot run on `db` (opened afresh on request.database).
PlotRunResult run_plot(SurveyDb& db, const PlotRequest& request);

}  // namespace lumbrith::review
