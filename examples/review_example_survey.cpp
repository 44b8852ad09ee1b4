// The survey flown on the example's two days: the aircraft's path, its GPS
// fixes, the effort records, the sightings and the recordings' slots.
#include "examples/review_example_parts.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <set>
#include <utility>

namespace lumbrith::review::example {
namespace {

constexpr double METRES_PER_DEGREE = 111195.0;     // one degree of latitude
constexpr double SPEED = 100.0 * 1852.0 / 3600.0;  // 100 knots in m/s

// A point in metres east (x) and north (y) of a day's origin.
struct Point {
    double x = 0, y = 0;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double norm(Point a) { return std::hypot(a.x, a.y); }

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

bool is_porpoise(const QString& species) {
    return species == QLatin1String("P") || species == QLatin1String("ppho") || species == QLatin1String("PPHO") ||
           species == QLatin1String("hp");
}

// Audio file name of the ten-second slot holding `tm`.
QString recording_name(const QString& computer, const QDateTime& tm) {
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

// `count` transects flown back and forth: transect k runs from `from` to `to`,
// both moved on by k times `step`, when k is even and the other way round when
// it is odd.
std::vector<std::pair<LatLon, LatLon>> lawnmower(int count, LatLon from, LatLon to, LatLon step) {
    std::vector<std::pair<LatLon, LatLon>> t;
    for (int k = 0; k < count; ++k) {
        const LatLon a{from.lat + step.lat * k, from.lon + step.lon * k};
        const LatLon b{to.lat + step.lat * k, to.lon + step.lon * k};
        if (k % 2 == 0)
            t.emplace_back(a, b);
        else
            t.emplace_back(b, a);
    }
    return t;
}

// The plan of a day of PC1 on `date`, its first fix up to 50 minutes after
// `earliest`, the transects numbered from `first_transect_no`.
DayPlan day_plan(QDate date, QTime earliest, Random& random, LatLon origin, LatLon approach,
                 std::vector<std::pair<LatLon, LatLon>> transects, LatLon departure, int first_transect_no) {
    const QTime start = earliest.addSecs(60 * random.integer(0, 50));
    return {date, start, origin, approach, std::move(transects), departure, first_transect_no};
}

// The few records of the second logging computer: a short leg off Helgoland
// on the first day, overlapping PC1's flight in time, and one on a day that
// PC1 did not fly.
void other_computer(Survey& survey, const QDateTime& first_day_start) {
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

}  // namespace

Survey make_survey(unsigned seed) {
    Random random(seed);
    Survey survey;
    // West of Sylt and Amrum, east-west transects 7.8 km apart.
    const DayPlan north_sea = day_plan(QDate(2005, 6, 5), QTime(7, 40, 0), random, {54.80, 7.75}, {54.52, 7.65},
                                       lawnmower(6, {54.62, 7.45}, {54.62, 8.20}, {0.07, 0}), {54.90, 7.55}, 1);
    // Kiel Bay, north-south transects 5.2 km apart, from Kiel-Holtenau.
    const DayPlan baltic = day_plan(QDate(2005, 6, 12), QTime(6, 50, 0), random, {54.58, 10.58}, {54.38, 10.15},
                                    lawnmower(8, {54.44, 10.30}, {54.65, 10.30}, {0, 0.08}), {54.40, 10.55}, 7);
    DayFlight(north_sea, random).fly(survey);
    DayFlight(baltic, random).fly(survey);
    other_computer(survey, QDateTime(north_sea.date, north_sea.start, Qt::UTC));
    return survey;
}

}  // namespace lumbrith::review::example
