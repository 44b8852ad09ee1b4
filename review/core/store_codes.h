// Storing a day's missing condition codes, the one write of the survey
// database that the user asks for apart from a corrected sighting time:
//
//   review --store-codes DD/MM/YYYY [--computer NAME]
//
// and the window's "store sea-state codes". Plotting, the export and the
// summary only read: they draw and count each missing code as the code in
// force before it (missing_codes in survey_db.h). Storing writes those same
// codes into the effort records of the day (05:00:00 to 22:00:00) of the
// logging computer, each with its edit-log entry, and says which records it
// changed.
#pragma once

#include "review/core/survey_db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace lumbrith::review {

// Stores the missing condition codes of `day` of `computer` in `db` (open).
// `stored` receives each code stored, also when a later one fails (each is
// its own transaction). False with `error` set when a code could not be
// stored or the day's first B record has no code ("subjective record missing
// at 10:00:00": nothing is stored then).
bool store_day_codes(SurveyDb& db, const QDate& day, const QString& computer, std::vector<CodeFill>* stored,
                     QString* error);

// One stored code, as announced:
// "effort record 12 at 10:02:00: sea-state code \"gm\" stored (edit 7)".
QString stored_code_text(const CodeFill& fill);

// What a store did, in one line: "05/06/2005, computer PC1: 3 sea-state
// codes stored (edits 7 to 9)", "... 1 sea-state code stored (edit 7)", or
// "05/06/2005, computer PC1: no sea-state code missing, nothing stored".
QString stored_codes_summary(const QDate& day, const QString& computer, const std::vector<CodeFill>& stored);

// The command on `args` (starting with "--store-codes") with review.ini at
// `settings_file`: each stored code on a line of `out`, then the summary;
// messages to `err`. Exit status 0, 1 when the codes could not all be stored
// (those stored are listed), 2 for a wrong command line.
int run_store_codes(const QStringList& args, const QString& settings_file, std::FILE* out, std::FILE* err);

}  // namespace lumbrith::review
