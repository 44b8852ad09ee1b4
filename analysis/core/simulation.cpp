/*
 * Generates one circle-back survey run second by second from a seeded or non-repeatable random
 * stream, then turns its raw sightings into circles, re-sightings, candidate links and effort legs
 * in the tables the import fills. simulate_run must run on reset tables before assemble_circles,
 * which reads the DL rows, the circle starts in IGROUP column 1 and the trailing sightings
 * simulate_run left. assemble_circles also adds to run statistics that WindowState keeps across
 * runs.
 */
#include "analysis/core/simulation.h"

#include <cmath>

#include "analysis/core/detection.h"

namespace lumbrith::analysis {

void Generator::start(std::optional<std::uint64_t> seed) {
    if (seed) {
        engine_.seed(*seed);
    } else {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        engine_.seed(seq);
    }
    // Clearing the distribution's stored state makes the next normal number depend only on the new
    // seed; without it, a value left from the old stream could come out first and a seeded run
    // would not repeat.
    normal_.reset();
}

// engine_() >> 11 keeps 53 bits k in 0..2^53−1, so (k + 0.5)/2^53 lies between 2^−54 and 1 −
// 2^−54.
double Generator::uniform() {
    // 53 random bits, centred in their interval: never 0, never 1.
    return (static_cast<double>(engine_() >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

double Generator::normal(double mean, double sd) { return mean + sd * normal_(engine_); }

namespace {

// The float nearest 3.14159, widened to double; drawn directions are turned from degrees into
// radians with it rather than with exact pi.
constexpr double PI_S = static_cast<double>(3.14159f);

}  // namespace

bool simulate_run(const SimulationInputs& in, Generator& random, WindowState& state, std::vector<TimelineMark>* marks,
                  std::string* error) {
    SurveyTables& t = state.tables;
    bool active = false, moderate = false;
    int c = 0, j = 0;
    const double swim_km = in.delt * in.swim / 1000;
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    for (int i = 1; i <= in.seconds; ++i) {
        // Seconds 1, 601, 1201, … each start a 10-minute segment, which is active with probability
        // 1 − empty/100 (0.75 when empty is 25); seconds of an inactive segment draw nothing
        // further.
        if ((i - 1) % 600 == 0) {
            const double u0 = random.uniform();
            active = 1 - in.empty / 100 > u0;
            if (active) {
                // The condition is fixed per segment: with 3600 seconds, segments starting at 2400
                // or later are moderate, and the one starting at 1801 stays good to its end.
                moderate = !(2.0 * in.seconds / 3.0 > i);
                state.surf_current = moderate ? in.surf_moderate : in.surf_good;
                ++c;
                // Each segment takes 20 timeline units after a margin of 75, which must stay
                // within 32767: c = 1634 gives 32755, c = 1635 would give 32775.
                if (20 * c + 75 > 32767)
                    return fail(
                        "the simulated survey has more active 10-minute segments than the timeline can show "
                        "(at most 1634); shorten the survey hours");
                if (marks) marks->push_back({TimelineMark::Segment, c, 0});
            }
        }
        // j counts every second since the last circle-back, inactive ones included, so dead time
        // also runs out during empty segments.
        ++j;
        if (!active) continue;
        // The draws come in a fixed order each active second; changing that order or adding a draw
        // changes every seeded run.
        const double u1 = random.uniform(), u2 = random.uniform();
        if (!(state.encounter_rate * 4 * (u1 + 0.5) > u2)) continue;
        const double y = 4 * random.uniform() - 2;
        const bool in_leading_strip = in.lxte - 0.5 < y && y < in.lxte + 0.5;
        // Between the passes the position moves by normal noise of sd dsd in both directions, back
        // by delay along the track, and by swim·delt/1000 km in the direction theta.
        double lateral = random.normal(0, in.dsd);
        double along = random.normal(0, in.dsd) - in.delay;
        const double theta = 360 * random.uniform() * PI_S / 180;
        along += swim_km * std::cos(theta);
        lateral += swim_km * std::sin(theta);
        const bool in_trailing_strip = in.txte - 0.5 < y + lateral && y + lateral < in.txte + 0.5;
        const int second = (i - 1) % 600;

        const double u5 = random.uniform();
        // Leading sightings lie at i/20 km along the track (50 m/s); column 6 is left for
        // assemble_circles, and the code is 22 when moderate, 11 when good.
        if (u5 < detect_prob(y - in.lxte, state.surf_current, in.haza, in.hazb) && in_leading_strip) {
            if (t.NL >= TABLE_ROWS) return fail("the simulated run has more than 2000 leading-pass sightings");
            if (marks) marks->push_back({TimelineMark::Sighting, c, second});
            ++t.NL;
            t.DL(t.NL, 1) = i / 20.0;
            t.DL(t.NL, 2) = y - in.lxte;
            t.DL(t.NL, 3) = in.lxte;
            t.DL(t.NL, 4) = in.txte;
            t.DL(t.NL, 5) = moderate ? 22 : 11;
            t.DL(t.NL, 7) = std::cos(theta);
            t.DL(t.NL, 8) = std::sin(theta);
            // A sighting starts a circle-back only after more than dead seconds since the previous
            // start; j then counts again from 0.
            if (j > in.dead) {
                if (t.NGROUP >= TABLE_ROWS) return fail("the simulated run has more than 2000 circle-backs");
                ++t.NGROUP;
                t.IGROUP(t.NGROUP, 1) = t.NL;
                t.IGROUP(t.NGROUP, 8) = in.delt;
                j = 0;
                if (marks) marks->push_back({TimelineMark::CircleBack, c, second});
            }
        }
        // The trailing pass draws independently of the leading one, with its probability scaled by
        // alert, so it can see what the leading pass missed; its direction columns 5 and 6 stay 0.
        const double u6 = random.uniform();
        if (u6 < detect_prob(y + lateral - in.txte, state.surf_current, in.haza, in.hazb) * in.alert &&
            in_trailing_strip) {
            if (state.n_trailing >= TABLE_ROWS)
                return fail("the simulated run has more than 2000 trailing-pass sightings");
            ++state.n_trailing;
            auto& row = state.trailing_sightings;
            row(state.n_trailing, 1) = i / 20.0 + along;
            row(state.n_trailing, 2) = y + lateral - in.txte;
            row(state.n_trailing, 3) = in.txte;
            row(state.n_trailing, 4) = in.lxte;
            row(state.n_trailing, 5) = 0;
            row(state.n_trailing, 6) = 0;
        }
    }
    return true;
}

bool assemble_circles(WindowState& state, int seconds, bool abort_rule, std::string* error) {
    SurveyTables& t = state.tables;
    auto start = [&](int g) { return t.IGROUP(g, 1); };
    auto x = [&](int g) { return t.DL(start(g), 1); };

    // 1. Circle-backs abandoned because the next leading sighting came too soon.
    if (abort_rule) {
        int kept = 0;
        for (int g = 1; g <= t.NGROUP; ++g) {
            const int s = start(g);
            // A circle-back is kept when its start is the last leading sighting or the next one
            // lies more than 1.5 km on; kept starts are packed down in IGROUP column 1.
            if (s == t.NL || t.DL(s + 1, 1) - t.DL(s, 1) > 1.5) t.IGROUP(++kept, 1) = s;
        }
        t.NGROUP = kept;
    }
    // 2. Trailing-pass sightings near each start become its potential re-sightings.
    t.NT = 0;
    for (int g = 1; g <= t.NGROUP; ++g) {
        const auto& tr = state.trailing_sightings;
        int p = 1;
        while (p <= state.n_trailing && !(std::fabs(tr(p, 1) - x(g)) <= 1.5)) ++p;
        if (p > state.n_trailing) continue;
        for (int q = p; q <= state.n_trailing && (q == p || tr(q, 1) <= x(g) + 1.5); ++q) {
            if (t.NT >= TABLE_ROWS) {
                if (error) *error = "the simulated run has more than 2000 potential re-sightings";
                return false;
            }
            ++t.NT;
            for (int c = 1; c <= 6; ++c) t.DT(t.NT, c) = tr(q, c);
            if (q == p) t.IGROUP(g, 2) = t.NT;
            t.IGROUP(g, 3) = t.NT;
        }
    }
    // 3. Leading-pass sightings of each circle.
    t.multi_L_groups = 0;
    for (int g = 1; g <= t.NGROUP; ++g) {
        int p = 1;
        while (p <= t.NL && !(std::fabs(t.DL(p, 1) - x(g)) <= 1.5)) ++p;
        t.IGROUP(g, 4) = t.IGROUP(g, 5) = p;
        t.DL(p, 6) = g;
        t.IGROUP(g, 9) = static_cast<int>(std::nearbyint(t.DL(p, 5)));
        for (int q = p + 1; q <= t.NL && t.DL(q, 1) <= x(g) + 1.5; ++q) {
            t.IGROUP(g, 5) = q;
            t.DL(q, 6) = g;
        }
        if (t.IGROUP(g, 5) > t.IGROUP(g, 4)) ++t.multi_L_groups;
    }
    // 4. Run statistics.
    state.sum_multi_L += static_cast<float>(t.multi_L_groups);
    // These add to the totals of earlier runs rather than replacing them.
    state.total_groups += t.NGROUP;
    // 5. Links of each re-sighting to the leading sightings it may repeat.
    for (int g = 1; g <= t.NGROUP; ++g) {
        if (t.IGROUP(g, 2) <= 0) continue;
        for (int r = t.IGROUP(g, 2); r <= t.IGROUP(g, 3); ++r) {
            t.IT(r, 2) = t.IT(r, 3) = t.IT(r, 4) = 0;
            int p = 1;
            // Candidates are leading sightings within 1.5 km of both the re-sighting and the
            // circle's start; with none, columns 2 to 4 stay 0.
            while (p <= t.NL && !(std::fabs(t.DT(r, 1) - t.DL(p, 1)) <= 1.5 && std::fabs(x(g) - t.DL(p, 1)) <= 1.5))
                ++p;
            if (p > t.NL) continue;
            t.IT(r, 2) = t.IT(r, 3) = p;
            for (int q = p + 1; q <= t.NL && t.DL(q, 1) <= t.DT(r, 1) + 1.5 && t.DL(q, 1) <= x(g) + 1.5; ++q)
                t.IT(r, 3) = q;
        }
    }
    // 6. Effort legs: the flown track less 3 km per circle-back, two thirds good.
    const double legs_km = seconds / 20.0 - 3.0 * t.NGROUP;
    // For example, 36000 s is 1800 km; less 10 circle-backs that is 1770 km, split into 1180000 m
    // good and 590000 m moderate.
    t.ISINGLE(1, 1) = static_cast<int>(std::nearbyint(legs_km * 1000 * 2 / 3));
    t.ISINGLE(2, 1) = static_cast<int>(std::nearbyint(legs_km * 1000 / 3));
    t.ISINGLE(1, 2) = 11;
    t.ISINGLE(2, 2) = 22;
    t.NSINGLE = 2;
    return true;
}

}  // namespace lumbrith::analysis
