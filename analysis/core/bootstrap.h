// The nonparametric bootstrap over effort legs. The resampling unit is a leg
// with everything seen on it: a circle-back leg with its leading and trailing
// sightings, or a single leg with its single sightings. Circle-back legs and
// single legs are drawn separately, each as many times as the survey has legs
// of that kind. A replicate's legs are renumbered 1, 2, ... in the order drawn
// (so a leg drawn twice appears under two numbers), written back as leg and
// sighting records and imported exactly as the survey files are, then packed
// and estimated from the full-data estimate on an engine of its own thread,
// made by the estimation library.
//
// Each replicate's random stream comes from the seed and the replicate number
// alone, so the result is the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/core/estimation.h"
#include "analysis/core/state.h"

namespace lumbrith::analysis {

// One effort leg as records: the leg line's fields and the fields of each of
// its sightings, in file order. A leg's "." speed or circle-back distance is
// replaced by the value it stands for, so that the leg means the same wherever
// it is drawn.
struct LegUnit {
    std::vector<std::string> leg;
    std::vector<std::vector<std::string>> sightings;
    // Drawn within strata: the leg's stratum and sampling unit (in a replicate
    // the unit names the draw, so that a unit drawn twice counts twice).
    std::string stratum, unit;
};

// The legs of one sampling unit, drawn together: indices into
// SurveyUnits::circle and SurveyUnits::single.
struct UnitBundle {
    std::vector<std::size_t> circle, single;
};

// Sampling units drawn from together, with replacement, as many times as
// there are: the units of one stratum (or, where the strata file names no
// units, the legs of one kind in one stratum).
struct DrawPool {
    std::string stratum;
    std::vector<UnitBundle> bundles;
};

struct SurveyUnits {
    std::vector<LegUnit> circle, single;  // legs of type 2, and all others
    // Empty: circle-back and single legs are drawn from the whole survey.
    // Otherwise every pool in turn, within its stratum.
    std::vector<DrawPool> pools;
};

// The leg number of a leg or sighting record's first field, halves rounded to
// even as the import rounds it; 0 when it is no number.
int leg_number(const std::vector<std::string>& fields);

// Groups the records of PREFIX.leg and PREFIX.sig by leg. The files are assumed
// to have passed the import (which reports their faults); false with a message
// when they cannot be read.
bool read_survey_units(const std::string& prefix, SurveyUnits& units, std::string* error);
// The same from the texts of the two files held in memory, named NAME.leg and NAME.sig.
bool survey_units_of_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                           SurveyUnits& units, std::string* error);

// The legs of replicate `replicate`, drawn with replacement from the stream
// seeded with (seed, replicate), renumbered within each kind (in the order
// drawn, circle-back and single legs numbered separately).
SurveyUnits resample_legs(const SurveyUnits& units, std::uint64_t seed, int replicate);

// The leg and sighting file texts of the units, one record a line.
std::string leg_text(const SurveyUnits& units);
std::string sighting_text(const SurveyUnits& units);

// The units imported into survey tables. False with the import's message.
bool build_tables(const SurveyUnits& units, SurveyTables& tables, std::string* error);

// One fit of the packing's free list from its PARMS on an engine of this
// call's own, as a replicate is fitted; the estimates go into PARMS. False
// (with a message) when the estimation library cannot be loaded.
bool fit_on_own_engine(Packing& p, Fit& fit, std::string* error);

struct ReplicateFit {
    ParameterValues estimates;  // the fixed ones at the full-data values
    double f = 0;
    int ifail = 0;
    bool on_bound = false;  // a free estimate on its lower or upper bound
    std::string error;      // the replicate could not be built or packed (counted as failed)
    bool failed() const { return ifail != 0 || !error.empty(); }
};

struct BootstrapSettings {
    int replicates = 999;
    std::uint64_t seed = 0;
    int threads = 1;
    // Fit only the replicates i with (i - 1) mod `shards` = `shard` (see shards.h);
    // the others stay empty.
    int shard = 0, shards = 1;
    // The estimation library whose engines fit the replicates, one engine per
    // thread; null: Lumbrith, loaded as the estimation loads it (the one
    // engine library of the process). A replicate gets the library's message
    // as its error when it cannot be loaded.
    std::shared_ptr<EngineLibrary> library;
};

// Replicates 1..B. `full` holds the full-data estimate in PARMS, the bounds,
// scales, the free list and DELT in USER(1); every replicate starts from it.
// `progress(done)` is called (from any worker, one call at a time) after each
// replicate. Result i - 1 is replicate i.
std::vector<ReplicateFit> run_bootstrap(const SurveyUnits& units, const Packing& full, const BootstrapSettings& s,
                                        const std::function<void(int done)>& progress = nullptr);

// One free parameter over the replicates whose fit succeeded.
struct ParameterSummary {
    Parameter parameter = Parameter::ENCP;
    double estimate = 0, standard_error = 0, bias = 0, low = 0, high = 0;  // 95 % percentile interval
};

struct BootstrapSummary {
    int used = 0, failed = 0, on_bound = 0;  // failed replicates are left out; those on a bound are kept
    std::vector<ParameterSummary> parameters;
};

// Standard error with divisor n - 1, bias = mean - estimate, interval from the
// 2.5 % and 97.5 % quantiles with linear interpolation between order statistics.
BootstrapSummary summarise(const std::vector<ReplicateFit>& fits, const Packing& full);

// The p-quantile of sorted values: linear between the order statistics at
// (n - 1)p.
double quantile(const std::vector<double>& sorted, double p);

// Columns that follow the parameters in the replicate CSV: their names, and
// for each replicate its values (none: empty fields).
struct ExtraColumns {
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
};

// Every replicate as a CSV row under the header "replicate,ifail,on_bound,F"
// and the free parameters' names (then the extra columns); a replicate that
// could not be built has IFAIL -1 and empty values.
std::string replicate_csv(const std::vector<ReplicateFit>& fits, const Packing& full,
                          const ExtraColumns* extra = nullptr);

// The rate and the time left of a bootstrap with `done` of `total` replicates
// after `seconds`, as its progress shows them: "2.50 per s, about 3 s left".
std::string rate_and_time_left(int done, int total, double seconds);

}  // namespace lumbrith::analysis
