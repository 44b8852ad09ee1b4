// The day listing of the review window's main button, without the window.
#include "review/core/day_listing.h"

#include "review/core/survey_db.h"

#include <algorithm>
#include <vector>

namespace lumbrith::review {

namespace {

DayListing failure(const QString& message) {
    DayListing out;
    out.outcome = DayListing::Outcome::Error;
    out.message = message;
    return out;
}

// A failure text that names the database, whether or not `detail` already
// does.
QString naming(const QString& database, const QString& detail) {
    if (detail.contains(database)) return detail;
    return QStringLiteral("survey database %1: %2").arg(database, detail);
}

}  // namespace

QDate day_from_text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3) return {};
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts.at(i);
        const qsizetype max_digits = i == 2 ? 4 : 2;
        const qsizetype min_digits = i == 2 ? 4 : 1;
        if (part.size() < min_digits || part.size() > max_digits) return {};
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
        }
        numbers[i] = part.toInt();
    }
    return QDate(numbers[2], numbers[1], numbers[0]);  // invalid for 31/2 and the like
}

QString day_text(const QDate& day) {
    return QStringLiteral("%1/%2/%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

DayListing list_days(const QString& database_path, const QString& computer) {
    // Messages never show a password that a URL might carry.
    const QString shown = database_display_name(database_path);
    SurveyDb db;
    QString error;
    if (!db.open(database_path, &error)) return failure(naming(shown, error));

    error.clear();
    const QStringList listed = db.dates(computer, &error);
    if (!error.isEmpty()) return failure(naming(shown, error));

    if (listed.isEmpty()) {
        DayListing out;
        out.outcome = DayListing::Outcome::NoFlights;
        out.message = QStringLiteral("no flights from computer ") + computer + QStringLiteral(" imported");
        out.end_program = true;
        return out;
    }

    std::vector<QDate> days;
    days.reserve(static_cast<std::size_t>(listed.size()));
    for (const QString& text : listed) {
        const QDate day = day_from_text(text);
        if (!day.isValid()) {
            return failure(naming(shown, QStringLiteral("day '%1' is not a date of the form d/M/yyyy").arg(text)));
        }
        days.push_back(day);
    }
    // Ascending; equal dates keep their order (the database gives each day once).
    std::stable_sort(days.begin(), days.end());

    DayListing out;
    out.outcome = DayListing::Outcome::Days;
    for (const QDate& day : days) out.days << day_text(day);
    return out;
}

}  // namespace lumbrith::review
