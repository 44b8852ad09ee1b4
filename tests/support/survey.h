// Packed surveys for tests and benchmarks: a small builder that packs tables
// into IUSER/USER exactly as the engine reads them, and a generator of
// realistic circle-back surveys of a chosen size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/packing.h"
#include "engine/parameters.h"

namespace lumbrith::testing {

// A parameter's four USER places: start value, scale, bounds.
struct PackedParameter {
    double start = 0, fact = 0, lower = 0, upper = 0;
};

// The parameters of the engine's table MODEL_PARAMETERS at their default start
// values and bounds, with scale 1.
ByParameter<PackedParameter> default_parameters();

struct Survey {
    double delt = 300;
    ByParameter<PackedParameter> parms = default_parameters();
    std::vector<std::array<double, 8>> dl;
    std::vector<std::array<double, 6>> dt;
    std::vector<std::array<int, 3>> it;  // IT columns 2, 3, 4
    std::vector<std::array<int, 14>> igroup;
    std::vector<std::array<int, 6>> isingle;
    std::vector<int> ifree;  // free parameter numbers, ascending

    // Packed arrays of 20000 places; the free list in IUSER(1..11), N in IUSER(12).
    struct Packed {
        std::vector<int> iuser = std::vector<int>(packed::PLACES, 0);
        std::vector<double> user = std::vector<double>(packed::PLACES, 0.0);
        int n = 0;
        // Places of IUSER and USER the packing occupies (NI and NU of user.txt).
        int ni() const {
            return packed_ints(iuser[packed::NGROUP - 1], iuser[packed::NT - 1], iuser[packed::NSINGLE - 1]);
        }
        int nu() const { return packed_doubles(iuser[packed::NL - 1], iuser[packed::NT - 1]); }
        std::vector<double> x, bl, bu;  // scaled start values and bounds (12 places)
    };
    Packed pack() const;
};

// Free lists the analysis program uses (FULL_FREE_LIST, HAZARD_FREE_LIST).
std::vector<int> full_free_list();    // 1, 2, 3, 4, 7, 8, 9, 10
std::vector<int> hazard_free_list();  // 5, 6, 11

struct SurveyShape {
    int circles = 60;
    int leading = 150;  // leading-pass sightings, in circles and single
    int trailing = 60;  // trailing-pass sightings
    int legs = 2;
    bool own_values = false;  // every circle carries straight, time, condition and offset
};

// A survey with sightings placed like a real one (perpendicular distances drawn
// from the default detection function, mixed sea states, trailing sightings near
// the leading ones they may re-sight). Deterministic for a seed.
Survey generate_survey(const SurveyShape& shape, std::uint64_t seed);

// Appends one circle of `leading` leading and `trailing` trailing sightings to s,
// as seen in a porpoise hotspot: the sightings of both passes spread along the
// circle's straight, each trailing sighting's candidates the `range_rows`
// leading rows nearest to it along the track (0 or more than `leading`: all of
// them). With own_values the circle carries straight, time, condition and offset.
// Deterministic for a seed.
void add_dense_circle(Survey& s, int leading, int trailing, int range_rows, bool own_values, std::uint64_t seed);

}  // namespace lumbrith::testing

namespace lumbrith::testing {

// A circle-back survey simulated from the model itself: animals placed at random
// around each circle's straight, seen on the leading pass with the calibrated
// hazard-rate detection function (circles kept only when the leading pass saw at
// least one), displaced by a circular normal of sd DSD (shifted by DELAY along the
// track) and seen again on the trailing pass with ALERT times the detection
// probability; effort legs with their single sightings. The true parameters are
// the packed start values.
struct SimulationSettings {
    int circles = 60;
    double moderate_share = 0.3;  // circles and legs in moderate conditions
    double leg_km = 40;           // length of each of the two effort legs
    bool own_values = false;      // circles carry straight, time, condition and offset
    double encp = 2.0, esw = 0.2, eswmod = 0.1, encpsingle = 1.0, haza = 0.23, hazb = 6.3, dsd = 0.2, delay = 0.05,
           alert = 1.1, haza_redu = 0.8;
};
Survey simulate_survey(const SimulationSettings& settings, std::uint64_t seed);

}  // namespace lumbrith::testing
