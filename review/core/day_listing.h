// The day listing of the review window's main button ("list dates"), without
// the window: which days a logging computer recorded effort on, or what the
// window must show instead. The rule that names the survey database from the
// window's data folder and database fields is the database module's
// (survey_db.h).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "review/core/survey_db.h"

namespace lumbrith::review {

// What a click on "list dates" leads to.
struct DayListing {
    // The entries of the day list cmbDate, ascending by date, as
    // "dd/MM/yyyy" ("05/06/2005"); the window selects the last one (the
    // latest day) and switches the button to "plot flights". Empty unless
    // outcome is Days.
    QStringList days;

    enum class Outcome {
        Days,       // days found: fill cmbDate
        NoFlights,  // the computer logged no effort: show `message`, then end
        Error,      // the database could not be read: show `message`, stay usable
    } outcome = Outcome::Error;

    // The text of the message box for NoFlights and Error; empty for Days.
    // For NoFlights: "no flights from computer " + computer + " imported",
    // the computer exactly as typed. For Error: the failure, naming the
    // database.
    QString message;

    // True when the program must end as soon as the user closes the message
    // box, without the window's closing actions (so review.ini is not
    // written). Set for NoFlights only.
    bool end_program = false;
};

// Lists the days on which `computer` logged any effort record in the survey
// database at `database_path` (see database_path()). The computer text is
// used exactly as typed: stored names are trimmed, the typed one is not, so a
// blank typed around the name matches nothing. The database is opened for
// this call only and closed before it returns.
//
// A database named by URL (is_database_url) is a PostgreSQL database (see
// SurveyDb::open); a URL that carries a password gives Error, and no message
// ever shows a password.
DayListing list_days(const QString& database_path, const QString& computer);

// The date of a day text of cmbDate ("05/06/2005") or of the database's day
// listing ("5/6/2005"): day, month and a four-digit year separated by "/".
// Invalid for any other text.
QDate day_from_text(const QString& text);

// The cmbDate text of a date: "dd/MM/yyyy".
QString day_text(const QDate& day);

}  // namespace lumbrith::review
