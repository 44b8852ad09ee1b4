#include "analysis/core/abundance_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "analysis/core/json_text.h"
#include "analysis/core/run_control.h"
#include "common/core/numtext.h"

namespace lumbrith::analysis {

std::vector<EffortLeg> effort_legs(const std::vector<SurveyLeg>& legs, const Strata& strata) {
    std::map<std::pair<LegKind, int>, const StratumLeg*> placed;
    for (const StratumLeg& s : strata.legs) placed[{s.kind, s.leg}] = &s;
    std::vector<EffortLeg> out;
    for (const SurveyLeg& l : legs) {
        const auto it = placed.find({l.kind, l.number});
        if (it == placed.end()) continue;
        out.push_back({it->second->stratum, it->second->unit, l.length_km, l.left_code, l.right_code, l.n});
    }
    return out;
}

// A value of the printed table: six significant digits, "-" where it cannot
// be formed (the JSON and CSV carry every digit).
std::string printed_cell(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", *v);
    return text;
}

// Rows of cells as columns padded to their widest cell, names left-aligned
// and numbers right-aligned.
std::string aligned_rows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], row[c].size());
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(width[c] - row[c].size(), ' ');
            line += c == 0 ? row[c] + pad : "  " + pad + row[c];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::vector<StratumSize> StrataRun::sizes() const {
    std::vector<StratumSize> out;
    for (const StratumArea& a : areas) out.push_back({a.stratum, a.area_km2});
    return out;
}

AbundanceTable abundance_table(const StrataRun& s, const FitResult& r, int free) {
    StripFit fit;
    fit.esw = r.estimates[Parameter::ESW];
    fit.eswmod = r.estimates[Parameter::ESWMOD];
    if (r.sd && r.sd->covariance_ok) {
        fit.covariance_ok = true;
        fit.var_esw = r.sd->c11;
        fit.var_eswmod = r.sd->c22;
        fit.cov = r.sd->c12;
    }
    int counted = 0;
    for (const SurveyLeg& l : s.legs) counted += l.n;
    fit.df_detection = counted - free;
    return estimate_abundance(effort_legs(s.legs, s.strata), s.sizes(), fit);
}

namespace {

using Columns = std::vector<std::pair<const char*, std::optional<double>>>;

// The bootstrap's columns of a row.
Columns bootstrap_columns(const AbundanceRow& r) {
    return {{"bootstrap_density_se", r.boot_density_se},       {"bootstrap_density_lcl", r.boot_density_lcl},
            {"bootstrap_density_ucl", r.boot_density_ucl},     {"bootstrap_abundance_se", r.boot_abundance_se},
            {"bootstrap_abundance_lcl", r.boot_abundance_lcl}, {"bootstrap_abundance_ucl", r.boot_abundance_ucl}};
}

// The columns of one row, name and value (empty where it cannot be formed),
// in the order of the JSON record and the CSV; the bootstrap's at the end when
// the table has them.
Columns columns(const AbundanceRow& r, bool bootstrap) {
    Columns c = {{"area", r.area_km2},
                 {"units", r.units},
                 {"effort_km", r.effort_km},
                 {"good_side_km", r.good_side_km},
                 {"moderate_side_km", r.moderate_side_km},
                 {"n", r.n},
                 {"encounter_rate", r.encounter_rate},
                 {"covered_area", r.covered_area},
                 {"density", r.density},
                 {"density_se", r.density_se},
                 {"density_cv", r.cv},
                 {"density_lcl", r.density_lcl},
                 {"density_ucl", r.density_ucl},
                 {"abundance", r.abundance},
                 {"abundance_se", r.abundance_se},
                 {"abundance_cv", r.cv},
                 {"abundance_lcl", r.abundance_lcl},
                 {"abundance_ucl", r.abundance_ucl},
                 {"cv_encounter_rate", r.cv_encounter_rate},
                 {"cv_detection", r.cv_detection},
                 {"df", r.df}};
    if (bootstrap)
        for (const auto& b : bootstrap_columns(r)) c.push_back(b);
    return c;
}

std::string json_row(const AbundanceRow& r, bool bootstrap) {
    std::string s = "{\"stratum\": " + json_string(r.stratum);
    for (const auto& [name, value] : columns(r, bootstrap))
        s += std::string(", \"") + name + "\": " + json_number(value);
    return s + "}";
}

// The strata's rows, then the total.
std::vector<const AbundanceRow*> table_rows(const AbundanceTable& table) {
    std::vector<const AbundanceRow*> rows;
    for (const AbundanceRow& r : table.strata) rows.push_back(&r);
    rows.push_back(&table.total);
    return rows;
}

std::string csv_number(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return {};
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, *v).ptr);
}

std::string csv_text(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (const char c : s) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::string abundance_text(const AbundanceTable& table) {
    const bool boot = table.bootstrap_used > 0;
    std::vector<std::vector<std::string>> effort = {{"stratum", "area_km2", "units", "effort_km", "good_side_km",
                                                     "moderate_side_km", "n", "encounter_rate", "cv_encounter_rate",
                                                     "covered_area_km2"}};
    std::vector<std::string> interval_heads = {"se", "cv", "lcl", "ucl", "df", "cv_detection"};
    if (boot) interval_heads.insert(interval_heads.end(), {"bootstrap_se", "bootstrap_lcl", "bootstrap_ucl"});
    std::vector<std::vector<std::string>> density = {{"stratum", "density"}}, abundance = {{"stratum", "abundance"}};
    for (const std::string& h : interval_heads) {
        density[0].push_back(h);
        abundance[0].push_back(h);
    }
    const std::vector<const AbundanceRow*> rows = table_rows(table);
    for (const AbundanceRow* r : rows) {
        effort.push_back({r->stratum, printed_cell(r->area_km2), printed_cell(r->units), printed_cell(r->effort_km),
                          printed_cell(r->good_side_km), printed_cell(r->moderate_side_km), printed_cell(r->n),
                          printed_cell(r->encounter_rate), printed_cell(r->cv_encounter_rate),
                          printed_cell(r->covered_area)});
        density.push_back({r->stratum, printed_cell(r->density), printed_cell(r->density_se), printed_cell(r->cv),
                           printed_cell(r->density_lcl), printed_cell(r->density_ucl), printed_cell(r->df),
                           printed_cell(r->cv_detection)});
        abundance.push_back({r->stratum, printed_cell(r->abundance), printed_cell(r->abundance_se), printed_cell(r->cv),
                             printed_cell(r->abundance_lcl), printed_cell(r->abundance_ucl), printed_cell(r->df),
                             printed_cell(r->cv_detection)});
        if (boot) {
            for (const auto& v : {r->boot_density_se, r->boot_density_lcl, r->boot_density_ucl})
                density.back().push_back(printed_cell(v));
            for (const auto& v : {r->boot_abundance_se, r->boot_abundance_lcl, r->boot_abundance_ucl})
                abundance.back().push_back(printed_cell(v));
        }
    }
    std::string out =
        "effort and encounter rate by stratum (area km2; effort km of leg, the good and moderate "
        "sides once per side; encounter rate sightings per km of leg; covered area km2)\n" +
        aligned_rows(effort) + "density (animals per km2), 95 % log-normal interval" +
        (boot ? " and bootstrap percentile interval" : "") + "\n" + aligned_rows(density) +
        "abundance (animals), 95 % log-normal interval" + (boot ? " and bootstrap percentile interval" : "") + "\n" +
        aligned_rows(abundance);
    if (boot)
        out += "bootstrap: " + std::to_string(table.bootstrap_used) +
               " replicates, sampling units resampled within strata\n";
    for (const AbundanceRow* r : rows)
        for (const std::string& n : r->notes) out += "note: " + r->stratum + ": " + n + "\n";
    return out;
}

std::string abundance_json(const AbundanceTable& table) {
    std::string s = "{\"strata\": [";
    const bool boot = table.bootstrap_used > 0;
    for (std::size_t i = 0; i < table.strata.size(); ++i) s += (i ? ", " : "") + json_row(table.strata[i], boot);
    s += "], \"total\": " + json_row(table.total, boot);
    if (boot) s += ", \"bootstrap_replicates\": " + std::to_string(table.bootstrap_used);
    return s + "}";
}

std::string abundance_csv(const AbundanceTable& table) {
    const bool boot = table.bootstrap_used > 0;
    std::string csv = "stratum";
    for (const auto& [name, value] : columns(table.total, boot)) csv += std::string(",") + name;
    csv += "\n";
    const std::vector<const AbundanceRow*> rows = table_rows(table);
    for (const AbundanceRow* r : rows) {
        csv += csv_text(r->stratum);
        for (const auto& [name, value] : columns(*r, boot)) csv += "," + csv_number(value);
        csv += "\n";
    }
    return csv;
}

}  // namespace lumbrith::analysis
