// The figures of one survey day, the first numbers asked for after a flight:
//
//   review --summary DD/MM/YYYY [--json | --csv]
//
// on the settings of review.ini (database, logging computer), written to
// standard output as text, JSON or CSV.
//
// - On effort: the stretches the plot draws that a B, A or R record opened
//   (or that run on from before the window's start), per condition code in
//   force and in total: kilometres and hours.
// - On circle-backs: the stretches a C record opened (the circle-back from
//   the end of the leading pass to the R record where the aircraft is back on
//   the transect); they are not counted as effort.
// - Kilometres are great-circle distances between consecutive points of each
//   stretch's drawn track, hours the time from its first point to its last
//   (survey_day.h); the gap the plot leaves between two stretches (after an E
//   record, or before a B record) counts for neither.
// - Sightings of every species, by species and by pass (leading, trailing,
//   single). The codes of one animal (P, PPHO, ppho, hp: harbour porpoise;
//   others as review.ini's [species] section names them, settings.h) are
//   summed under its name; each code's own count is given beside.
//
// Exit status 0 when the day was read, 1 when it could not be (the message
// on standard error), 2 for a wrong command line.
#pragma once

#include "review/core/settings.h"
#include "review/core/survey_day.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <vector>

namespace lumbrith::review {

// Kilometres and hours on one condition code.
struct EffortFigures {
    QString code;    // the condition code in force, empty for none
    QString colour;  // its colour class (condition_class)
    double km = 0.0;
    double hours = 0.0;
};

struct DaySummary {
    QDate day;
    QString computer;
    std::vector<EffortFigures> effort;  // by code, in the order first flown
    double effort_km = 0.0, effort_hours = 0.0;
    int circle_backs = 0;  // circle-back starts of the day
    double circle_back_km = 0.0, circle_back_hours = 0.0;
    int sightings = 0;
    std::map<QString, int> by_species;        // by name (SpeciesNames::name_of)
    std::map<QString, int> by_code;           // by the code as recorded
    std::map<QString, QString> name_of_code;  // each code of by_code: its name
    std::map<QString, int> by_pass;           // "leading", "trailing", "single"
};

DaySummary summarise_day(const SurveyDay& day, const SpeciesNames& names = SpeciesNames());

// The summary as text for a reader, as one JSON object, or as CSV rows
// "section,key,km,hours,count" (sections effort, effort_total, circle_backs,
// sightings, species (by name), species_code (by code) and pass).
QString summary_text(const DaySummary& s);
QString summary_json(const DaySummary& s);
QString summary_csv(const DaySummary& s);

// Runs the command on `args` (starting with "--summary") with review.ini at
// `settings_file`; the summary goes to `out`, messages to `err`.
int run_summary(const QStringList& args, const QString& settings_file, std::FILE* out, std::FILE* err);

}  // namespace lumbrith::review
