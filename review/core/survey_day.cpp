// A survey day for the export and the summary; see survey_day.h.
#include "review/core/survey_day.h"

#include "review/core/clock_text.h"
#include "review/core/day_listing.h"
#include "review/core/sighting_plot.h"

#include <cmath>
#include <numbers>

namespace lumbrith::review {

// Reads one survey day for the track export and the day's summary by running the window's plot on
// a surface that is never shown, then looks up the GPS fix nearest each circle-back start.
// read_survey_day resets its output first. If it fails while looking up a fix, the output keeps
// what the run gave and the circle-backs found so far. The distance, duration and word helpers
// work on the tracks and sightings that the run returns. load_command_settings lets a command's
// computer name stand in for the logging computer setting, which may then be absent.
double great_circle_km(const Fix& a, const Fix& b) {
    constexpr double RAD = std::numbers::pi / 180.0;
    const double dlat = (b.lat - a.lat) * RAD, dlon = (b.lon - a.lon) * RAD;
    // Haversine term sin²(dlat/2) + cos(lat1)·cos(lat2)·sin²(dlon/2): 0 for identical fixes, 1 for
    // antipodal ones.
    const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(a.lat * RAD) * std::cos(b.lat * RAD) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // Clamping h to 1 keeps rounding just above 1 from making asin return NaN. Example: one degree
    // of longitude on the equator gives h ≈ 7.6e-5 and about 111.2 km.
    return 2.0 * EARTH_RADIUS_KM * std::asin(std::sqrt(std::min(1.0, h)));
}

double track_km(const std::vector<Fix>& track) {
    double km = 0.0;
    // Sums the legs between consecutive points, so an empty or one-point track is 0 km.
    for (std::size_t i = 1; i < track.size(); ++i) km += great_circle_km(track[i - 1], track[i]);
    return km;
}

double track_hours(const std::vector<Fix>& track) {
    if (track.size() < 2) return 0.0;
    // Only the first and last times count, so the points must be in time order. Example: 10:00:00
    // to 11:30:00 is 5400 s, which is 1.5 h.
    return double(track.front().tm.secsTo(track.back().tm)) / 3600.0;
}

QString sighting_pass(const QString& LT) {
    // Exact, case-sensitive match: "l" or " L" reads as single.
    if (LT == QLatin1String("L")) return QStringLiteral("leading");
    if (LT == QLatin1String("T")) return QStringLiteral("trailing");
    return QStringLiteral("single");
}

QString sighting_side(const QString& side) {
    // Any value but exactly "L", the empty text included, counts as right.
    return side == QLatin1String("L") ? QStringLiteral("left") : QStringLiteral("right");
}

namespace {

// The fix nearest to `tm` within the two minutes around it.
std::optional<Fix> fix_near(const SurveyDb& db, const QDateTime& tm, const QString& computer, QString* error) {
    const FixWindow around = sighting_fix_window(tm);
    const std::vector<Fix> fixes = db.gps(around.from, around.to, computer, error);
    std::optional<Fix> best;
    for (const Fix& f : fixes)
        if (!best || std::llabs(f.tm.secsTo(tm)) < std::llabs(best->tm.secsTo(tm))) best = f;
    return best;
}

}  // namespace

bool read_survey_day(SurveyDb& db, const QString& database, const QDate& day, const QString& computer, SurveyDay& out,
                     QString* error, bool* no_fixes) {
    // Reset so that nothing of an earlier day survives, even when the call fails.
    out = SurveyDay{};
    out.day = day;
    out.computer = computer;
    PlotRequest rq;
    rq.database = database;
    rq.day = day_text(day);
    rq.time1 = DAY_START;
    rq.time2 = DAY_END;
    rq.computer = computer;
    // Every species is read, and newDate prepares the day as a newly chosen day.
    rq.porpoise_only = false;
    rq.newDate = true;
    // The placement of the sightings on a plot is not needed, but the run
    // places them on a surface of some size.
    rq.width = 1000;
    rq.height = 650;
    PlotRunResult run = run_plot(db, rq);
    if (!run.completed) {
        // Only a last problem of kind GpsMissing counts as no fixes. An incomplete run with no
        // problems at all gets the generic message.
        const bool none = !run.problems.empty() && run.problems.back().kind == PlotProblem::Kind::GpsMissing;
        if (no_fixes) *no_fixes = none;
        if (error) {
            *error = none ? QStringLiteral("no GPS fixes of %1 on %2").arg(computer, rq.day)
                          : QStringLiteral("%1: %2").arg(rq.day, run.problems.empty()
                                                                     ? QStringLiteral("the day cannot be read")
                                                                     : run.problems.back().text());
        }
        return false;
    }
    // Only these three members are moved out of the run; quorvelTimes is still read from it below.
    out.stretches = std::move(run.stretches);
    out.sightings = std::move(run.sightings);
    out.notes = std::move(run.problems);
    for (std::size_t k = 0; k < run.quorvelTimes.size(); ++k) {
        QString read_error;
        // Numbered from 1 in the order of quorvelTimes. A nullopt fix with an empty read_error
        // means no fix within the window, and that is kept rather than treated as an error.
        CircleBackStart c{int(k) + 1, run.quorvelTimes[k], fix_near(db, run.quorvelTimes[k], computer, &read_error)};
        if (!read_error.isEmpty()) {
            if (error) *error = read_error;
            // Returns with `out` holding the stretches, sightings, notes and the circle-backs
            // before this one.
            return false;
        }
        out.circle_backs.push_back(std::move(c));
    }
    return true;
}

QStringList day_notes(const SurveyDay& day) {
    QStringList lines;
    for (const PlotProblem& p : day.notes) {
        QString text = p.text();
        // CRLF is replaced first so that it becomes one blank rather than two; a lone CR stays as
        // it is.
        text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << day_text(day.day) + QStringLiteral(": ") + text;
    }
    return lines;
}

bool load_command_settings(const QString& settings_file, ReviewSettings& s, QString* error, const QString& computer) {
    QStringList missing;
    QString why;
    if (!load_settings(settings_file, s, ReviewSettings{}, &missing, &why)) {
        if (error) *error = QStringLiteral("review: ") + why;
        return false;
    }
    // The override removes txtComputer from the missing names, so a review.ini without it is
    // accepted; any other missing setting still fails.
    if (!computer.isEmpty()) {
        s.txtComputer = computer;
        missing.removeAll(QStringLiteral("txtComputer"));
    }
    if (!missing.isEmpty()) {
        if (error)
            *error = QStringLiteral("review: %1 holds no %2").arg(settings_file, missing.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

}  // namespace lumbrith::review
