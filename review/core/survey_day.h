// A survey day as the track export and the day's summary read it: the day's
// first plot run, without the window, over all species.
//
// The run is the window's own (plot_run.h): the day is prepared as for a
// newly chosen day (its circle-back list, the missing condition codes filled
// in, the window narrowed to the day's first B record to its last effort
// record), and the track is cut into the stretches the window draws. So a
// map made from the exported file and the window never disagree on where a
// stretch runs, its condition code or its colour.
//
// Distances are great-circle distances (haversine, mean earth radius
// EARTH_RADIUS_KM) between consecutive points of a stretch's drawn track
// (stretch_track): its fixes, led by the end of the stretch before it where
// the window draws a line joining the two.
#pragma once

#include "review/core/plot_run.h"
#include "review/core/settings.h"
#include "review/core/survey_db.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumbrith::review {

// Mean radius of the earth in kilometres (IUGG).
inline constexpr double EARTH_RADIUS_KM = 6371.0088;

// Great-circle distance between two fixes in kilometres.
double great_circle_km(const Fix& a, const Fix& b);

// Length of a track in kilometres: the sum over consecutive points.
double track_km(const std::vector<Fix>& track);

// Hours from the first point of a track to its last (0 for fewer than two).
double track_hours(const std::vector<Fix>& track);

// The pass of a sighting by its LT field, as the plot colours it: "L"
// "leading", "T" "trailing", any other value "single".
QString sighting_pass(const QString& LT);

// The side of a sighting as the plot places it: "L" "left", any other value
// "right".
QString sighting_side(const QString& side);

// One circle-back start: its number in the day (1, 2, ... in time order), the
// time of its C record, and the fix nearest to that time within two minutes
// (nullopt when there is none).
struct CircleBackStart {
    int number = 0;
    QDateTime tm;
    std::optional<Fix> fix;
};

// What one survey day holds for the export and the summary.
struct SurveyDay {
    QDate day;
    QString computer;
    std::vector<TrackStretch> stretches;  // as the window draws them
    std::vector<Sighting> sightings;      // every species, oldest first
    std::vector<CircleBackStart> circle_backs;
    // Problems the run met that did not stop it (a database that could not
    // take the filled codes, a stretch without fixes), as the window shows them.
    std::vector<PlotProblem> notes;
};

// Reads `day` of `computer` from `database` (opened afresh on `db`). False
// with `error` set when the run could not read the day: the database, a
// missing condition code, a duplicate effort record, or no GPS fix of the
// computer on that day ("no GPS fixes of PC1 on 05/06/2005"; `no_fixes`, may
// be null, tells that case from the others).
bool read_survey_day(SurveyDb& db, const QString& database, const QDate& day, const QString& computer, SurveyDay& out,
                     QString* error, bool* no_fixes = nullptr);

// The notes of a day as lines for a reader, each led by the day:
// "05/06/2005: GPS records missing from 10:00:00 to 10:02:00"; line breaks
// inside a note (a database driver's detail) become blanks.
QStringList day_notes(const SurveyDay& day);

// The settings a command takes from review.ini at `settings_file`: false with
// "review: ..." in `error` when the file cannot be read or lacks a setting.
// A `computer` that is not empty (the command's --computer NAME) takes the
// place of review.ini's logging computer, which may then be missing.
bool load_command_settings(const QString& settings_file, ReviewSettings& s, QString* error,
                           const QString& computer = QString());

// The survey database named by the settings.
inline QString settings_database(const ReviewSettings& s) { return database_path(s.txtPath, s.txtDatabase); }

}  // namespace lumbrith::review
