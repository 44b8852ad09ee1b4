/*
 * Resamples the survey's sampling units within strata and turns each bootstrap replicate into
 * densities, abundances and detection summaries. draw_within_strata must run first: it writes each
 * leg's stratum and unit into `units` and builds one or more draw pools per stratum, and
 * replicate_answers later reads those stratum and unit fields from the legs redrawn from the seed
 * and the replicate number. Each replicate's tables are rebuilt and its legs are paired with their
 * strata, then the replicate's fitted strip widths give its answers. summarise_answers reduces the
 * usable replicates to spreads, and bootstrap_answers puts them beside the full-data table, the
 * CSV columns, the text and the JSON.
 */
#include "analysis/core/stratified_bootstrap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "analysis/core/detection.h"
#include "analysis/core/json_text.h"
#include "analysis/core/run_control.h"
#include "analysis/core/state.h"

namespace lumbrith::analysis {

namespace {

using LegKey = std::pair<LegKind, int>;

// A stratum's pools under construction: the units by name in order of first
// appearance, or (without names) its circle-back and single legs.
struct StratumPools {
    // The map orders units by name, so this list keeps the order in which units first appear; it
    // sets the order of bundles in the pool.
    std::vector<std::string> unit_order;
    std::map<std::string, UnitBundle> units;
    UnitBundle circle_legs, single_legs;
};

// `index` is the leg's position in units.circle or units.single, chosen by `circle`.
void add_leg(StratumPools& p, const StratumLeg& place, bool units_given, bool circle, std::size_t index) {
    if (!units_given) {
        (circle ? p.circle_legs.circle : p.single_legs.single).push_back(index);
        return;
    }
    // A leg without a unit of its own name is a unit by itself.
    const std::string name = place.unit.empty() ? "\n" + leg_name(place.kind, place.leg) : place.unit;
    // `fresh` is true only the first time a name is seen, so each unit is listed once however many
    // legs it has.
    const auto [it, fresh] = p.units.try_emplace(name);
    if (fresh) p.unit_order.push_back(name);
    (circle ? it->second.circle : it->second.single).push_back(index);
}

// Each leg of a bundle as a unit of one leg.
std::vector<UnitBundle> one_leg_each(const UnitBundle& legs) {
    // Circle-back legs come first, then single legs, each keeping its order in `legs`.
    std::vector<UnitBundle> out;
    for (const std::size_t c : legs.circle) out.push_back({{c}, {}});
    for (const std::size_t g : legs.single) out.push_back({{}, {g}});
    return out;
}

// Takes `v` by value because it sorts it before the quantiles. For example, {3, 1} gives mean 2,
// ss 2, se = sqrt(2 / 1) ≈ 1.414; with fewer than two values se, low and high stay empty.
Spread spread_of(std::vector<double> v) {
    Spread s;
    if (v.size() < 2) return s;
    std::sort(v.begin(), v.end());
    const double n = static_cast<double>(v.size());
    double mean = 0;
    for (const double x : v) mean += x;
    mean /= n;
    double ss = 0;
    for (const double x : v) ss += (x - mean) * (x - mean);
    s.se = std::sqrt(ss / (n - 1));
    s.low = quantile(v, 0.025);
    s.high = quantile(v, 0.975);
    return s;
}

}  // namespace

bool draw_within_strata(SurveyUnits& units, const Strata& strata, std::string* error) {
    // Keyed by kind and number, because circle-back and single legs number themselves separately.
    std::map<LegKey, const StratumLeg*> placed;
    for (const StratumLeg& s : strata.legs) placed[{s.kind, s.leg}] = &s;
    std::map<std::string, StratumPools> by_stratum;
    // Both leg vectors go through the same loop, each with the kind its numbers belong to.
    const struct {
        std::vector<LegUnit>& legs;
        LegKind kind;
    } kinds[] = {{units.circle, LegKind::CircleBack}, {units.single, LegKind::Single}};
    for (const auto& k : kinds)
        for (std::size_t i = 0; i < k.legs.size(); ++i) {
            LegUnit& leg = k.legs[i];
            const int number = leg_number(leg.leg);
            const auto it = placed.find({k.kind, number});
            // Every leg of `units` must be placed, or no pools are built and the existing pools
            // are left as they were.
            if (it == placed.end()) {
                if (error) *error = "the strata file gives " + leg_name(k.kind, number) + " no stratum";
                return false;
            }
            leg.stratum = it->second->stratum;
            leg.unit = it->second->unit;
            add_leg(by_stratum[leg.stratum], *it->second, strata.units_given, k.kind == LegKind::CircleBack, i);
        }
    // The pools are rebuilt from scratch, so a second call does not add to the first.
    units.pools.clear();
    for (const std::string& name : strata.names) {
        // A stratum named in the strata file but holding no legs gets an empty entry here, and so
        // empty pools.
        StratumPools& p = by_stratum[name];
        if (strata.units_given) {
            DrawPool pool{name, {}};
            for (const std::string& u : p.unit_order) pool.bundles.push_back(p.units[u]);
            units.pools.push_back(std::move(pool));
            continue;
        }
        // Without units each stratum gives two pools, circle-back first, so there are twice as
        // many pools as strata.
        units.pools.push_back({name, one_leg_each(p.circle_legs)});
        units.pools.push_back({name, one_leg_each(p.single_legs)});
    }
    return true;
}

ReplicateAnswers replicate_answers(const SurveyUnits& units, std::uint64_t seed, int replicate, const ReplicateFit& fit,
                                   const std::vector<StratumSize>& sizes) {
    ReplicateAnswers a;
    // A failed fit or tables that cannot be built leave `ok` false and every answer empty.
    if (fit.failed()) return a;
    // Uses the same seed and replicate number as the replicate's fit, so the legs drawn here are
    // the ones that fit saw.
    const SurveyUnits drawn = resample_legs(units, seed, replicate);
    auto tables = std::make_unique<SurveyTables>();
    if (!build_tables(drawn, *tables, nullptr)) return a;
    std::vector<EffortLeg> legs;
    for (const SurveyLeg& l : survey_legs(*tables)) {
        const std::vector<LegUnit>& kind = l.kind == LegKind::CircleBack ? drawn.circle : drawn.single;
        // Leg numbers count from 1 within their kind; a number with no drawn leg of that kind is
        // skipped.
        if (l.number < 1 || static_cast<std::size_t>(l.number) > kind.size()) continue;
        const LegUnit& u = kind[static_cast<std::size_t>(l.number - 1)];
        legs.push_back({u.stratum, u.unit, l.length_km, l.left_code, l.right_code, l.n});
    }
    const DetectionValues x = DetectionValues::of(fit.estimates);
    StripFit strip;
    strip.esw = x.esw;
    strip.eswmod = x.eswmod;
    // Gives one row per stratum of `sizes`, then a total; densities and abundances are pushed in
    // that order.
    const AbundanceTable table = estimate_abundance(legs, sizes, strip);
    for (const AbundanceRow& r : table.strata) {
        a.density.push_back(r.density);
        a.abundance.push_back(r.abundance);
    }
    a.density.push_back(table.total.density);
    a.abundance.push_back(table.total.abundance);
    const DetectionCurves c = scale_detection_functions(x);
    // With invalid curves the densities are filled but `ok` stays false, so the replicate is left
    // out of the summary and the columns.
    if (!c.valid) return a;
    const TracklineDetection t = trackline_detection(c, std::nullopt, std::nullopt);
    a.g0_good = t.good;
    a.g0_moderate = t.moderate;
    a.mean_good = t.mean_good;
    a.mean_moderate = t.mean_moderate;
    a.ok = true;
    return a;
}

std::vector<ReplicateAnswers> all_replicate_answers(const SurveyUnits& units, std::uint64_t seed,
                                                    const std::vector<ReplicateFit>& fits,
                                                    const std::vector<StratumSize>& sizes) {
    std::vector<ReplicateAnswers> out;
    out.reserve(fits.size());
    for (std::size_t i = 0; i < fits.size(); ++i)
        out.push_back(replicate_answers(units, seed, static_cast<int>(i + 1), fits[i], sizes));
    return out;
}

AnswersSummary summarise_answers(const std::vector<ReplicateAnswers>& answers, std::size_t strata) {
    AnswersSummary s;
    std::vector<const ReplicateAnswers*> ok;
    for (const ReplicateAnswers& a : answers)
        if (a.ok) ok.push_back(&a);
    s.used = static_cast<int>(ok.size());
    // Collects one value from each usable replicate and passes them to spread_of.
    const auto over = [&](auto value) {
        std::vector<double> v;
        for (const ReplicateAnswers* a : ok) v.push_back(value(*a));
        return spread_of(std::move(v));
    };
    // Rows 0 to strata - 1 are the strata and row `strata` is the total, so strata + 1 spreads are
    // built.
    for (std::size_t row = 0; row <= strata; ++row) {
        s.density.push_back(over([row](const ReplicateAnswers& a) { return a.density[row]; }));
        s.abundance.push_back(over([row](const ReplicateAnswers& a) { return a.abundance[row]; }));
    }
    s.g0_good = over([](const ReplicateAnswers& a) { return a.g0_good; });
    s.g0_moderate = over([](const ReplicateAnswers& a) { return a.g0_moderate; });
    s.mean_good = over([](const ReplicateAnswers& a) { return a.mean_good; });
    s.mean_moderate = over([](const ReplicateAnswers& a) { return a.mean_moderate; });
    return s;
}

void add_bootstrap(AbundanceTable& table, const AnswersSummary& s) {
    table.bootstrap_used = s.used;
    const auto put = [](AbundanceRow& row, const Spread& d, const Spread& n) {
        row.boot_density_se = d.se;
        row.boot_density_lcl = d.low;
        row.boot_density_ucl = d.high;
        row.boot_abundance_se = n.se;
        row.boot_abundance_lcl = n.low;
        row.boot_abundance_ucl = n.high;
    };
    const std::size_t strata = table.strata.size();
    // A summary with a different row count (say 2 strata + 1 for a table of 3) leaves the
    // bootstrap columns of every row unset.
    if (s.density.size() != strata + 1) return;
    for (std::size_t i = 0; i < strata; ++i) put(table.strata[i], s.density[i], s.abundance[i]);
    put(table.total, s.density[strata], s.abundance[strata]);
}

ExtraColumns answer_columns(const std::vector<ReplicateAnswers>& answers, const std::vector<StratumSize>& sizes) {
    ExtraColumns e;
    for (const StratumSize& s : sizes) {
        e.names.push_back("density_" + s.name);
        e.names.push_back("abundance_" + s.name);
    }
    for (const char* n :
         {"density_total", "abundance_total", "g0_good", "g0_moderate", "mean_strip_good", "mean_strip_moderate"})
        e.names.emplace_back(n);
    // A replicate that is not ok gives an empty row, so the CSV still has one row per replicate.
    for (const ReplicateAnswers& a : answers) {
        std::vector<double> v;
        if (a.ok) {
            for (std::size_t i = 0; i < a.density.size(); ++i) {
                v.push_back(a.density[i]);
                v.push_back(a.abundance[i]);
            }
            v.insert(v.end(), {a.g0_good, a.g0_moderate, a.mean_good, a.mean_moderate});
        }
        e.values.push_back(std::move(v));
    }
    return e;
}

BootstrapAnswers bootstrap_answers(const StrataRun& strata, const SurveyUnits& units, std::uint64_t seed,
                                   const std::vector<ReplicateFit>& fits, const FitResult& r, int free) {
    BootstrapAnswers b;
    const std::vector<StratumSize> sizes = strata.sizes();
    const std::vector<ReplicateAnswers> answers = all_replicate_answers(units, seed, fits, sizes);
    b.table = abundance_table(strata, r, free);
    b.summary = summarise_answers(answers, sizes.size());
    add_bootstrap(b.table, b.summary);
    b.columns = answer_columns(answers, sizes);
    const DetectionCurves c = scale_detection_functions(DetectionValues::of(r.estimates));
    // When the full-data curves are invalid, the estimates are printed as "-" while the bootstrap
    // spreads are still shown.
    const TracklineDetection t = c.valid ? trackline_detection(c, std::nullopt, std::nullopt) : TracklineDetection{};
    const struct {
        const char* name;
        double estimate;
        const Spread& spread;
    } rows[] = {{"g0_good", t.good, b.summary.g0_good},
                {"g0_moderate", t.moderate, b.summary.g0_moderate},
                {"mean_strip_good", t.mean_good, b.summary.mean_good},
                {"mean_strip_moderate", t.mean_moderate, b.summary.mean_moderate}};
    std::vector<std::vector<std::string>> cells = {
        {"detection", "estimate", "bootstrap_se", "bootstrap_lcl", "bootstrap_ucl"}};
    b.json = ",\n  \"g0_bootstrap\": {";
    for (const auto& row : rows) {
        const Spread& s = row.spread;
        cells.push_back({row.name, c.valid ? printed_cell(row.estimate) : "-", printed_cell(s.se), printed_cell(s.low),
                         printed_cell(s.high)});
        // Only the first row, whose name pointer is rows[0].name, goes without a leading ", ".
        b.json += std::string(row.name == rows[0].name ? "" : ", ") + json_string(row.name) +
                  ": {\"se\": " + json_number(s.se) + ", \"lcl\": " + json_number(s.low) +
                  ", \"ucl\": " + json_number(s.high) + "}";
    }
    // The abundance member goes before the g0_bootstrap member, and the closing brace ends
    // g0_bootstrap; the leading ",\n" lets the text follow earlier members of an enclosing object.
    b.json = ",\n  \"abundance\": " + abundance_json(b.table) + b.json + "}";
    b.text = "g(0) and mean detection probability within the strip, bootstrap SE and 95 % percentile interval\n" +
             aligned_rows(cells) + abundance_text(b.table);
    return b;
}

}  // namespace lumbrith::analysis
