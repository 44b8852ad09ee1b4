// Simulation of a circle-back survey run, second by second, and the assembly of
// its raw sightings into circle-back data of the shape the import produces.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/core/state.h"

namespace lumbrith::analysis {

// The random generator: uniform numbers on the open interval (0, 1) and normal
// numbers with a given mean and sd, from one stream. Non-repeatable unless a
// seed is given.
class Generator {
public:
    void start(std::optional<std::uint64_t> seed);  // a fresh state: from the seed, or non-repeatable
    double uniform();                               // in (0, 1), never 0 or 1
    double normal(double mean, double sd);

private:
    std::mt19937_64 engine_;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

struct SimulationInputs {
    int seconds = 0;            // survey length S
    double empty = 0;           // % of 10-minute segments without animals
    double dead = 0;            // dead time between circle-backs, s
    double lxte = 0, txte = 0;  // cross-track errors of the leading and trailing pass, km
    double delay = 0, dsd = 0, swim = 0, haza = 0, hazb = 0, alert = 0;
    double surf_good = 0, surf_moderate = 0, encounter_rate = 0;
    int delt = 200;  // time between the passes, s
};

// What the run marks on the window's background: a grey bar for each active
// segment c, a blue tick at second s of segment c for a leading-pass sighting,
// a red one where a circle-back starts.
struct TimelineMark {
    enum Kind { Segment, Sighting, CircleBack } kind;
    int segment;  // c
    int second;   // s = (i − 1) mod 600
};

// One run over the reset tables: leading-pass sightings into DL, circle-back
// starts into IGROUP columns 1 and 8, every trailing-pass sighting into
// trailing_sightings. False (with a message) when a table would pass 2000 rows
// or the timeline would leave 16-bit drawing coordinates; the run stops there.
bool simulate_run(const SimulationInputs& in, Generator& random, WindowState& state, std::vector<TimelineMark>* marks,
                  std::string* error);

// Circles, re-sightings, links and effort legs from a simulated run; adds to the
// run statistics. `abort_rule`: drop circle-backs followed by another leading
// sighting within 1.5 km. False (with a message) when DT would pass 2000 rows.
bool assemble_circles(WindowState& state, int seconds, bool abort_rule, std::string* error);

}  // namespace lumbrith::analysis
