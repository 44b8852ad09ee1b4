/*
 * Groups a survey's leg and sighting records into per-leg units of two kinds, circle and single,
 * and resamples those units with replacement, either freely or by whole bundles within draw pools.
 * Each draw is written back out as leg and sighting text, imported into tables, and refitted on a
 * per-thread engine, starting from the full fit's parameters and using its free list.
 * run_bootstrap spreads the replicates over a worker pool and skips those that belong to other
 * shards. summarise and replicate_csv turn the replicate fits into standard errors, biases, 2.5%
 * and 97.5% quantile bounds, and a table with one row per replicate. Units must be grouped before
 * they are resampled, and a draw is only turned into tables through its text form.
 */
#include "analysis/core/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "analysis/core/panel.h"
#include "analysis/core/survey_import.h"
#include "common/core/numtext.h"
#include "common/core/shards.h"
#include "common/core/worker_pool.h"

namespace lumbrith::analysis {

namespace {

// Field positions count from 1, so the code indexes them at one less: the leg type is read from
// index 31.
constexpr int LEG_TYPE_FIELD = 32;
constexpr int SPEED_FIELD = 9, CIRCLE_DISTANCE_FIELD = 10;

// A leg line with fewer than 32 fields counts as single. The type field is parsed with strtod and
// rounded, so "2" or "1.6" both count as circle, and text that does not parse gives 0.
bool is_circle_leg(const std::vector<std::string>& fields) {
    if (static_cast<int>(fields.size()) < LEG_TYPE_FIELD) return false;
    return std::nearbyint(std::strtod(fields[LEG_TYPE_FIELD - 1].c_str(), nullptr)) == 2;
}

// The second field is compared literally, single quotes included, so only 'L' or 'T' written
// exactly so marks a circle sighting.
bool is_circle_sighting(const std::vector<std::string>& fields) {
    return fields.size() > 1 && (fields[1] == "'L'" || fields[1] == "'T'");
}

std::string join(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
    return line;
}

// Writes either each unit's leg line or all of its sighting lines, one per line. A unit without
// sightings adds nothing to the sighting text.
void append_units(std::string& text, const std::vector<LegUnit>& legs, bool sightings) {
    for (const LegUnit& u : legs) {
        if (!sightings) {
            text += join(u.leg) + "\n";
            continue;
        }
        for (const auto& s : u.sightings) text += join(s) + "\n";
    }
}

// Numbers the drawn legs 1..n in their new order and gives their sightings the same number, so a
// leg drawn twice becomes two distinct legs, each with its own copy of the sightings. Field 0
// always exists here because empty records are skipped when units are grouped.
void renumber(std::vector<LegUnit>& legs) {
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        legs[i].leg[0] = number;
        for (auto& s : legs[i].sightings) s[0] = number;
    }
}

// The tolerance is a millionth of the parameter's range. With bounds 0 and 10 it is 1e-5, so an
// estimate of 9.99999 counts as on the upper bound.
bool on_a_bound(const Packing& p) {
    for (const Parameter free : p.free_parameters_in_order()) {
        const ParameterInfo& q = parameter_info(free);
        const double v = p.value(free);
        const double tolerance = 1e-6 * (q.upper - q.lower);
        if (v <= q.lower + tolerance || v >= q.upper - tolerance) return true;
    }
    return false;
}

// The seed and index fully decide the draw. A failure while building or packing returns with only
// `error` set, before the engine is checked.
ReplicateFit replicate(OwnEngine& engine, const SurveyUnits& units, const Packing& full, std::uint64_t seed,
                       int index) {
    ReplicateFit r;
    const SurveyUnits drawn = resample_legs(units, seed, index);
    auto state = std::make_unique<WindowState>();
    if (!build_tables(drawn, state->tables, &r.error)) return r;
    Packing p;
    if (!p.pack(*state, static_cast<int>(full.USER[0]), &r.error)) return r;
    // The full fit's values become this replicate's start values. USER[0] is set again and the
    // parameters are repacked with it, so the packed arrays hold those starts.
    p.copy_parameters(full);
    p.USER[0] = full.USER[0];
    p.pack_parameters(static_cast<int>(full.USER[0]));
    p.set_free_in_order(full.free_parameters_in_order());
    if (!engine.made()) {
        r.error = "the estimation library could not make an engine for this thread";
        return r;
    }
    const Fit fit = engine.fit(p);
    p.take_estimates(fit.x);
    r.estimates = p.values();
    r.f = fit.f;
    r.ifail = fit.ifail;
    r.on_bound = on_a_bound(p);
    return r;
}

// The library that makes the replicates' engines: the one of the settings, or
// Lumbrith. Null (with a message) when it cannot be loaded or makes none.
std::shared_ptr<EngineLibrary> engine_library(const BootstrapSettings& s, std::string* error) {
    // Settings without a library fall back to loading Lumbrith by name. A library that cannot make
    // per-thread engines is refused, because each worker needs its own.
    std::shared_ptr<EngineLibrary> library =
        s.library ? s.library : EngineLibrary::load("Lumbrith", "N2_E04JYF", error);
    if (library && !library->has_own_engines()) {
        if (error) *error = "the estimation library " + library->path() + " makes no engines of their own";
        return nullptr;
    }
    return library;
}

}  // namespace

// Gives 0 for a missing, non-numeric or non-finite first field, and rounds otherwise, so "2.6"
// gives 3. Zero is therefore both a real leg number and the result for unreadable text.
int leg_number(const std::vector<std::string>& fields) {
    if (fields.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(fields[0].c_str(), &end);
    if (end == fields[0].c_str() || !std::isfinite(v)) return 0;
    return static_cast<int>(std::nearbyint(v));
}

// Makes a fresh engine from the default settings' library for a single fit. A load error already
// written is kept; otherwise a generic message is set.
bool fit_on_own_engine(Packing& p, Fit& fit, std::string* error) {
    OwnEngine engine(engine_library(BootstrapSettings{}, error));
    if (!engine.made()) {
        if (error && error->empty()) *error = "the estimation library could not make an engine";
        return false;
    }
    fit = engine.fit(p);
    p.take_estimates(fit.x);
    return true;
}

namespace {

bool units_of_records(const std::vector<std::string>& legs, const std::vector<std::string>& sightings,
                      const std::string& prefix, SurveyUnits& units, std::string* error);

}  // namespace

bool read_survey_units(const std::string& prefix, SurveyUnits& units, std::string* error) {
    std::vector<std::string> legs, sightings;
    if (!read_survey_records(prefix + ".leg", legs, error) || !read_survey_records(prefix + ".sig", sightings, error))
        return false;
    return units_of_records(legs, sightings, prefix, units, error);
}

bool survey_units_of_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                           SurveyUnits& units, std::string* error) {
    return units_of_records(survey_records_of_text(leg_text), survey_records_of_text(sig_text), name, units, error);
}

namespace {

// Circle and single legs are indexed by number separately, so a sighting's own second field
// decides which kind of leg it must match. A repeated leg number points at the later unit, so its
// sightings go to that leg.
bool units_of_records(const std::vector<std::string>& legs, const std::vector<std::string>& sightings,
                      const std::string& prefix, SurveyUnits& units, std::string* error) {
    units = SurveyUnits{};
    std::map<int, std::size_t> circle_at, single_at;  // leg number -> unit
    std::string speed = ".", distance = ".";          // what "." stands for on the next leg line
    for (const std::string& record : legs) {
        std::vector<std::string> f = split_on_spaces(record);
        if (f.empty()) continue;
        // Only lines with at least 10 fields carry values forward. A "." in the speed or
        // circle-distance field takes the last explicit value from an earlier line, so legs with
        // speeds 12, ., . all get 12. A "." before any explicit value stays ".".
        if (static_cast<int>(f.size()) >= CIRCLE_DISTANCE_FIELD) {
            std::string& s = f[SPEED_FIELD - 1];
            std::string& d = f[CIRCLE_DISTANCE_FIELD - 1];
            s == "." ? s = speed : speed = s;
            d == "." ? d = distance : distance = d;
        }
        const bool circle = is_circle_leg(f);
        auto& kind = circle ? units.circle : units.single;
        (circle ? circle_at : single_at)[leg_number(f)] = kind.size();
        kind.push_back({std::move(f), {}, {}, {}});
    }
    for (const std::string& record : sightings) {
        std::vector<std::string> f = split_on_spaces(record);
        if (f.empty()) continue;
        const bool circle = is_circle_sighting(f);
        const auto& at = circle ? circle_at : single_at;
        const auto unit = at.find(leg_number(f));
        if (unit == at.end()) {
            if (error) *error = prefix + ".sig: a sighting names leg " + f[0] + ", which the leg file does not have";
            return false;
        }
        (circle ? units.circle : units.single)[unit->second].sightings.push_back(std::move(f));
    }
    return true;
}

}  // namespace

// Mixing both halves of the seed with the replicate number makes each draw depend only on those
// three values, not on which thread runs it. The result therefore repeats with any thread count.
SurveyUnits resample_legs(const SurveyUnits& units, std::uint64_t seed, int replicate) {
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(replicate)};
    std::mt19937_64 random(seq);
    SurveyUnits drawn;
    const auto draw = [&](const std::vector<LegUnit>& from, std::vector<LegUnit>& to) {
        if (from.empty()) return;
        std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
        to.reserve(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) to.push_back(from[pick(random)]);
        renumber(to);
    };
    // Without pools, circle and single legs are drawn independently from one random stream, circle
    // first, each kind up to its own size.
    if (units.pools.empty()) {
        draw(units.circle, drawn.circle);
        draw(units.single, drawn.single);
        return drawn;
    }
    // With pools, each non-empty pool draws as many bundles as it holds. All legs of a drawn
    // bundle are copied together and tagged with a running draw count as their unit, so a bundle
    // drawn twice yields two units. Renumbering happens once, across all pools.
    int draws = 0;
    for (const DrawPool& pool : units.pools) {
        if (pool.bundles.empty()) continue;
        std::uniform_int_distribution<std::size_t> pick(0, pool.bundles.size() - 1);
        for (std::size_t i = 0; i < pool.bundles.size(); ++i) {
            const UnitBundle& b = pool.bundles[pick(random)];
            const std::string unit = std::to_string(++draws);
            for (const std::size_t c : b.circle)
                drawn.circle.push_back(units.circle[c]), drawn.circle.back().unit = unit;
            for (const std::size_t g : b.single)
                drawn.single.push_back(units.single[g]), drawn.single.back().unit = unit;
        }
    }
    renumber(drawn.circle);
    renumber(drawn.single);
    return drawn;
}

std::string leg_text(const SurveyUnits& units) {
    std::string text;
    append_units(text, units.circle, false);
    append_units(text, units.single, false);
    return text;
}

std::string sighting_text(const SurveyUnits& units) {
    std::string text;
    append_units(text, units.circle, true);
    append_units(text, units.single, true);
    return text;
}

// Import needs text, so the draw is rendered through leg_text and sighting_text and then parsed as
// a survey named "replicate".
bool build_tables(const SurveyUnits& units, SurveyTables& tables, std::string* error) {
    // A sighting on a side marked as not surveyed was accepted for the full
    // data (the side counted as moderate); a replicate accepts it the same way.
    const SideQuestion accept = [](const std::string&) { return true; };
    return import_survey_texts(leg_text(units), sighting_text(units), "replicate", tables, accept, error) ==
           ImportStatus::Ok;
}

std::vector<ReplicateFit> run_bootstrap(const SurveyUnits& units, const Packing& full, const BootstrapSettings& s,
                                        const std::function<void(int done)>& progress) {
    // A negative replicate count gives no slots. The thread count is kept between 1 and the
    // replicate count. Slots of other shards keep their default value.
    std::vector<ReplicateFit> fits(static_cast<std::size_t>(std::max(0, s.replicates)));
    std::string error;
    const std::shared_ptr<EngineLibrary> library = engine_library(s, &error);
    WorkerPool<OwnEngine> pool(std::clamp(s.threads, 1, std::max(1, s.replicates)),
                               [&] { return std::make_unique<OwnEngine>(library); });
    std::mutex report;
    int done = 0;
    pool.run(s.replicates, [&](OwnEngine& engine, int i) {
        // Worker index i is replicate i + 1, which is the numbering the shard rule uses.
        if (!shards::takes({s.shard, s.shards}, i + 1)) return;
        ReplicateFit& fit = fits[static_cast<std::size_t>(i)];
        // When the library could not be loaded, each replicate this shard takes records the load
        // error instead of fitting.
        if (library)
            fit = replicate(engine, units, full, s.seed, i + 1);
        else
            fit.error = error;
        // The count and the callback share one lock, so `done` rises by one per taken replicate
        // and the callbacks never overlap.
        const std::lock_guard<std::mutex> lock(report);
        ++done;
        if (progress) progress(done);
    });
    return fits;
}

// Interpolates linearly at position (n - 1)p. With 5 values and p = 0.975, h = 3.9, so the result
// is v[3] + 0.9(v[4] - v[3]). An empty list gives NaN, and hi is clamped so that p = 1 stays in
// range.
double quantile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return std::nan("");
    const double h = (static_cast<double>(sorted.size()) - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// Fits on a bound are counted only among the used fits. For each free parameter, the standard
// error uses n - 1 and is NaN below two used fits. The bias is the replicate mean minus the full
// estimate, and NaN when none are used.
BootstrapSummary summarise(const std::vector<ReplicateFit>& fits, const Packing& full) {
    BootstrapSummary s;
    for (const ReplicateFit& f : fits) {
        if (f.failed())
            ++s.failed;
        else
            ++s.used;
        if (!f.failed() && f.on_bound) ++s.on_bound;
    }
    for (const Parameter p : full.free_parameters_in_order()) {
        ParameterSummary q;
        q.parameter = p;
        q.estimate = full.value(p);
        std::vector<double> v;
        for (const ReplicateFit& f : fits)
            if (!f.failed()) v.push_back(f.estimates[p]);
        std::sort(v.begin(), v.end());
        const double n = static_cast<double>(v.size());
        double mean = 0;
        for (double x : v) mean += x;
        mean /= n;
        double ss = 0;
        for (double x : v) ss += (x - mean) * (x - mean);
        q.standard_error = v.size() > 1 ? std::sqrt(ss / (n - 1)) : std::nan("");
        q.bias = v.empty() ? std::nan("") : mean - q.estimate;
        q.low = quantile(v, 0.025);
        q.high = quantile(v, 0.975);
        s.parameters.push_back(q);
    }
    return s;
}

// For example, 30 done in 60 s out of 100 gives "0.50 per s, about 140 s left". When no time has
// passed, the rate is 0 and 0 s are shown as left.
std::string rate_and_time_left(int done, int total, double seconds) {
    const double rate = seconds > 0 ? done / seconds : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f per s, about %.0f s left", rate, rate > 0 ? (total - done) / rate : 0.0);
    return text;
}

// A replicate whose error is set shows ifail -1 and empty cells for F and the estimates, while its
// stored on_bound is still written. Extra values are matched by row index, and a missing row or a
// short row leaves its cells empty.
std::string replicate_csv(const std::vector<ReplicateFit>& fits, const Packing& full, const ExtraColumns* extra) {
    const std::vector<Parameter> free = full.free_parameters_in_order();
    std::string csv = "replicate,ifail,on_bound,F";
    for (const Parameter p : free) csv += std::string(",") + parameter_name(p);
    if (extra)
        for (const std::string& name : extra->names) csv += "," + name;
    csv += "\n";
    for (std::size_t r = 0; r < fits.size(); ++r) {
        const ReplicateFit& f = fits[r];
        csv += std::to_string(r + 1) + "," + std::to_string(f.error.empty() ? f.ifail : -1) + "," +
               (f.on_bound ? "1" : "0") + "," + (f.error.empty() ? text::general(f.f) : "");
        for (const Parameter p : free) csv += "," + (f.error.empty() ? text::general(f.estimates[p]) : "");
        if (extra) {
            const std::vector<double>* values = r < extra->values.size() ? &extra->values[r] : nullptr;
            for (std::size_t c = 0; c < extra->names.size(); ++c)
                csv += "," + (values && c < values->size() ? text::general((*values)[c]) : "");
        }
        csv += "\n";
    }
    return csv;
}

}  // namespace lumbrith::analysis
