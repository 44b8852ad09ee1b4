// Writes the bundled example survey: one survey day flown with circle-backs,
// as the leg file porpoise.leg, the sighting file porpoise.sig and the
// covariates file hazard.txt.
//   make_example_survey DIR [SEED]
//
// The day alternates effort legs flown once (single legs) with series of
// circle-back legs. On a circle-back leg the aircraft flies a straight of about
// 3 km (the leading pass), circles back over 9 to 12 km and flies the same
// straight again (the trailing pass). Animals are placed at random around each
// leg and seen with the two-sided hazard-rate detection function (scale 0.23 km,
// shape 6.3, scale times 0.8 in moderate conditions, heights set so that the
// effective strip widths are 0.2 and 0.1 km); between the passes they move by a
// circular normal displacement of sd 0.2 km, shifted back by 0.05 km along the
// track, plus directed swimming at 0.4 m/s, and the trailing pass sees them
// with 1.1 times the detection probability. A circle-back leg is kept only when
// its leading pass saw at least one animal, as a real circle-back starts at a
// sighting. A side coded 3 (not surveyed) yields no sightings.
//
// Times. A leading sighting gives its clock time as first time and the time the
// trailing 'plane passed the same place as second time; a trailing sighting
// gives its own clock time first and the time the leading 'plane passed that
// place second. Positions along a leg are therefore always measured on the
// leading pass's clock.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "examples/example_random.h"

namespace {

// Model values (the analysis panel's defaults) and densities per km².
constexpr double ESW = 0.2, ESWMOD = 0.1, HAZA = 0.23, HAZB = 6.3, HAZA_REDU = 0.8;
constexpr double DSD = 0.2, SWIM = 0.4, DELAY = 0.05, ALERT = 1.1;
constexpr double DENSITY_CIRCLES = 3.0, DENSITY_SINGLE = 1.5;
constexpr double HALF_STRIP = 1.0;  // animals are placed up to 1 km either side of the track

constexpr int CIRCLE_LEGS = 56;
constexpr int SINGLE_LEGS = 10;
constexpr int BIN_WIDTH = 20;  // m, offset histogram

using lumbrith::examples::Random;

// ---------------------------------------------------------------------------
// Detection

struct Side {
    double scale, height;
};

double hazard_half(double y, const Side& s) {
    return s.height * (1 - std::exp(-std::pow(s.scale / std::fabs(y), HAZB)));
}

// Two-sided detection probability at signed perpendicular distance y (km):
// within 1 km of the track the left and right halves are blended by the normal
// distribution function of y / 0.1 km.
double detection(double y, const Side& left, const Side& right) {
    if (std::fabs(y) < 1e-50) return (left.height + right.height) / 2;
    if (y < -1) return hazard_half(y, left);
    if (y > 1) return hazard_half(y, right);
    const double w = 0.5 * std::erfc(-y / 0.1 / std::sqrt(2.0));
    return (1 - w) * hazard_half(y, left) + w * hazard_half(y, right);
}

// Strip integral over [-0.5, 0.5] km of the unit-height function of one scale.
double strip(double scale) {
    const Side unit{scale, 1};
    double s = 0.01 * detection(-0.5, unit, unit);
    for (int i = -49; i <= 50; ++i) s += 0.01 * detection(i * 0.01, unit, unit);
    return s;
}

const double HEIGHT_GOOD = ESW / strip(HAZA);
const double HEIGHT_MODERATE = ESWMOD / strip(HAZA_REDU * HAZA);

Side side_of(int digit) {
    if (digit == 1) return {HAZA, HEIGHT_GOOD};
    if (digit == 2) return {HAZA_REDU * HAZA, HEIGHT_MODERATE};
    return {HAZA_REDU * HAZA, 0};
}

// Whether a sighting at y metres lies on a surveyed side of a leg with this
// code. On the track line a leading or trailing sighting counts for neither
// side, a single sighting for the right.
bool on_surveyed_side(int code, long y_m, bool single) {
    if (code / 10 == 3 && y_m < 0) return false;
    if (code % 10 == 3 && (single ? y_m >= 0 : y_m > 0)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Output

std::string clock(long seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld %ld %ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

std::string decimal(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

struct Covariates {
    std::string sea_state, glare, team, cloud;  // fields 40..43
};

// A leg line of 43 fields; fields 33..39 are not read and carry zeros.
std::string leg_line(int leg, long start, long end, int code, const std::string& speed, const std::string& distance,
                     const std::array<int, 20>& histogram, int type, const Covariates& c) {
    std::string line = std::to_string(leg) + " " + clock(start) + " " + clock(end) + " " + std::to_string(code) + " " +
                       speed + " " + distance;
    for (int count : histogram) line += " " + std::to_string(count);
    line += " " + std::to_string(BIN_WIDTH) + " " + std::to_string(type) + " 0 0 0 0 0 0 0 " + c.sea_state + " " +
            c.glare + " " + c.team + " " + c.cloud;
    return line;
}

struct Sighting {
    long order;  // clock time, for sorting
    std::string line;
};

std::string sighting_line(int leg, const char* type, long first, long y_m, long offset_m, long second,
                          long other_offset_m, int direction) {
    return std::to_string(leg) + " " + type + " " + clock(first) + " " + std::to_string(y_m) + " " +
           std::to_string(offset_m) + " " + clock(second) + " " + std::to_string(other_offset_m) + " " +
           std::to_string(direction);
}

// ---------------------------------------------------------------------------
// The survey day

class Day {
public:
    explicit Day(std::uint64_t seed) : rng_(seed) {}

    void fly() {
        long t = 7 * 3600 + 30 * 60;  // 07:30:00
        int circles_left = CIRCLE_LEGS;
        for (int block = 0; block < SINGLE_LEGS; ++block) {
            if (block == SINGLE_LEGS / 2) t += 45 * 60;  // refuelling stop at midday
            new_speed_ = true;
            t = single_leg(t);
            t += rng_.integer(60, 150);
            const int circles = circles_left / (SINGLE_LEGS - block);
            for (int k = 0; k < circles; ++k) t = circle_back_leg(t);
            circles_left -= circles;
        }
    }

    bool write(const std::string& dir) const {
        std::ofstream leg(dir + "/porpoise.leg", std::ios::binary), sig(dir + "/porpoise.sig", std::ios::binary),
            cov(dir + "/hazard.txt", std::ios::binary);
        for (const auto& l : legs_) leg << l << "\n";
        for (const auto& s : sightings_) sig << s << "\n";
        leg << "\n";
        sig << "\n";
        cov << "0.25 0.1 1 0 0 [coefficients]\n"
               "beaufort0 0\n"
               "beaufort1 0.15\n"
               "beaufort2 0.35\n"
               "beaufort3 0.6\n"
               "glare_none 0\n"
               "glare_slight 0.2\n"
               "glare_strong 0.5\n"
               "\n";
        return leg.good() && sig.good() && cov.good();
    }

    void report(std::ostream& out) const {
        out << legs_.size() << " legs (" << circle_number_ << " circle-back, " << single_number_ << " single), "
            << sightings_.size() << " sightings (" << counts_[0] << " L, " << counts_[1] << " T, " << counts_[2]
            << " S)\n";
    }

private:
    // The aircraft's speed changes now and then; a leg flown at the speed of
    // the line before writes ".".
    std::string speed_field(float& speed) {
        if (new_speed_) {
            speed_text_ = decimal(rng_.normal(51.4, 0.8), 1);
            new_speed_ = false;
            speed = std::strtof(speed_text_.c_str(), nullptr);
            return speed_text_;
        }
        speed = std::strtof(speed_text_.c_str(), nullptr);
        return ".";
    }

    Covariates covariates(int code) {
        const bool moderate = code / 10 == 2 || code % 10 == 2;
        Covariates c;
        c.sea_state = moderate ? rng_.pick<std::string>({{"beaufort2", 0.6}, {"beaufort3", 0.4}})
                               : rng_.pick<std::string>({{"beaufort0", 0.3}, {"beaufort1", 0.7}});
        c.glare = rng_.pick<std::string>({{"glare_none", 0.6}, {"glare_slight", 0.3}, {"glare_strong", 0.1}});
        c.team = rng_.pick<std::string>({{"1", 0.45}, {"2", 0.45}, {"Null", 0.1}});
        c.cloud = rng_.pick<std::string>({{"1", 0.3}, {"2", 0.3}, {"3", 0.3}, {"Null", 0.1}});
        return c;
    }

    int direction() { return rng_.uniform() < 0.75 ? rng_.integer(0, 359) : -1; }

    long single_leg(long start) {
        const int leg = ++single_number_;
        const int code = rng_.pick<int>({{11, 0.45}, {22, 0.35}, {12, 0.1}, {21, 0.1}});
        float speed = 0;
        const std::string speed_text = speed_field(speed);
        const long end = start + rng_.integer(800, 1100);
        const double km = speed * static_cast<double>(end - start) / 1000;
        legs_.push_back(leg_line(leg, start, end, code, speed_text, ".", {}, 1, covariates(code)));

        const Side left = side_of(code / 10), right = side_of(code % 10);
        std::vector<Sighting> seen;
        const int animals = rng_.poisson(DENSITY_SINGLE * km * 2 * HALF_STRIP);
        for (int a = 0; a < animals; ++a) {
            const double x = rng_.uniform(0, km), y = rng_.uniform(-HALF_STRIP, HALF_STRIP);
            const int dir = direction();
            const long y_m = std::lround(y * 1000);
            if (rng_.uniform() >= detection(y, left, right) || !on_surveyed_side(code, y_m, true)) continue;
            const long time = start + std::lround(x * 1000 / speed);
            seen.push_back({time, sighting_line(leg, "'S'", time, y_m, 0, 0, 0, dir)});
            ++counts_[2];
        }
        add(seen);
        return end;
    }

    long circle_back_leg(long start) {
        const int leg = ++circle_number_;
        const int code = rng_.pick<int>({{11, 0.45}, {22, 0.3}, {12, 0.08}, {21, 0.08}, {13, 0.05}, {31, 0.04}});
        float speed = 0;
        const std::string speed_text = speed_field(speed);
        const int straight_s = rng_.integer(50, 70);
        const long end = start + straight_s;
        const std::string distance_text = std::to_string(rng_.integer(90, 120) * 100);
        const long between = std::lround(std::stod(distance_text) / speed);  // s between the passes
        const double km = speed * straight_s / 1000.0;

        // Cross-track offsets of the two passes from the planned line (km), drifting
        // slowly along the straight; the histogram counts, second by second, the
        // leading pass's offset minus the trailing pass's, as logged with a few
        // metres of steering and position noise.
        const double lead0 = rng_.normal(0, 0.015), lead1 = rng_.normal(0, 0.01);
        const double gap0 = rng_.normal(0, 0.04), gap1 = rng_.normal(0, 0.02);
        const auto lead = [&](double x) { return lead0 + lead1 * (x / km - 0.5); };
        const auto trail = [&](double x) { return lead(x) + gap0 + gap1 * (x / km - 0.5); };
        std::array<int, 20> histogram{};
        for (int s = 0; s < straight_s; ++s) {
            const double x = (s + 0.5) * speed / 1000;
            const double v = (lead(x) - trail(x)) * 1000 + rng_.normal(0, 8);
            const int bin = std::clamp(static_cast<int>(std::floor(v / BIN_WIDTH)) + 11, 1, 20);
            ++histogram[static_cast<std::size_t>(bin - 1)];
        }

        const Side left = side_of(code / 10), right = side_of(code % 10);
        const double swim_km = SWIM * static_cast<double>(between) / 1000;
        std::vector<Sighting> leading, trailing;
        while (leading.empty()) {
            trailing.clear();
            const int animals = rng_.poisson(DENSITY_CIRCLES * km * 2 * HALF_STRIP);
            for (int a = 0; a < animals; ++a) {
                const double x = rng_.uniform(0, km), u = rng_.uniform(-HALF_STRIP, HALF_STRIP);
                const double heading = rng_.uniform(0, 360);
                const double seen_l = rng_.uniform(), seen_t = rng_.uniform();
                const bool known_l = rng_.uniform() < 0.75, known_t = rng_.uniform() < 0.75;
                const double radians = heading * std::numbers::pi / 180;
                const double x_t = x + rng_.normal(0, DSD) - DELAY + swim_km * std::cos(radians);
                const double u_t = u + rng_.normal(0, DSD) + swim_km * std::sin(radians);
                const int seen_heading = static_cast<int>(std::lround(heading + rng_.normal(0, 20)) % 360 + 360) % 360;

                const double y = u - lead(x);
                const long y_m = std::lround(y * 1000);
                if (seen_l < detection(y, left, right) && on_surveyed_side(code, y_m, false)) {
                    const long time = start + std::lround(x * 1000 / speed);
                    leading.push_back(
                        {time, sighting_line(leg, "'L'", time, y_m, std::lround(lead(x) * 1000), time + between,
                                             std::lround(trail(x) * 1000), known_l ? static_cast<int>(heading) : -1)});
                }
                if (x_t < 0 || x_t > km) continue;  // moved off the straight
                const double y_t = u_t - trail(x_t);
                const long yt_m = std::lround(y_t * 1000);
                if (seen_t < ALERT * detection(y_t, left, right) && on_surveyed_side(code, yt_m, false)) {
                    const long lead_time = start + std::lround(x_t * 1000 / speed);
                    trailing.push_back(
                        {lead_time + between,
                         sighting_line(leg, "'T'", lead_time + between, yt_m, std::lround(trail(x_t) * 1000), lead_time,
                                       std::lround(lead(x_t) * 1000), known_t ? seen_heading : -1)});
                }
            }
        }
        legs_.push_back(leg_line(leg, start, end, code, speed_text, distance_text, histogram, 2, covariates(code)));
        counts_[0] += static_cast<int>(leading.size());
        counts_[1] += static_cast<int>(trailing.size());
        add(leading);
        add(trailing);
        // Leading straight, circle, trailing straight, then back onto the effort line.
        return end + between + straight_s + rng_.integer(60, 120);
    }

    void add(std::vector<Sighting>& seen) {
        std::stable_sort(seen.begin(), seen.end(),
                         [](const Sighting& a, const Sighting& b) { return a.order < b.order; });
        for (const auto& s : seen) sightings_.push_back(s.line);
    }

    Random rng_;
    std::vector<std::string> legs_, sightings_;
    int circle_number_ = 0, single_number_ = 0;
    std::array<int, 3> counts_{};
    bool new_speed_ = true;
    std::string speed_text_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_example_survey DIR [SEED]\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    Day day(seed);
    day.fly();
    if (!day.write(dir)) {
        std::cerr << "cannot write the survey files into " << dir << "\n";
        return 1;
    }
    day.report(std::cout);
    return 0;
}
