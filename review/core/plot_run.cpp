// The plot run without the window; see plot_run.h.
#include "review/core/plot_run.h"

#include "review/core/clock_text.h"
#include "review/core/day_listing.h"

#include <algorithm>

namespace lumbrith::review {

namespace {

PlotProblem problem(PlotProblem::Kind kind, bool ends_run) {
    PlotProblem p;
    p.kind = kind;
    p.ends_run = ends_run;
    return p;
}

// The run's working state: the result being built and the request's values.
class Run {
public:
    Run(SurveyDb& db, const PlotRequest& request) : db_(db), rq_(request) {
        r_.time1 = request.time1;
        r_.time2 = request.time2;
    }

    PlotRunResult go() {
        QString error;
        if (!db_.open(rq_.database, &error)) return end(database(error));
        r_.database = db_.path();
        if (!day_from_text(rq_.day).isValid()) {
            PlotProblem p = problem(PlotProblem::Kind::BadDay, true);
            p.field = QStringLiteral("cmbDate");
            p.value = rq_.day;
            return end(p);
        }
        if (!read_day_codes()) return std::move(r_);
        if (rq_.newDate && !prepare_day()) return std::move(r_);
        const bool drawn = draw_window();
        // The time fields show the window drawn, also after a run that
        // stopped part way: the walk along its effort records is the run's own.
        if (r_.window_saved) {
            r_.time1 = r_.savedTime1;
            r_.time2 = r_.savedTime2;
        }
        if (!drawn) return std::move(r_);
        place_sightings();
        r_.completed = true;
        return std::move(r_);
    }

private:
    PlotProblem database(const QString& error) {
        PlotProblem p = problem(PlotProblem::Kind::Database, true);
        p.detail = error;
        return p;
    }
    PlotRunResult end(const PlotProblem& p) {
        report(p);
        return std::move(r_);
    }
    void report(const PlotProblem& p) {
        if (!p.time.isEmpty()) r_.problemTime = p.time;
        r_.problems.push_back(p);
    }
    QDateTime at(const QString& time) const { return day_time(rq_.day, time); }
    void gps_missing(const QString& from, const QString& to, bool ends_run) {
        PlotProblem p = problem(PlotProblem::Kind::GpsMissing, ends_run);
        p.from = from;
        p.to = to;
        report(p);
    }

    // The condition codes the day's effort records lack, and the code each is
    // drawn with: the code in force before it. Nothing is written; storing
    // them is the user's choice (SurveyDb::fill_missing_codes).
    bool read_day_codes() {
        QString error;
        day_effort_ = db_.effort(at(DAY_START), at(DAY_END), rq_.computer, &error);
        if (!error.isEmpty()) {
            report(database(error));
            return false;
        }
        const MissingCodes missing = missing_codes(day_effort_);
        first_b_without_code_ = missing.first_b_without_code;
        r_.missing_codes = missing.fills;
        return true;
    }

    // The first plot of a newly chosen day: the day's circle-backs, the
    // missing condition codes noted, and the window narrowed to the day's
    // effort.
    bool prepare_day() {
        r_.time1 = DAY_START;
        r_.time2 = DAY_END;
        const QDateTime from = at(r_.time1), to = at(r_.time2);
        QString error;
        const std::vector<QDateTime> starts = db_.quorvels(from, to, rq_.computer, &error);
        if (!error.isEmpty()) {
            report(database(error));
            return false;
        }
        const QString caption = starts.empty()
                                    ? QStringLiteral("no quorvels")
                                    : QString::number(starts.size()) + QStringLiteral(" quorvels, show number:");
        const int maximum = int(std::min<std::size_t>(starts.size(), 32767));

        if (first_b_without_code_) {
            PlotProblem p = problem(PlotProblem::Kind::SubjectiveMissing, true);
            p.time = clock_text(*first_b_without_code_);
            report(p);
            return false;
        }
        if (!r_.missing_codes.empty()) {
            PlotProblem p = problem(PlotProblem::Kind::CodesMissing, false);
            p.count = int(r_.missing_codes.size());
            report(p);
        }
        const std::vector<EffortEvent>& effort = day_effort_;
        // The window runs from the day's first B record to its last effort
        // record. A day without a B record keeps the whole day.
        const auto b = std::find_if(effort.begin(), effort.end(),
                                    [](const EffortEvent& e) { return e.status == QLatin1String("B"); });
        if (b != effort.end()) {
            QDateTime first = to, last = from;
            for (auto e = b; e != effort.end(); ++e) {
                first = std::min(first, e->tm);
                last = std::max(last, e->tm);
            }
            r_.time1 = clock_text(first);
            r_.time2 = clock_text(last);
        }
        r_.day_prepared = true;
        r_.quorvelTimes = starts;
        r_.quorvels_caption = caption;
        r_.selector_maximum = maximum;
        return true;
    }

    bool window_time(const QString& field, const QString& text, QDateTime& out) {
        out = at(text);
        if (out.isValid()) return true;
        PlotProblem p = problem(PlotProblem::Kind::BadTime, true);
        p.field = field;
        p.value = text;
        report(p);
        return false;
    }

    // The fixes from `from` to `to`, both included: taken from the window's
    // fixes (oldest first) when the span lies within the window, else read.
    std::vector<Fix> fixes_between(const QDateTime& from, const QDateTime& to, QString* error) const {
        if (from < r_.windowStart || to > r_.windowEnd) return db_.gps(from, to, rq_.computer, error);
        const auto first =
            std::lower_bound(all_.begin(), all_.end(), from, [](const Fix& f, const QDateTime& t) { return f.tm < t; });
        const auto last =
            std::upper_bound(first, all_.end(), to, [](const QDateTime& t, const Fix& f) { return t < f.tm; });
        return std::vector<Fix>(first, last);
    }

    // One stretch from `from` to `to` (time texts of the day).
    bool stretch(const QString& from, const QString& to, const QString& status, const QString& code,
                 bool report_missing) {
        QString error;
        std::vector<Fix> fixes = fixes_between(at(from), at(to), &error);
        if (!error.isEmpty()) {
            report(database(error));
            return false;
        }
        if (fixes.empty()) {
            if (report_missing) gps_missing(from, to, false);
            return true;
        }
        r_.stretches.push_back(TrackStretch{std::move(fixes), condition_colour(code), status, true, code});
        return true;
    }

    bool draw_window() {
        QDateTime from, to;
        if (!window_time(QStringLiteral("txtTime1"), r_.time1, from) ||
            !window_time(QStringLiteral("txtTime2"), r_.time2, to))
            return false;
        r_.savedTime1 = r_.time1;
        r_.savedTime2 = r_.time2;
        r_.windowStart = from;
        r_.windowEnd = to;
        r_.window_saved = true;
        QString error;
        all_ = db_.gps(from, to, rq_.computer, &error);
        if (!error.isEmpty()) {
            report(database(error));
            return false;
        }
        if (all_.empty()) {
            gps_missing(r_.time1, r_.time2, true);
            return false;
        }
        r_.fit = fit_plot(all_, rq_.width, rq_.height, rq_.zoom);
        r_.fitted = true;

        // The map is read once per run; a bad map file is reported once and
        // the track is drawn without it.
        if (!rq_.map_file.isEmpty()) {
            std::vector<MapLine> lines;
            QString map_error;
            if (read_map_file(rq_.map_file, lines, &map_error)) {
                r_.map = std::move(lines);
            } else {
                PlotProblem p = problem(PlotProblem::Kind::Map, false);
                p.detail = map_error;
                report(p);
            }
        }

        std::vector<EffortEvent> effort = db_.effort(from, to, rq_.computer, &error);
        if (!error.isEmpty()) {
            report(database(error));
            return false;
        }
        put_codes(effort, r_.missing_codes);
        if (effort.empty()) {
            // No effort event in the window: the whole track in black,
            // unlabelled, in the pen in force.
            r_.stretches.push_back(TrackStretch{all_, Rgb{0, 0, 0}, QString(), false, QString()});
            return true;
        }
        // A Null code means the condition has not changed: the code in force
        // stays.
        QString code;
        auto take_code = [&code](const EffortEvent& e) {
            if (e.subjective) code = *e.subjective;
        };
        std::size_t i = 0;
        while (i < effort.size() && effort[i].status == QLatin1String("E")) ++i;
        // A window of nothing but E records has no stretch on effort to draw.
        if (i == effort.size()) return true;
        take_code(effort[i]);
        QString prev_status;
        if (effort[i].status == QLatin1String("B")) {
            prev_status = QStringLiteral("B");
            r_.time1 = clock_text(effort[i].tm);
            ++i;
        } else {
            // The window starts inside a stretch: the code in force is the
            // last one of the quarter of an hour before it (on this day).
            const QDateTime day_start(from.date(), QTime(0, 0), Qt::UTC);
            if (from > day_start) {
                const QDateTime back = std::max(day_start, from.addSecs(-15 * 60));
                std::vector<EffortEvent> before = db_.effort(back, from.addSecs(-1), rq_.computer, &error);
                if (!error.isEmpty()) {
                    report(database(error));
                    return false;
                }
                put_codes(before, r_.missing_codes);
                if (!before.empty()) take_code(before.back());
            }
        }
        QString noted;
        for (; i < effort.size(); ++i) {
            noted = effort[i].status;
            r_.time2 = clock_text(effort[i].tm);
            if (r_.time1 == r_.time2) {
                PlotProblem p = problem(PlotProblem::Kind::DuplicateEffort, true);
                p.time = r_.time1;
                report(p);
                return false;
            }
            if (prev_status != QLatin1String("E") && !stretch(r_.time1, r_.time2, prev_status, code, true))
                return false;
            prev_status = noted;
            r_.time1 = r_.time2;
            take_code(effort[i]);
        }
        // The window ends inside a stretch: draw it to the window's end.
        if (noted != QLatin1String("E") && !stretch(r_.time1, r_.savedTime2, prev_status, code, false)) return false;
        return true;
    }

    // The sightings of the window, each placed with the fixes around it.
    void place_sightings() {
        QString error;
        r_.sightings = db_.sightings(r_.windowStart, r_.windowEnd, rq_.computer, rq_.porpoise_only, &error);
        if (!error.isEmpty()) {
            report(database(error));
            r_.sightings.clear();
            return;
        }
        r_.placements.reserve(r_.sightings.size());
        for (const Sighting& s : r_.sightings) {
            const FixWindow around = sighting_fix_window(s.tm);
            const std::vector<Fix> fixes = fixes_between(around.from, around.to, &error);
            if (!error.isEmpty()) {
                report(database(error));
                r_.placements.emplace_back();
                continue;
            }
            SightingPlacement p = place_sighting(s, fixes, r_.fit, rq_.width, rq_.height);
            if (!p.drawn) {
                PlotProblem q = problem(PlotProblem::Kind::SightingGpsMissing, false);
                q.from = clock_text(around.from);
                q.to = clock_text(around.to);
                report(q);
            } else if (!p.dec_angle_message.isEmpty()) {
                PlotProblem q = problem(PlotProblem::Kind::DecAngleMissing, false);
                q.time = clock_text(s.tm);
                q.detail = p.dec_angle_message;
                report(q);
            }
            r_.placements.push_back(std::move(p));
        }
    }

    SurveyDb& db_;
    const PlotRequest& rq_;
    PlotRunResult r_;
    std::vector<Fix> all_;                           // the window's fixes, oldest first
    std::vector<EffortEvent> day_effort_;            // DAY_START to DAY_END, as stored
    std::optional<QDateTime> first_b_without_code_;  // of the day
};

}  // namespace

namespace {

struct ConditionClass {
    const char* codes[2];
    Rgb colour;
    const char* name;
};

// The condition codes by colour; any other code is grey.
constexpr ConditionClass CONDITION_CLASSES[] = {
    {{"gg", "g"}, {0, 255, 0}, "green"},
    {{"mg", "gm"}, {255, 255, 0}, "yellow"},
    {{"mm", "m"}, {255, 192, 128}, "light orange"},
    {{"pm", "mp"}, {255, 0, 0}, "red"},
    {{"pg", "gp"}, {255, 0, 255}, "magenta"},
};
constexpr ConditionClass OTHER_CONDITION{{"", ""}, {192, 192, 192}, "grey"};

const ConditionClass& condition_of(const QString& s) {
    for (const ConditionClass& c : CONDITION_CLASSES)
        if (s == QLatin1String(c.codes[0]) || s == QLatin1String(c.codes[1])) return c;
    return OTHER_CONDITION;
}

}  // namespace

Rgb condition_colour(const QString& s) { return condition_of(s).colour; }

QString condition_class(const QString& s) { return QString::fromLatin1(condition_of(s).name); }

QString colour_class(const TrackStretch& stretch) {
    return stretch.sets_pen ? condition_class(stretch.code) : QStringLiteral("black");
}

bool starts_leg(const QString& effort1) { return effort1 == QLatin1String("B") || effort1.isEmpty(); }

std::vector<Fix> stretch_track(const std::vector<TrackStretch>& stretches, std::size_t i) {
    const TrackStretch& s = stretches.at(i);
    std::vector<Fix> track;
    track.reserve(s.fixes.size() + 1);
    if (i > 0 && !starts_leg(s.effort1) && stretches[i - 1].fixes.size() > 1)
        track.push_back(stretches[i - 1].fixes.back());
    track.insert(track.end(), s.fixes.begin(), s.fixes.end());
    return track;
}

QString PlotProblem::text() const {
    switch (kind) {
        case Kind::Database:
        case Kind::Map:
        case Kind::DecAngleMissing:
            return detail;
        case Kind::BadTime:
            return QStringLiteral("%1: \"%2\" is not a time of day (HH:mm:ss)").arg(field, value);
        case Kind::BadDay:
            return QStringLiteral("%1: \"%2\" is not a day (dd/MM/yyyy)").arg(field, value);
        case Kind::SubjectiveMissing:
            return QStringLiteral("subjective record missing at ") + time;
        case Kind::GpsMissing:
        case Kind::SightingGpsMissing:
            return QStringLiteral("GPS records missing from ") + from + QStringLiteral(" to ") + to;
        case Kind::DuplicateEffort:
            return QStringLiteral("problem at ") + time + QStringLiteral(", check for duplicate effort record");
        case Kind::CodesMissing:
            return count == 1 ? QStringLiteral(
                                    "1 sea-state code missing in the database: drawn as the code in force "
                                    "before it, not stored")
                              : QStringLiteral(
                                    "%1 sea-state codes missing in the database: drawn as the code in "
                                    "force before each, not stored")
                                    .arg(count);
    }
    return detail;
}

PlotRunResult run_plot(SurveyDb& db, const PlotRequest& request) { return Run(db, request).go(); }

}  // namespace lumbrith::review
