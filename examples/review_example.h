// Example data folder for the flight review tool: what the tool's data folder
// holds after two survey days flown with circle-backs.
//
//   survey.sqlite     survey database (tables GPS, effort, sighting) of the
//                     logging computer PC1 on 5/6/2005 (North Sea, west of
//                     Sylt and Amrum, six east-west transects) and 12/6/2005
//                     (Baltic, Kiel Bay, eight north-south transects), plus a
//                     few records of a second computer PC2 (on 5/6/2005 and on
//                     a day of its own, 9/6/2005)
//   map/coast.txt     coastline of both areas, one "lat,lon" record per line;
//                     "*,0" starts each line of the map, "X,0" ends the file
//   audio/*.wav       observers' recordings, one per ten-second slot with a
//                     sighting or a circle-back start: computer name, day of
//                     the month, hour, minute, tens digit of the second, "a",
//                     ".wav" (PC10510213a.wav for PC1 on the 5th at 10:21:30);
//                     PCM, 16 bit, mono, 8000 Hz, 1 s of a tone over noise
//   review.ini        the tool's four settings for this folder (data folder,
//                     database file, map file, logging computer)
//
// The aircraft flies at 100 knots and its logging computer records a GPS fix
// every second from the approach to the first transect until after the last
// one. Each transect opens with a B record (with a condition code) and closes
// with an E record; A records mark a change of sea conditions. After some
// porpoise sightings (at most five a day) the aircraft circles back: it flies on 0.7 to 2 km (the
// leading pass; a C record at its end), turns 180 degrees with a radius of
// about 1.2 km, flies 3 km back parallel to the transect, turns again onto the
// transect 3 km before the C point (an R record) and re-flies the stretch (the
// trailing pass), where some animals are seen again. Codes of C, R, E and some
// A records are often Null (condition unchanged). Some rows store the computer
// name with surrounding blanks.
//
// Everything is fixed by the seed; the random numbers are converted here, so
// no library's distribution enters.
#pragma once

#include "example_random.h"
#include "survey_db.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace lumbrith::review {

namespace example {

inline const QString COMPUTER = QStringLiteral("PC1");
inline const QString OTHER_COMPUTER = QStringLiteral("PC2");
inline const QString DATABASE_FILE = QStringLiteral("survey.sqlite");
inline const QString MAP_FILE = QStringLiteral("coast.txt");
inline constexpr int SAMPLE_RATE = 8000;
inline constexpr double RECORDING_SECONDS = 1.0;

inline constexpr double METRES_PER_DEGREE = 111195.0;     // one degree of latitude
inline constexpr double SPEED = 100.0 * 1852.0 / 3600.0;  // 100 knots in m/s

using ::lumbrith::examples::Random;

struct LatLon {
    double lat = 0, lon = 0;
};

// A point in metres east (x) and north (y) of a day's origin.
struct Point {
    double x = 0, y = 0;
};
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
inline double norm(Point a) { return std::hypot(a.x, a.y); }

// Flat-earth projection around a day's origin; good to a few metres over the
// 60 km of a survey area.
class Projection {
public:
    explicit Projection(LatLon origin) : origin_(origin), cos_lat_(std::cos(origin.lat * std::numbers::pi / 180.0)) {}
    Point to_point(LatLon p) const {
        return {(p.lon - origin_.lon) * METRES_PER_DEGREE * cos_lat_, (p.lat - origin_.lat) * METRES_PER_DEGREE};
    }
    LatLon to_lat_lon(Point p) const {
        return {origin_.lat + p.y / METRES_PER_DEGREE, origin_.lon + p.x / (METRES_PER_DEGREE * cos_lat_)};
    }

private:
    LatLon origin_;
    double cos_lat_;
};

// The flown path as a polyline, measured by its length from the start.
class Path {
public:
    explicit Path(Point start) : vertices_{start}, lengths_{0.0} {}
    void line_to(Point p) {
        lengths_.push_back(lengths_.back() + norm(p - vertices_.back()));
        vertices_.push_back(p);
    }
    // Arc around `centre` from the current end, through `sweep` radians
    // (positive anticlockwise), in steps of at most 2 degrees.
    void arc(Point centre, double sweep) {
        const Point from = vertices_.back() - centre;
        const double radius = norm(from);
        const double a0 = std::atan2(from.y, from.x);
        const int steps = static_cast<int>(std::ceil(std::fabs(sweep) / (2.0 * std::numbers::pi / 180.0)));
        for (int i = 1; i <= steps; ++i) {
            const double a = a0 + sweep * i / steps;
            line_to(centre + Point{radius * std::cos(a), radius * std::sin(a)});
        }
    }
    // Straight on to `p`, the corner at the current end rounded off by an arc
    // of `radius` (smaller when the legs are too short for it). The last
    // `radius` metres or so of the leg flown so far are replaced by the arc,
    // so no event may lie there.
    void turn_to(Point p, double radius) {
        const std::size_t n = vertices_.size();
        const Point v = vertices_.back();
        if (n < 2 || norm(p - v) < 1.0) {
            line_to(p);
            return;
        }
        const Point in = (v - vertices_[n - 2]) * (1.0 / norm(v - vertices_[n - 2]));
        const Point out = (p - v) * (1.0 / norm(p - v));
        const double cross = in.x * out.y - in.y * out.x;
        const double angle = std::atan2(std::fabs(cross), in.x * out.x + in.y * out.y);
        if (angle < 1e-3) {
            line_to(p);
            return;
        }
        const double room = std::min(norm(v - vertices_[n - 2]), norm(p - v)) * 0.45;
        double cut = radius * std::tan(angle / 2);
        if (cut > room) {
            cut = room;
            radius = cut / std::tan(angle / 2);
        }
        vertices_.back() = v - in * cut;
        lengths_.back() -= cut;
        const Point left{-in.y, in.x};
        const double side = cross > 0 ? 1.0 : -1.0;  // anticlockwise turn to the left
        arc(vertices_.back() + left * (side * radius), side * angle);
        line_to(p);
    }
    double length() const { return lengths_.back(); }
    Point at(double s) const {
        if (s <= 0) return vertices_.front();
        if (s >= length()) return vertices_.back();
        const auto it = std::upper_bound(lengths_.begin(), lengths_.end(), s);
        const std::size_t i = static_cast<std::size_t>(it - lengths_.begin());  // lengths_[i-1] <= s < lengths_[i]
        const double span = lengths_[i] - lengths_[i - 1];
        const double f = span > 0 ? (s - lengths_[i - 1]) / span : 0.0;
        return vertices_[i - 1] + (vertices_[i] - vertices_[i - 1]) * f;
    }

private:
    std::vector<Point> vertices_;
    std::vector<double> lengths_;
};

struct GpsRow {
    QDateTime tm;
    double lat = 0, lon = 0;
    QString computer;
};

struct EffortRow {
    QDateTime tm;
    QString status;
    std::optional<QString> subjective;
    QString computer;
};

struct SightingRow {
    QDateTime tm;
    double lat = 0, lon = 0;
    std::optional<QString> LT;
    std::optional<double> dec_angle;
    QString side;
    QString species;
    QString transect_no;
    QString computer;
};

struct Recording {
    QString file_name;
    double frequency = 440;  // Hz of the tone
};

struct Survey {
    std::vector<GpsRow> gps;
    std::vector<EffortRow> effort;
    std::vector<SightingRow> sightings;
    std::vector<Recording> recordings;
};

// One survey day of the logging computer: the approach, the transects in
// order (alternate ends are set by the caller) and the way out.
struct DayPlan {
    QDate date;
    QTime start;      // first GPS fix
    LatLon origin;    // of the flat-earth projection
    LatLon approach;  // position of the first fix
    std::vector<std::pair<LatLon, LatLon>> transects;
    LatLon departure;  // position of the last fix
    int first_transect_no = 1;
};

inline bool is_porpoise(const QString& species) {
    return species == QLatin1String("P") || species == QLatin1String("ppho") || species == QLatin1String("PPHO") ||
           species == QLatin1String("hp");
}

// Audio file name of the ten-second slot holding `tm`.
inline QString recording_name(const QString& computer, const QDateTime& tm) {
    const QTime t = tm.time();
    return computer + QStringLiteral("%1%2%3%4a.wav")
                          .arg(tm.date().day(), 2, 10, QLatin1Char('0'))
                          .arg(t.hour(), 2, 10, QLatin1Char('0'))
                          .arg(t.minute(), 2, 10, QLatin1Char('0'))
                          .arg(t.second() / 10);
}

class DayFlight {
public:
    DayFlight(const DayPlan& plan, Random& random)
        : plan_(plan), random_(random), projection_(plan.origin), path_(projection_.to_point(plan.approach)) {}

    void fly(Survey& survey) {
        for (std::size_t i = 0; i < plan_.transects.size(); ++i)
            fly_transect(plan_.transects[i], plan_.first_transect_no + static_cast<int>(i));
        path_.line_to(last_end_ + last_dir_ * RUN_OUT);
        path_.turn_to(projection_.to_point(plan_.departure), TURN_RADIUS);
        write_records(survey);
    }

private:
    struct Event {
        double s;  // path length at the event
        QString status;
        std::optional<QString> subjective;
    };
    struct Seen {
        double s;
        std::optional<QString> LT;
        std::optional<double> dec_angle;
        QString side;
        QString species;
        int transect_no;
    };
    struct Leading {
        double along;  // metres from the transect start
        QString species;
        QString side;
    };

    QString condition_code() {
        return random_.pick<QString>({{QStringLiteral("gg"), 30},
                                      {QStringLiteral("g"), 10},
                                      {QStringLiteral("gm"), 20},
                                      {QStringLiteral("mg"), 15},
                                      {QStringLiteral("mm"), 12},
                                      {QStringLiteral("mp"), 8},
                                      {QStringLiteral("pp"), 5}});
    }
    QString species() {
        if (random_.chance(0.8))
            return random_.pick<QString>({{QStringLiteral("hp"), 50},
                                          {QStringLiteral("P"), 20},
                                          {QStringLiteral("ppho"), 15},
                                          {QStringLiteral("PPHO"), 15}});
        return random_.pick<QString>(
            {{QStringLiteral("seal"), 50}, {QStringLiteral("pvit"), 30}, {QStringLiteral("lalb"), 20}});
    }
    // The observers now and then give no angle; for a porpoise logged as
    // "hp" that happens at most once a day, so the day's first plot notes it
    // once.
    std::optional<double> dec_angle(const QString& species) {
        const bool hp = species == QLatin1String("hp");
        if (random_.chance(0.1) && !(hp && hp_angle_missed_)) {
            hp_angle_missed_ = hp_angle_missed_ || hp;
            return std::nullopt;
        }
        return static_cast<double>(random_.integer(15, 85));
    }
    QString side() { return random_.chance(0.5) ? QStringLiteral("L") : QStringLiteral("R"); }

    void effort(const QString& status, std::optional<QString> code) {
        events_.push_back({path_.length(), status, std::move(code)});
    }
    void sighting(std::optional<QString> LT, QString species, QString side, int transect_no) {
        seen_.push_back(
            {path_.length(), std::move(LT), dec_angle(species), std::move(side), std::move(species), transect_no});
    }

    void fly_transect(const std::pair<LatLon, LatLon>& transect, int transect_no) {
        const Point a = projection_.to_point(transect.first);
        const Point b = projection_.to_point(transect.second);
        const double length = norm(b - a);
        const Point u = (b - a) * (1.0 / length);
        const auto along = [&](double d) { return a + u * d; };

        // Off effort: run out 2 km past the last transect, turn and line up
        // 2 km before the start of this one.
        if (i_ > 0) path_.line_to(last_end_ + last_dir_ * RUN_OUT);
        if (i_ == 0)
            path_.line_to(a - u * RUN_OUT);
        else
            path_.turn_to(a - u * RUN_OUT, TURN_RADIUS);
        path_.turn_to(a, TURN_RADIUS);
        ++i_;
        last_end_ = b;
        last_dir_ = u;
        QString code = condition_code();
        effort(QStringLiteral("B"), code);

        double cursor = 0;
        for (;;) {
            const double gap = std::max(600.0, random_.exponential(5000.0));
            const double next = cursor + gap;
            if (next > length - 800) break;
            if (gap > 2500 && random_.chance(0.35)) {  // the sea state changes
                path_.line_to(along(cursor + gap / 2));
                if (random_.chance(0.2)) {
                    effort(QStringLiteral("A"), std::nullopt);
                } else {
                    QString changed = condition_code();
                    while (changed == code) changed = condition_code();
                    code = changed;
                    effort(QStringLiteral("A"), code);
                }
            }
            path_.line_to(along(next));
            const QString sp = species();
            const QString sd = side();
            cursor = next;
            const double end_of_leading = next + random_.uniform(700, 2000);
            // The trailing pass starts 3 km before the C point, on this transect.
            const bool room = end_of_leading + 1500 < length && end_of_leading - 3000 > 200;
            if (is_porpoise(sp) && room && circles_ < MAX_CIRCLES && (circles_ == 0 || random_.chance(0.25))) {
                sighting(QStringLiteral("L"), sp, sd, transect_no);
                cursor = circle_back(along, u, next, end_of_leading, sp, sd, transect_no);
            } else {
                sighting(random_.chance(0.1) ? std::nullopt : std::optional<QString>(QStringLiteral("S")), sp, sd,
                         transect_no);
            }
        }
        path_.line_to(b);
        effort(QStringLiteral("E"), random_.chance(0.5) ? std::nullopt : std::optional<QString>(code));
    }

    // Leading pass from the sighting at `first` to `c_point`, the loop, and
    // the trailing pass back up to `c_point`; returns `c_point`.
    template <class Along>
    double circle_back(const Along& along, Point u, double first, double c_point, const QString& sp, const QString& sd,
                       int transect_no) {
        constexpr double REFLY = 3000.0;
        ++circles_;
        std::vector<Leading> leading{{first, sp, sd}};
        if (random_.chance(0.5)) {
            const double d = random_.uniform(first + 150, c_point - 150);
            path_.line_to(along(d));
            const QString sp2 = random_.chance(0.85) ? QStringLiteral("hp") : QStringLiteral("seal");
            const QString sd2 = side();
            sighting(QStringLiteral("L"), sp2, sd2, transect_no);
            leading.push_back({d, sp2, sd2});
        }
        path_.line_to(along(c_point));
        effort(QStringLiteral("C"), random_.chance(0.7) ? std::nullopt : std::optional<QString>(condition_code()));

        // Racetrack: half turn, 3 km back beside the transect, half turn onto it.
        const bool left = random_.chance(0.5);
        const Point p = left ? Point{-u.y, u.x} : Point{u.y, -u.x};
        const double sweep = left ? std::numbers::pi : -std::numbers::pi;
        const double radius = random_.uniform(1000, 1350);
        const Point q = along(c_point);
        path_.arc(q + p * radius, sweep);
        path_.line_to(q + p * (2 * radius) - u * REFLY);
        path_.arc(q + p * radius - u * REFLY, sweep);
        effort(QStringLiteral("R"), random_.chance(0.6) ? std::nullopt : std::optional<QString>(condition_code()));

        // Trailing pass: some animals are seen again near where they were.
        const double lo = c_point - REFLY + 100, hi = c_point - 100;
        std::vector<Leading> trailing;
        for (const Leading& l : leading)
            if (random_.chance(0.6))
                trailing.push_back({std::clamp(l.along + random_.uniform(-120, 120), lo, hi), l.species, l.side});
        if (random_.chance(0.25)) trailing.push_back({random_.uniform(lo, hi), QStringLiteral("hp"), side()});
        std::sort(trailing.begin(), trailing.end(),
                  [](const Leading& x, const Leading& y) { return x.along < y.along; });
        double last = lo - 100;
        for (const Leading& t : trailing) {
            const double d = std::max(t.along, last + 2 * SPEED);  // a distinct second each
            if (d > hi) break;
            path_.line_to(along(d));
            sighting(QStringLiteral("T"), t.species, t.side, transect_no);
            last = d;
        }
        return c_point;
    }

    // Samples the path once a second and turns the events into records.
    void write_records(Survey& survey) {
        const QDateTime start(plan_.date, plan_.start, Qt::UTC);
        const auto fixes = static_cast<qint64>(std::floor(path_.length() / SPEED));
        const auto second_of = [](double s) { return static_cast<qint64>(std::llround(s / SPEED)); };
        std::vector<LatLon> positions;
        positions.reserve(static_cast<std::size_t>(fixes + 1));
        for (qint64 k = 0; k <= fixes; ++k) {
            // Receiver noise of a couple of metres.
            const Point jitter{random_.uniform(-2, 2), random_.uniform(-2, 2)};
            positions.push_back(projection_.to_lat_lon(path_.at(static_cast<double>(k) * SPEED) + jitter));
            survey.gps.push_back({start.addSecs(k), positions.back().lat, positions.back().lon,
                                  k % 50 == 17 ? QStringLiteral(" PC1 ") : COMPUTER});
        }
        std::set<QString> names;
        for (std::size_t i = 0; i < events_.size(); ++i) {
            const Event& e = events_[i];
            const QDateTime tm = start.addSecs(std::min(second_of(e.s), fixes));
            survey.effort.push_back({tm, e.status, e.subjective, i % 4 == 3 ? QStringLiteral("PC1 ") : COMPUTER});
            if (e.status == QLatin1String("C") && names.insert(recording_name(COMPUTER, tm)).second)
                survey.recordings.push_back({recording_name(COMPUTER, tm), 440.0});
        }
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            const Seen& s = seen_[i];
            const qint64 k = std::min(second_of(s.s), fixes);
            const QDateTime tm = start.addSecs(k);
            const LatLon at = positions[static_cast<std::size_t>(k)];
            survey.sightings.push_back({tm, at.lat, at.lon, s.LT, s.dec_angle, s.side, s.species,
                                        QString::number(s.transect_no),
                                        i % 5 == 2 ? QStringLiteral(" PC1") : COMPUTER});
            if (names.insert(recording_name(COMPUTER, tm)).second)
                survey.recordings.push_back({recording_name(COMPUTER, tm), is_porpoise(s.species) ? 880.0 : 660.0});
        }
    }

    const DayPlan& plan_;
    Random& random_;
    Projection projection_;
    Path path_;
    std::vector<Event> events_;
    std::vector<Seen> seen_;
    int circles_ = 0;
    bool hp_angle_missed_ = false;
    int i_ = 0;  // transects flown so far
    Point last_end_, last_dir_;
    static constexpr int MAX_CIRCLES = 5;  // a day's circle-backs
    static constexpr double RUN_OUT = 2000.0;
    static constexpr double TURN_RADIUS = 1000.0;
};

// Transects flown back and forth: transect k runs from `from(k)` to `to(k)`
// when k is even and the other way round when it is odd.
template <class From, class To>
std::vector<std::pair<LatLon, LatLon>> lawnmower(int count, const From& from, const To& to) {
    std::vector<std::pair<LatLon, LatLon>> t;
    for (int k = 0; k < count; ++k) {
        if (k % 2 == 0)
            t.emplace_back(from(k), to(k));
        else
            t.emplace_back(to(k), from(k));
    }
    return t;
}

// The few records of the second logging computer: a short leg off Helgoland
// on the first day, overlapping PC1's flight in time, and one on a day that
// PC1 did not fly.
inline void other_computer(Survey& survey, const QDateTime& first_day_start) {
    const auto leg = [&](const QDateTime& start, LatLon from, int seconds, bool with_sighting) {
        for (int k = 0; k <= seconds; ++k)
            survey.gps.push_back({start.addSecs(k), from.lat + k * SPEED / METRES_PER_DEGREE, from.lon,
                                  k % 3 == 0 ? QStringLiteral("PC2 ") : OTHER_COMPUTER});
        survey.effort.push_back({start.addSecs(5), QStringLiteral("B"), QStringLiteral("mm"), OTHER_COMPUTER});
        survey.effort.push_back({start.addSecs(seconds - 5), QStringLiteral("E"), std::nullopt, OTHER_COMPUTER});
        if (with_sighting) {
            const QDateTime tm = start.addSecs(seconds / 2);
            survey.sightings.push_back({tm, from.lat + (seconds / 2) * SPEED / METRES_PER_DEGREE, from.lon,
                                        QStringLiteral("S"), 40.0, QStringLiteral("L"), QStringLiteral("hp"),
                                        QStringLiteral("99"), OTHER_COMPUTER});
            survey.recordings.push_back({recording_name(OTHER_COMPUTER, tm), 880.0});
        }
    };
    leg(first_day_start.addSecs(20 * 60), {54.10, 7.80}, 180, true);
    leg(QDateTime(QDate(2005, 6, 9), QTime(9, 30, 0), Qt::UTC), {54.20, 7.60}, 90, false);
}

inline Survey make_survey(unsigned seed) {
    Random random(seed);
    Survey survey;

    DayPlan north_sea;  // west of Sylt and Amrum, east-west transects 7.8 km apart
    north_sea.date = QDate(2005, 6, 5);
    north_sea.start = QTime(7, 40, 0).addSecs(60 * random.integer(0, 50));
    north_sea.origin = {54.80, 7.75};
    north_sea.approach = {54.52, 7.65};
    north_sea.transects = lawnmower(
        6,
        [](int k) {
            return LatLon{54.62 + 0.07 * k, 7.45};
        },
        [](int k) {
            return LatLon{54.62 + 0.07 * k, 8.20};
        });
    north_sea.departure = {54.90, 7.55};
    north_sea.first_transect_no = 1;

    DayPlan baltic;  // Kiel Bay, north-south transects 5.2 km apart, from Kiel-Holtenau
    baltic.date = QDate(2005, 6, 12);
    baltic.start = QTime(6, 50, 0).addSecs(60 * random.integer(0, 50));
    baltic.origin = {54.58, 10.58};
    baltic.approach = {54.38, 10.15};
    baltic.transects = lawnmower(
        8,
        [](int k) {
            return LatLon{54.44, 10.30 + 0.08 * k};
        },
        [](int k) {
            return LatLon{54.65, 10.30 + 0.08 * k};
        });
    baltic.departure = {54.40, 10.55};
    baltic.first_transect_no = 7;

    DayFlight(north_sea, random).fly(survey);
    DayFlight(baltic, random).fly(survey);
    other_computer(survey, QDateTime(north_sea.date, north_sea.start, Qt::UTC));
    return survey;
}

// Coastlines around both survey areas, lines of (lat, lon) points.
inline const std::vector<std::vector<LatLon>>& coastlines() {
    static const std::vector<std::vector<LatLon>> lines{
        // North Sea: Jutland and Schleswig-Holstein west coast
        {{55.30, 8.60},
         {55.10, 8.68},
         {54.92, 8.65},
         {54.85, 8.72},
         {54.75, 8.82},
         {54.62, 8.85},
         {54.52, 8.88},
         {54.47, 8.98},
         {54.40, 8.90},
         {54.32, 8.70},
         {54.25, 8.83},
         {54.12, 8.85},
         {53.90, 8.95}},
        // Rømø
        {{55.17, 8.49}, {55.10, 8.50}, {55.08, 8.55}, {55.12, 8.58}, {55.19, 8.55}, {55.17, 8.49}},
        // Sylt
        {{55.058, 8.413},
         {55.000, 8.370},
         {54.950, 8.335},
         {54.900, 8.310},
         {54.850, 8.285},
         {54.800, 8.275},
         {54.760, 8.285},
         {54.745, 8.300},
         {54.780, 8.305},
         {54.850, 8.300},
         {54.870, 8.350},
         {54.880, 8.470},
         {54.900, 8.450},
         {54.910, 8.370},
         {54.960, 8.350},
         {55.020, 8.420},
         {55.058, 8.413}},
        // Amrum
        {{54.690, 8.335},
         {54.650, 8.340},
         {54.620, 8.350},
         {54.625, 8.385},
         {54.660, 8.400},
         {54.700, 8.380},
         {54.690, 8.335}},
        // Föhr
        {{54.720, 8.400},
         {54.690, 8.420},
         {54.680, 8.500},
         {54.700, 8.580},
         {54.740, 8.590},
         {54.760, 8.500},
         {54.745, 8.420},
         {54.720, 8.400}},
        // Pellworm
        {{54.54, 8.60}, {54.50, 8.62}, {54.52, 8.70}, {54.55, 8.67}, {54.54, 8.60}},
        // Helgoland
        {{54.190, 7.870}, {54.185, 7.895}, {54.175, 7.890}, {54.178, 7.870}, {54.190, 7.870}},
        // Baltic: Schleswig-Holstein east coast from Flensburg Fjord to Lübeck Bay
        {{54.83, 9.60},
         {54.80, 9.95},
         {54.70, 10.03},
         {54.62, 9.95},
         {54.55, 10.00},
         {54.48, 10.12},
         {54.42, 10.20},
         {54.38, 10.17},
         {54.42, 10.25},
         {54.43, 10.40},
         {54.35, 10.55},
         {54.32, 10.70},
         {54.34, 10.90},
         {54.37, 11.00},
         {54.30, 11.10},
         {54.10, 10.85},
         {53.95, 10.90}},
        // Fehmarn
        {{54.52, 11.05},
         {54.47, 11.00},
         {54.43, 11.05},
         {54.41, 11.18},
         {54.43, 11.30},
         {54.48, 11.32},
         {54.53, 11.22},
         {54.53, 11.10},
         {54.52, 11.05}},
        // Als
        {{55.05, 9.75}, {54.90, 9.80}, {54.90, 9.95}, {55.00, 10.05}, {55.10, 9.90}, {55.05, 9.75}},
        // Ærø
        {{54.95, 10.20},
         {54.88, 10.30},
         {54.84, 10.45},
         {54.86, 10.50},
         {54.92, 10.40},
         {54.98, 10.25},
         {54.95, 10.20}},
        // Langeland
        {{55.15, 10.80},
         {55.00, 10.70},
         {54.85, 10.68},
         {54.73, 10.72},
         {54.76, 10.78},
         {54.90, 10.80},
         {55.05, 10.90},
         {55.15, 10.80}},
        // Lolland, west coast
        {{54.90, 11.05}, {54.75, 11.00}, {54.65, 11.30}, {54.60, 11.50}},
    };
    return lines;
}

// The coastlines with a point at least every 0.01 degree: the plot leaves
// out a map segment with an end outside the drawing, so short segments keep
// the coast in view up to the plot's edges.
inline QByteArray map_text() {
    constexpr double STEP = 0.01;
    const auto record = [](double lat, double lon) {
        return QByteArray::number(lat, 'f', 4) + ',' + QByteArray::number(lon, 'f', 4) + '\n';
    };
    QByteArray text;
    for (const auto& line : coastlines()) {
        text += "*,0\n";
        text += record(line.front().lat, line.front().lon);
        for (std::size_t i = 1; i < line.size(); ++i) {
            const LatLon a = line[i - 1], b = line[i];
            const int steps = std::max(
                1, static_cast<int>(std::ceil(std::max(std::fabs(b.lat - a.lat), std::fabs(b.lon - a.lon)) / STEP)));
            for (int k = 1; k <= steps; ++k)
                text += record(a.lat + (b.lat - a.lat) * k / steps, a.lon + (b.lon - a.lon) * k / steps);
        }
    }
    text += "X,0\n";
    return text;
}

inline void put_u16(QByteArray& b, quint16 v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
inline void put_u32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A RIFF/WAVE file of 16-bit mono PCM samples.
inline QByteArray wave_file(const std::vector<qint16>& samples, int rate) {
    const auto data_bytes = static_cast<quint32>(samples.size() * 2);
    QByteArray b;
    b.reserve(static_cast<qsizetype>(44 + data_bytes));
    b += "RIFF";
    put_u32(b, 36 + data_bytes);
    b += "WAVE";
    b += "fmt ";
    put_u32(b, 16);
    put_u16(b, 1);  // PCM
    put_u16(b, 1);  // mono
    put_u32(b, static_cast<quint32>(rate));
    put_u32(b, static_cast<quint32>(rate * 2));  // bytes per second
    put_u16(b, 2);                               // bytes per sample frame
    put_u16(b, 16);                              // bits per sample
    b += "data";
    put_u32(b, data_bytes);
    for (qint16 s : samples) put_u16(b, static_cast<quint16>(s));
    return b;
}

// A voice-band tone over engine noise, faded in and out.
inline std::vector<qint16> recording_samples(double frequency, Random& random) {
    const int n = static_cast<int>(RECORDING_SECONDS * SAMPLE_RATE);
    const int fade = SAMPLE_RATE / 20;
    std::vector<qint16> samples(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        const double tone = 0.5 * envelope * std::sin(2 * std::numbers::pi * frequency * t);
        const double noise = 0.08 * random.uniform(-1, 1);
        samples[static_cast<std::size_t>(i)] =
            static_cast<qint16>(std::lround(32767 * std::clamp(tone + noise, -1.0, 1.0)));
    }
    return samples;
}

inline bool write_file(const QString& path, const QByteArray& bytes, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

inline QVariant text_or_null(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString));
}

// Inserts every row in one transaction with bound values.
inline bool insert_rows(const QString& path, const Survey& survey, QString* error) {
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("review-example-%1").arg(++counter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        const auto fail = [&](const QString& what, const QSqlError& e) {
            if (error) *error = QStringLiteral("%1 in %2: %3").arg(what, path, e.text());
        };
        if (!db.open()) {
            fail(QStringLiteral("cannot open"), db.lastError());
        } else if (!db.transaction()) {
            fail(QStringLiteral("cannot start a transaction"), db.lastError());
        } else {
            ok = true;
            QSqlQuery gps(db), effort(db), sighting(db);
            ok = gps.prepare(QStringLiteral("INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, ?, ?, ?)")) &&
                 effort.prepare(
                     QStringLiteral("INSERT INTO effort (tm, status, subjective, computer) VALUES (?, ?, ?, ?)")) &&
                 sighting.prepare(QStringLiteral(
                     "INSERT INTO sighting (tm, lat, lon, LT, dec_angle, side, species, transect_no, computer) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            if (!ok) fail(QStringLiteral("cannot prepare the inserts"), db.lastError());
            for (std::size_t i = 0; ok && i < survey.gps.size(); ++i) {
                const GpsRow& r = survey.gps[i];
                gps.bindValue(0, SurveyDb::time_text(r.tm));
                gps.bindValue(1, r.lat);
                gps.bindValue(2, r.lon);
                gps.bindValue(3, r.computer);
                if (!(ok = gps.exec())) fail(QStringLiteral("cannot insert a GPS fix"), gps.lastError());
            }
            for (std::size_t i = 0; ok && i < survey.effort.size(); ++i) {
                const EffortRow& r = survey.effort[i];
                effort.bindValue(0, SurveyDb::time_text(r.tm));
                effort.bindValue(1, r.status);
                effort.bindValue(2, text_or_null(r.subjective));
                effort.bindValue(3, r.computer);
                if (!(ok = effort.exec())) fail(QStringLiteral("cannot insert an effort record"), effort.lastError());
            }
            for (std::size_t i = 0; ok && i < survey.sightings.size(); ++i) {
                const SightingRow& r = survey.sightings[i];
                sighting.bindValue(0, SurveyDb::time_text(r.tm));
                sighting.bindValue(1, r.lat);
                sighting.bindValue(2, r.lon);
                sighting.bindValue(3, text_or_null(r.LT));
                sighting.bindValue(4, r.dec_angle ? QVariant(*r.dec_angle) : QVariant(QMetaType(QMetaType::Double)));
                sighting.bindValue(5, r.side);
                sighting.bindValue(6, r.species);
                sighting.bindValue(7, r.transect_no);
                sighting.bindValue(8, r.computer);
                if (!(ok = sighting.exec())) fail(QStringLiteral("cannot insert a sighting"), sighting.lastError());
            }
            if (ok && !(ok = db.commit())) fail(QStringLiteral("cannot commit"), db.lastError());
            if (!ok) db.rollback();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace example

// Writes the example data folder into `dir` (created when missing): the
// survey database, map/coast.txt, the recordings in audio/ and review.ini.
// A survey database already in `dir` is an error and is left alone.
inline bool write_review_example(const QString& dir, unsigned seed, QString* error) {
    using namespace example;
    QDir out(dir);
    if (!out.mkpath(QStringLiteral(".")) || !out.mkpath(QStringLiteral("map")) ||
        !out.mkpath(QStringLiteral("audio"))) {
        if (error) *error = QStringLiteral("cannot create the folders of %1").arg(dir);
        return false;
    }
    const Survey survey = make_survey(seed);

    const QString db_path = out.filePath(DATABASE_FILE);
    if (!SurveyDb::create_schema(db_path, error)) return false;
    if (!insert_rows(db_path, survey, error)) return false;

    if (!write_file(out.filePath(QStringLiteral("map/") + MAP_FILE), map_text(), error)) return false;

    Random noise(seed ^ 0x5eedu);
    for (const Recording& r : survey.recordings)
        if (!write_file(out.filePath(QStringLiteral("audio/") + r.file_name),
                        wave_file(recording_samples(r.frequency, noise), SAMPLE_RATE), error))
            return false;

    const QString folder = QDir(out.absolutePath()).absolutePath() + QLatin1Char('/');
    const QByteArray ini = (folder + QLatin1Char('\n') + DATABASE_FILE + QLatin1Char('\n') + MAP_FILE +
                            QLatin1Char('\n') + COMPUTER + QLatin1Char('\n'))
                               .toUtf8();
    return write_file(out.filePath(QStringLiteral("review.ini")), ini, error);
}

}  // namespace lumbrith::review
