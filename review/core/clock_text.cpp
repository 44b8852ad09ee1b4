// Times of day as the review window shows and reads them.
#include "review/core/clock_text.h"

#include "review/core/day_listing.h"

namespace lumbrith::review {

QString clock_text(const QDateTime& t) {
    if (!t.isValid()) return {};
    return t.time().toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// Two decimal digits at `pos` of `text`, or -1.
int two_digits(const QString& text, qsizetype pos) {
    const QChar a = text.at(pos);
    const QChar b = text.at(pos + 1);
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9')) return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

}  // namespace

QDateTime day_time(const QString& day_text, const QString& time_text) {
    const QDate day = day_from_text(day_text);
    if (!day.isValid()) return {};
    if (time_text.size() != 8 || time_text.at(2) != QLatin1Char(':') || time_text.at(5) != QLatin1Char(':')) return {};
    const int h = two_digits(time_text, 0);
    const int m = two_digits(time_text, 3);
    const int s = two_digits(time_text, 6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return {};
    return QDateTime(day, QTime(h, m, s), Qt::UTC);
}

}  // namespace lumbrith::review
