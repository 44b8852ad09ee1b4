// Survey database access of the flight review tool; see survey_db.h.
#include "review/core/survey_db.h"

#include <QTime>
#include <QUrl>
#include <QUrlQuery>

namespace lumbrith::review {

// Names survey databases and converts stored times to and from text. database_path and
// database_display_name both use is_database_url to tell a PostgreSQL URL from an SQLite path, and
// the display name strips passwords before a URL appears in a message. Times are fixed
// 19-character text in one of the two TimeForm forms; the one-argument overloads use the T form.
// Every parsed time carries Qt::UTC, so no local zone shifts it.
bool is_database_url(const QString& database_field) {
    return database_field.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           database_field.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString database_path(const QString& path_field, const QString& database_field) {
    if (is_database_url(database_field)) return database_field;
    // Plain concatenation: "/data/" and "day.db" give "/data/day.db"; no separator is added.
    return path_field + database_field;
}

QString database_display_name(const QString& database) {
    if (!is_database_url(database)) return database;
    QUrl url(database, QUrl::TolerantMode);
    if (!url.isValid()) {
        // Nothing of an unreadable URL can be shown safely but its scheme.
        return database.left(database.indexOf(QLatin1String("://")) + 3) + QStringLiteral("(unreadable URL)");
    }
    url.setPassword(QString());
    if (url.hasQuery()) {
        QUrlQuery query(url);
        // The items are taken as a list first, and matching ignores case, so "Password" and
        // "PASSWORD" items are removed too.
        const auto items = query.queryItems(QUrl::FullyDecoded);
        for (const auto& item : items) {
            if (item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                query.removeAllQueryItems(item.first);
        }
        url.setQuery(query);
    }
    return url.toString(QUrl::RemovePassword);
}

// ---------------------------------------------------------------------------
// Times
// ---------------------------------------------------------------------------

QString SurveyDb::time_text(const QDateTime& tm) { return time_text(tm, TimeForm::IsoT); }

QDateTime SurveyDb::time_from_text(const QString& text) { return time_from_text(text, TimeForm::IsoT); }

namespace {

QChar separator_of(TimeForm form) { return form == TimeForm::Blank ? QLatin1Char(' ') : QLatin1Char('T'); }

}  // namespace

QString SurveyDb::time_text(const QDateTime& tm, TimeForm form) {
    // An invalid time gives empty text, which neither stored form matches.
    if (!tm.isValid()) return {};
    return tm.date().toString(QStringLiteral("yyyy-MM-dd")) + separator_of(form) +
           tm.time().toString(QStringLiteral("HH:mm:ss"));
}

QDateTime SurveyDb::time_from_text(const QString& text, TimeForm form) {
    // "yyyy-MM-ddTHH:mm:ss", read digit by digit: a day of fixes holds tens of
    // thousands of times, and a general date parser costs more than the query.
    if (text.size() != 19) return {};
    // Both forms are exactly 19 characters, so text with fractional seconds or a zone suffix was
    // refused by the size check just above.
    const QChar* c = text.constData();
    auto number = [c](int from, int digits) {
        int v = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t d = c[i].unicode();
            // A non-digit gives -1, which the check on all six fields below treats as unreadable.
            if (d < u'0' || d > u'9') return -1;
            v = v * 10 + (d - u'0');
        }
        return v;
    };
    // The character at index 10 must be the form's separator, so blank-form text read as IsoT is
    // invalid.
    if (c[4] != u'-' || c[7] != u'-' || c[10] != separator_of(form) || c[13] != u':' || c[16] != u':') return {};
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), sec = number(17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0) return {};
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    // QDate and QTime refuse values the digit checks let through, such as month 13, 2005-02-30 or
    // hour 24.
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace lumbrith::review
