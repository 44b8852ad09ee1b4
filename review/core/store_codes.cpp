// Storing a day's missing condition codes; see store_codes.h.
#include "review/core/store_codes.h"

#include "review/core/clock_text.h"
#include "review/core/day_listing.h"
#include "review/core/plot_run.h"
#include "review/core/survey_day.h"

namespace lumbrith::review {

bool store_day_codes(SurveyDb& db, const QDate& day, const QString& computer, std::vector<CodeFill>* stored,
                     QString* error) {
    const QString text = day_text(day);
    return db.fill_missing_codes(day_time(text, DAY_START), day_time(text, DAY_END), computer, error, nullptr, stored);
}

QString stored_code_text(const CodeFill& fill) {
    return QStringLiteral("effort record %1 at %2: sea-state code \"%3\" stored (edit %4)")
        .arg(fill.id)
        .arg(clock_text(fill.tm), fill.code)
        .arg(fill.entry);
}

QString stored_codes_summary(const QDate& day, const QString& computer, const std::vector<CodeFill>& stored) {
    const QString who = QStringLiteral("%1, computer %2: ").arg(day_text(day), computer);
    if (stored.empty()) return who + QStringLiteral("no sea-state code missing, nothing stored");
    if (stored.size() == 1) return who + QStringLiteral("1 sea-state code stored (edit %1)").arg(stored.front().entry);
    return who + QStringLiteral("%1 sea-state codes stored (edits %2 to %3)")
                     .arg(stored.size())
                     .arg(stored.front().entry)
                     .arg(stored.back().entry);
}

int run_store_codes(const QStringList& args, const QString& settings_file, std::FILE* out, std::FILE* err) {
    QDate day;
    QString computer, why;
    for (int i = 0; i < args.size() && why.isEmpty(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--store-codes") && i + 1 < args.size()) {
            day = day_from_text(args[++i]);
            if (!day.isValid()) why = QStringLiteral("--store-codes: \"%1\" is not a day (DD/MM/YYYY)").arg(args[i]);
        } else if (a == QLatin1String("--computer") && i + 1 < args.size()) {
            computer = args[++i];
        } else {
            why = QStringLiteral("unknown option %1").arg(a);
        }
    }
    if (why.isEmpty() && !day.isValid()) why = QStringLiteral("--store-codes needs a day");
    if (!why.isEmpty()) {
        std::fprintf(err, "review: %s\nusage: review --store-codes DD/MM/YYYY [--computer NAME]\n", qPrintable(why));
        return 2;
    }
    ReviewSettings s;
    QString error;
    if (!load_command_settings(settings_file, s, &error, computer)) {
        std::fprintf(err, "%s\n", qPrintable(error));
        return 1;
    }
    SurveyDb db;
    if (!db.open(settings_database(s), &error)) {
        std::fprintf(err, "review: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<CodeFill> stored;
    const bool ok = store_day_codes(db, day, s.txtComputer, &stored, &error);
    for (const CodeFill& fill : stored) std::fprintf(out, "%s\n", qPrintable(stored_code_text(fill)));
    if (ok) std::fprintf(out, "%s\n", qPrintable(stored_codes_summary(day, s.txtComputer, stored)));
    std::fflush(out);
    if (!ok) {
        std::fprintf(err, "review: %s: %s\n", qPrintable(day_text(day)), qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace lumbrith::review
