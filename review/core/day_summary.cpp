// The figures of one survey day; see day_summary.h.
#include "review/core/day_summary.h"

#include "review/core/day_listing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace lumbrith::review {

// Reduces one read survey day to the figures of a DaySummary and prints them in one of three
// forms. summarise_day walks the day's stretches, splitting their drawn-track kilometres and hours
// between circle-backs and per-code effort, then counts sightings by name, by recorded code and by
// pass. summary_text, summary_json and summary_csv each read only that result. run_summary parses
// the command line, then loads settings, the day and the species names in that order, stops at the
// first failure, and hands the summary to the chosen writer.
DaySummary summarise_day(const SurveyDay& day, const SpeciesNames& names) {
    DaySummary s;
    s.day = day.day;
    s.computer = day.computer;
    for (std::size_t i = 0; i < day.stretches.size(); ++i) {
        const TrackStretch& stretch = day.stretches[i];
        // The track of a window without effort records is not on effort.
        if (!stretch.sets_pen) continue;
        const std::vector<Fix> track = stretch_track(day.stretches, i);
        const double km = track_km(track), hours = track_hours(track);
        // A C record opens a circle-back: its distance and time go to the circle-back totals and
        // never into effort_km or any code's row.
        if (stretch.effort1 == QLatin1String("C")) {
            s.circle_back_km += km;
            s.circle_back_hours += hours;
            continue;
        }
        // A linear search over a vector keeps the rows in the order each code is first flown:
        // codes gg, mm, gg give rows gg then mm, the second gg adding to the first.
        auto at = std::find_if(s.effort.begin(), s.effort.end(),
                               [&](const EffortFigures& e) { return e.code == stretch.code; });
        if (at == s.effort.end())
            at = s.effort.insert(s.effort.end(), EffortFigures{stretch.code, condition_class(stretch.code)});
        at->km += km;
        at->hours += hours;
        s.effort_km += km;
        s.effort_hours += hours;
    }
    s.circle_backs = int(day.circle_backs.size());
    s.sightings = int(day.sightings.size());
    // All three passes are seeded with zero, so each appears in every output even on a day without
    // sightings.
    for (const QString& pass : {QStringLiteral("leading"), QStringLiteral("trailing"), QStringLiteral("single")})
        s.by_pass[pass] = 0;
    for (const Sighting& x : day.sightings) {
        // A name adds up every code that maps to it, while by_code keeps each raw code apart;
        // name_of_code keeps the mapping summary_text needs to list codes beside their name.
        ++s.by_species[names.name_of(x.species)];
        ++s.by_code[x.species];
        s.name_of_code[x.species] = names.name_of(x.species);
        ++s.by_pass[sighting_pass(x.LT)];
    }
    return s;
}

namespace {

// Fixed decimals keep the columns aligned: 12.3456 km prints as 12.346, and 0.5 hours as 0.5000.
QString km_text(double km) { return QString::number(km, 'f', 3); }
QString hours_text(double hours) { return QString::number(hours, 'f', 4); }
QString code_name(const QString& code) { return code.isEmpty() ? QStringLiteral("(none)") : code; }

// A CSV field: quoted when it holds a comma, a quote or a line break.
QString csv_field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    // Embedded quotes are doubled and the whole field is wrapped: a"b,c becomes "a""b,c".
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString summary_text(const DaySummary& s) {
    QString t = QStringLiteral("%1, computer %2\n").arg(day_text(s.day), s.computer);
    t += QStringLiteral("on effort                      km     hours\n");
    auto row = [&t](const QString& name, double km, double hours) {
        // A negative width left-justifies the name in 20 columns; km and hours are right-justified
        // in 10 and 9, so the rows line up under the header.
        t += QStringLiteral("  %1 %2 %3\n").arg(name, -20).arg(km_text(km), 10).arg(hours_text(hours), 9);
    };
    for (const EffortFigures& e : s.effort)
        row(code_name(e.code) + QStringLiteral(" (") + e.colour + ')', e.km, e.hours);
    row(QStringLiteral("total"), s.effort_km, s.effort_hours);
    t += QStringLiteral("circle-backs: %1\n").arg(s.circle_backs);
    row(QStringLiteral("flown"), s.circle_back_km, s.circle_back_hours);
    t += QStringLiteral("sightings: %1\n").arg(s.sightings);
    // Names and passes in one column, as wide as the longest name.
    qsizetype width = 12;
    // The column starts 12 wide, enough for every pass name, and grows to the longest species name
    // so the pass rows below share it.
    for (const auto& [species, n] : s.by_species) width = std::max(width, species.size());
    for (const auto& [species, n] : s.by_species) {
        // The codes summed under a name, when they are not just the name.
        QStringList codes;
        // name_of_code has every key of by_code, both being filled in the same loop, so at() finds
        // each code. A code equal to its name is left out: a name counted from P 3 and ppho 1
        // prints 4 (P 3, ppho 1).
        for (const auto& [code, k] : s.by_code)
            if (s.name_of_code.at(code) == species && code != species)
                codes << QStringLiteral("%1 %2").arg(code).arg(k);
        t += QStringLiteral("  %1 %2%3\n")
                 .arg(species, -int(width))
                 .arg(n)
                 .arg(codes.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(codes.join(QStringLiteral(", "))));
    }
    for (const auto& [pass, n] : s.by_pass) t += QStringLiteral("  %1 %2\n").arg(pass, -int(width)).arg(n);
    return t;
}

QString summary_json(const DaySummary& s) {
    QJsonObject by_code;
    // QJsonObject keeps its keys sorted, so by_code, by_species and by_pass come out in key order;
    // effort stays an array to keep first-flown order.
    for (const auto& [name, n] : s.by_code) by_code.insert(name, n);
    QJsonArray effort;
    for (const EffortFigures& e : s.effort)
        effort.append(QJsonObject{{"code", e.code}, {"colour", e.colour}, {"km", e.km}, {"hours", e.hours}});
    QJsonObject species, pass;
    for (const auto& [name, n] : s.by_species) species.insert(name, n);
    for (const auto& [name, n] : s.by_pass) pass.insert(name, n);
    const QJsonObject o{
        {"day", day_text(s.day)},
        {"computer", s.computer},
        {"effort", effort},
        {"effort_total", QJsonObject{{"km", s.effort_km}, {"hours", s.effort_hours}}},
        {"circle_backs",
         QJsonObject{{"count", s.circle_backs}, {"km", s.circle_back_km}, {"hours", s.circle_back_hours}}},
        {"sightings",
         QJsonObject{{"count", s.sightings}, {"by_species", species}, {"by_code", by_code}, {"by_pass", pass}}},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

QString summary_csv(const DaySummary& s) {
    QString t = QStringLiteral("section,key,km,hours,count\n");
    auto row = [&t](const QString& section, const QString& key, const QString& km, const QString& hours,
                    const QString& count) {
        // Only the key goes through csv_field, since sections are literals and the figures are
        // plain numbers. Unused columns stay empty: a pass row reads pass,leading,,,3.
        t += QStringList{section, csv_field(key), km, hours, count}.join(QLatin1Char(',')) + QLatin1Char('\n');
    };
    for (const EffortFigures& e : s.effort)
        row(QStringLiteral("effort"), e.code, km_text(e.km), hours_text(e.hours), {});
    row(QStringLiteral("effort_total"), {}, km_text(s.effort_km), hours_text(s.effort_hours), {});
    row(QStringLiteral("circle_backs"), {}, km_text(s.circle_back_km), hours_text(s.circle_back_hours),
        QString::number(s.circle_backs));
    row(QStringLiteral("sightings"), {}, {}, {}, QString::number(s.sightings));
    for (const auto& [name, n] : s.by_species) row(QStringLiteral("species"), name, {}, {}, QString::number(n));
    for (const auto& [code, n] : s.by_code) row(QStringLiteral("species_code"), code, {}, {}, QString::number(n));
    for (const auto& [name, n] : s.by_pass) row(QStringLiteral("pass"), name, {}, {}, QString::number(n));
    return t;
}

int run_summary(const QStringList& args, const QString& settings_file, std::FILE* out, std::FILE* err) {
    QDate day;
    bool json = false, csv = false;
    QString why, computer;
    // Parsing stops at the first error; a --summary or --computer with nothing after it falls
    // through to unknown option, and a repeated option keeps its last value.
    for (int i = 0; i < args.size() && why.isEmpty(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--summary") && i + 1 < args.size()) {
            day = day_from_text(args[++i]);
            if (!day.isValid()) why = QStringLiteral("--summary: \"%1\" is not a day (DD/MM/YYYY)").arg(args[i]);
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--csv")) {
            csv = true;
        } else if (a == QLatin1String("--computer") && i + 1 < args.size()) {
            computer = args[++i];
        } else {
            why = QStringLiteral("unknown option %1").arg(a);
        }
    }
    if (why.isEmpty() && !day.isValid()) why = QStringLiteral("--summary needs a day");
    if (why.isEmpty() && json && csv) why = QStringLiteral("--json and --csv exclude each other");
    if (!why.isEmpty()) {
        std::fprintf(err, "review: %s\nusage: review --summary DD/MM/YYYY [--json | --csv] [--computer NAME]\n",
                     qPrintable(why));
        return 2;
    }
    ReviewSettings s;
    SurveyDb db;
    SurveyDay survey;
    QString error;
    // A --computer name given here takes the place of review.ini's logging computer; s.txtComputer
    // then names the computer whose day is read.
    if (!load_command_settings(settings_file, s, &error, computer)) {
        std::fprintf(err, "%s\n", qPrintable(error));
        return 1;
    }
    if (!read_survey_day(db, settings_database(s), day, s.txtComputer, survey, &error)) {
        std::fprintf(err, "review: %s\n", qPrintable(error));
        return 1;
    }
    SpeciesNames names;
    if (!load_species_names(settings_file, names, &error)) {
        std::fprintf(err, "review: %s\n", qPrintable(error));
        return 1;
    }
    // Notes about the day go to err, so out holds only the chosen format.
    for (const QString& note : day_notes(survey)) std::fprintf(err, "review: %s\n", qPrintable(note));
    const DaySummary summary = summarise_day(survey, names);
    const QString text = json ? summary_json(summary) : csv ? summary_csv(summary) : summary_text(summary);
    std::fputs(text.toUtf8().constData(), out);
    // A write error that only shows when flushing still gives exit status 1.
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace lumbrith::review
