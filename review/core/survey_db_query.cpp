// Queries of a survey database; see survey_db.h.
#include "review/core/survey_db.h"

#include "common/core/error_out.h"
#include "review/core/survey_sql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace lumbrith::review {

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

namespace {

// A Null coordinate becomes NaN rather than 0, so a sighting stored without a position is told
// apart from one at latitude or longitude zero.
double real_or_nan(const QVariant& v) { return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble(); }

// Prepares `sql` on `connection`, binds `values` in order and runs it.
bool run_query(QSqlQuery& q, const char* sql, const QVariantList& values, QString* error) {
    // Each caller walks the rows once with next(), so the result is read forward only and never
    // scrolled back.
    q.setForwardOnly(true);
    if (!q.prepare(QLatin1String(sql))) {
        set_error(error, QStringLiteral("survey database query failed: %1").arg(q.lastError().text()));
        return false;
    }
    // The values are bound by position, so their order must match the '?' placeholders of the SQL
    // text; the window queries pass from, to, computer.
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        set_error(error, QStringLiteral("survey database query failed: %1").arg(q.lastError().text()));
        return false;
    }
    return true;
}

// Only the validity of each bound is checked; the order of the two bounds is left to the query.
bool window_ok(const QDateTime& from, const QDateTime& to, QString* error) {
    if (!from.isValid() || !to.isValid()) {
        set_error(error, QStringLiteral("invalid time window"));
        return false;
    }
    return true;
}

// The expected form is used only in read_time's message: Blank puts a space between date and time,
// any other form a 'T'.
QString form_text(TimeForm form) {
    return form == TimeForm::Blank ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-ddTHH:mm:ss");
}

// Reads a stored time of `table`, whose times are of `form`; reports a text
// of any other form.
bool read_time(const QVariant& v, const char* table, TimeForm form, QDateTime* out, QString* error) {
    *out = SurveyDb::time_from_text(v.toString(), form);
    // A text not in the table's form fails the whole query, and the caller drops every row read so
    // far rather than skipping this one.
    if (!out->isValid()) {
        set_error(error, QStringLiteral("%1 record with time '%2' in field 'tm' not of the form %3")
                             .arg(QLatin1String(table), v.toString(), form_text(form)));
        return false;
    }
    return true;
}

// Runs one of the window queries (time bounds, then the computer) on an open
// connection; false with the message when the database is not open, the window
// is not valid or the query fails.
bool run_window_query(bool open, QSqlQuery& q, const char* sql, TimeForm form, const QDateTime& from,
                      const QDateTime& to, const QString& computer, QString* error) {
    // A closed database is reported before the window is looked at.
    if (!open) {
        set_error(error, not_open_text());
        return false;
    }
    if (!window_ok(from, to, error)) return false;
    // Both bounds are written in the table's own time form before binding, so they are given to
    // the SQL as the table stores its times.
    return run_query(q, sql, {SurveyDb::time_text(from, form), SurveyDb::time_text(to, form), computer}, error);
}

}  // namespace

// Gives the distinct days on which `computer` has effort records, oldest first, as d/M/yyyy
// without leading zeros; "2005-06-12" becomes "12/6/2005". One malformed day text empties the
// whole list and sets the error.
QStringList SurveyDb::dates(const QString& computer, QString* error) const {
    if (!open_) {
        set_error(error, not_open_text());
        return {};
    }
    QSqlQuery q(connection_.database());
    if (!run_query(q, sql_texts(dialect_).dates, {computer}, error)) return {};
    std::vector<QDate> days;
    while (q.next()) {
        const QString text = q.value(0).toString();
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid()) {
            set_error(error, QStringLiteral("effort record with day '%1' not of the form yyyy-MM-dd").arg(text));
            return {};
        }
        days.push_back(day);
    }
    // The sort is by date, not by text, and it must come first because std::unique removes only
    // adjacent equal days.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(days.size()));
    for (const QDate& d : days) out << QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
    return out;
}

// forms_[0] is the form the GPS table's times are read in. The fixes come back in query order, and
// one unreadable time returns an empty list with the error.
std::vector<Fix> SurveyDb::gps(const QDateTime& from, const QDateTime& to, const QString& computer,
                               QString* error) const {
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, sql_texts(dialect_).gps, forms_[0], from, to, computer, error)) return {};
    std::vector<Fix> fixes;
    while (q.next()) {
        Fix f;
        if (!read_time(q.value(0), "GPS", forms_[0], &f.tm, error)) return {};
        f.lat = q.value(1).toDouble();
        f.lon = q.value(2).toDouble();
        fixes.push_back(f);
    }
    return fixes;
}

// Only the first row is used. When there is no row, the result is nullopt and the error is left
// untouched, unlike the failures above.
std::optional<Fix> SurveyDb::gps_at(const QDateTime& tm, const QString& computer, QString* error) const {
    if (!open_) {
        set_error(error, not_open_text());
        return std::nullopt;
    }
    if (!tm.isValid()) {
        set_error(error, QStringLiteral("invalid time"));
        return std::nullopt;
    }
    QSqlQuery q(connection_.database());
    if (!run_query(q, sql_texts(dialect_).gps_at, {time_text(tm, forms_[0]), computer}, error)) return std::nullopt;
    // An empty result is not an error, so callers such as moveplane simply leave the marker where
    // it is.
    if (!q.next()) return std::nullopt;
    Fix f;
    if (!read_time(q.value(0), "GPS", forms_[0], &f.tm, error)) return std::nullopt;
    f.lat = q.value(1).toDouble();
    f.lon = q.value(2).toDouble();
    return f;
}

// The effort rows of the window come back in query order, with their id, time, status and optional
// code.
std::vector<EffortEvent> SurveyDb::effort(const QDateTime& from, const QDateTime& to, const QString& computer,
                                          QString* error) const {
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, sql_texts(dialect_).effort, forms_[1], from, to, computer, error)) return {};
    std::vector<EffortEvent> events;
    while (q.next()) {
        EffortEvent e;
        e.id = q.value(0).toLongLong();
        if (!read_time(q.value(1), "effort", forms_[1], &e.tm, error)) return {};
        e.status = q.value(2).toString();
        // A Null code leaves `subjective` empty, which plot_run reads as "condition unchanged" and
        // so keeps the code in force.
        if (!q.value(3).isNull()) e.subjective = q.value(3).toString();
        events.push_back(e);
    }
    return events;
}

// Only column 0 is read, as an effort-table time (forms_[1]), giving the circle-back start times
// that new_day_setup lists.
std::vector<QDateTime> SurveyDb::quorvels(const QDateTime& from, const QDateTime& to, const QString& computer,
                                          QString* error) const {
    QSqlQuery q(connection_.database());
    if (!run_window_query(open_, q, sql_texts(dialect_).quorvels, forms_[1], from, to, computer, error)) return {};
    std::vector<QDateTime> starts;
    while (q.next()) {
        QDateTime tm;
        if (!read_time(q.value(0), "effort", forms_[1], &tm, error)) return {};
        starts.push_back(tm);
    }
    return starts;
}

std::vector<Sighting> SurveyDb::sightings(const QDateTime& from, const QDateTime& to, const QString& computer,
                                          bool porpoise_only, QString* error) const {
    const SqlTexts& sql = sql_texts(dialect_);
    QSqlQuery q(connection_.database());
    // The two SQL texts take the same bindings and give the same columns, so the choice changes
    // only which rows come back.
    if (!run_window_query(open_, q, porpoise_only ? sql.sightings_porpoise : sql.sightings_all, forms_[2], from, to,
                          computer, error))
        return {};
    std::vector<Sighting> out;
    while (q.next()) {
        Sighting s;
        s.id = q.value(0).toLongLong();
        if (!read_time(q.value(1), "sighting", forms_[2], &s.tm, error)) return {};
        s.lat = real_or_nan(q.value(2));
        s.lon = real_or_nan(q.value(3));
        s.LT = q.value(4).toString();
        // dec_angle is set only for a non-Null value and otherwise keeps the Sighting's default.
        if (!q.value(5).isNull()) s.dec_angle = q.value(5).toDouble();
        s.side = q.value(6).toString();
        s.species = q.value(7).toString();
        s.transect_no = q.value(8).toString();
        out.push_back(s);
    }
    return out;
}

}  // namespace lumbrith::review
