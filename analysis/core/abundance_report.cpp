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

bool shows(const AbundanceColumn& column, TableOutput output, bool bootstrap) {
    if (column.bootstrap && !bootstrap) return false;
    switch (output) {
        case TableOutput::Printed:
            return column.printed && column.parts != NOT_PRINTED;
        case TableOutput::Report:
            return column.label != nullptr;
        case TableOutput::Csv:
        case TableOutput::Json:
            return true;
    }
    return false;
}

// The columns of one printed part, by their place in it.
std::vector<const AbundanceColumn*> printed_part(PrintedPart part, bool bootstrap) {
    std::vector<const AbundanceColumn*> out;
    for (const AbundanceColumn* c : shown_columns(TableOutput::Printed, bootstrap))
        if (c->parts & part) out.push_back(c);
    std::stable_sort(out.begin(), out.end(),
                     [](const AbundanceColumn* a, const AbundanceColumn* b) { return a->place < b->place; });
    return out;
}

// One printed part: the line of column names, then a line per stratum and the
// total, aligned.
std::string printed_rows(PrintedPart part, const AbundanceTable& table) {
    const std::vector<const AbundanceColumn*> columns = printed_part(part, table.bootstrap_used > 0);
    std::vector<std::vector<std::string>> lines = {{"stratum"}};
    for (const AbundanceColumn* c : columns) lines[0].push_back(c->printed);
    for (const AbundanceRow* r : table_rows(table)) {
        lines.push_back({r->stratum});
        for (const AbundanceColumn* c : columns) lines.back().push_back(column_cell(*c, *r, TableOutput::Printed));
    }
    return aligned_rows(lines);
}

std::string json_row(const AbundanceRow& r, bool bootstrap) {
    std::string s = "{\"stratum\": " + json_string(r.stratum);
    for (const AbundanceColumn* c : shown_columns(TableOutput::Json, bootstrap))
        s += std::string(", \"") + c->key + "\": " + column_cell(*c, r, TableOutput::Json);
    return s + "}";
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

const std::vector<AbundanceColumn>& abundance_columns() {
    using R = AbundanceRow;
    // Each column: key, value, printed header, the printed parts that show it and
    // its place in them, report label (nullptr: not in the report), and whether
    // only a table with a bootstrap has it. The printed effort part: area, units,
    // effort, sides, n, encounter rate, its CV, covered area; the density and
    // abundance parts: estimate, SE, CV, interval, df, detection CV, then the
    // bootstrap's SE and interval.
    static const std::vector<AbundanceColumn> columns = {
        {"area", &R::area_km2, "area_km2", EFFORT_PART, 1, "area (km²)"},
        {"units", &R::units, "units", EFFORT_PART, 2, "units"},
        {"effort_km", &R::effort_km, "effort_km", EFFORT_PART, 3, "effort (km)"},
        {"good_side_km", &R::good_side_km, "good_side_km", EFFORT_PART, 4, nullptr},
        {"moderate_side_km", &R::moderate_side_km, "moderate_side_km", EFFORT_PART, 5, nullptr},
        {"n", &R::n, "n", EFFORT_PART, 6, "n"},
        {"encounter_rate", &R::encounter_rate, "encounter_rate", EFFORT_PART, 7, "n per km"},
        {"covered_area", &R::covered_area, "covered_area_km2", EFFORT_PART, 9, nullptr},
        {"density", &R::density, "density", DENSITY_PART, 1, "D (per km²)"},
        {"density_se", &R::density_se, "se", DENSITY_PART, 2, "SE D"},
        {"density_cv", &R::cv, "cv", DENSITY_PART, 3, "CV"},
        {"density_lcl", &R::density_lcl, "lcl", DENSITY_PART, 4, "D low"},
        {"density_ucl", &R::density_ucl, "ucl", DENSITY_PART, 5, "D high"},
        {"abundance", &R::abundance, "abundance", ABUNDANCE_PART, 1, "N"},
        {"abundance_se", &R::abundance_se, "se", ABUNDANCE_PART, 2, "SE N"},
        {"abundance_cv", &R::cv, "cv", ABUNDANCE_PART, 3, nullptr},
        {"abundance_lcl", &R::abundance_lcl, "lcl", ABUNDANCE_PART, 4, "N low"},
        {"abundance_ucl", &R::abundance_ucl, "ucl", ABUNDANCE_PART, 5, "N high"},
        {"cv_encounter_rate", &R::cv_encounter_rate, "cv_encounter_rate", EFFORT_PART, 8, nullptr},
        {"cv_detection", &R::cv_detection, "cv_detection", ESTIMATE_PARTS, 7, nullptr},
        {"df", &R::df, "df", ESTIMATE_PARTS, 6, nullptr},
        {"bootstrap_density_se", &R::boot_density_se, "bootstrap_se", DENSITY_PART, 8, nullptr, true},
        {"bootstrap_density_lcl", &R::boot_density_lcl, "bootstrap_lcl", DENSITY_PART, 9, nullptr, true},
        {"bootstrap_density_ucl", &R::boot_density_ucl, "bootstrap_ucl", DENSITY_PART, 10, nullptr, true},
        {"bootstrap_abundance_se", &R::boot_abundance_se, "bootstrap_se", ABUNDANCE_PART, 8, "bootstrap SE N", true},
        {"bootstrap_abundance_lcl", &R::boot_abundance_lcl, "bootstrap_lcl", ABUNDANCE_PART, 9, "bootstrap N low",
         true},
        {"bootstrap_abundance_ucl", &R::boot_abundance_ucl, "bootstrap_ucl", ABUNDANCE_PART, 10, "bootstrap N high",
         true},
    };
    return columns;
}

std::vector<const AbundanceColumn*> shown_columns(TableOutput output, bool bootstrap) {
    std::vector<const AbundanceColumn*> out;
    for (const AbundanceColumn& c : abundance_columns())
        if (shows(c, output, bootstrap)) out.push_back(&c);
    return out;
}

std::optional<double> column_value(const AbundanceColumn& column, const AbundanceRow& row) {
    return std::visit([&row](auto field) -> std::optional<double> { return row.*field; }, column.value);
}

std::string column_cell(const AbundanceColumn& column, const AbundanceRow& row, TableOutput output) {
    const std::optional<double> v = column_value(column, row);
    switch (output) {
        case TableOutput::Printed:
            return printed_cell(v);
        case TableOutput::Csv:
            return csv_number(v);
        case TableOutput::Json:
            return json_number(v);
        case TableOutput::Report:
            if (const auto* count = std::get_if<int AbundanceRow::*>(&column.value)) return std::to_string(row.**count);
            return printed_cell(v);
    }
    return {};
}

std::vector<const AbundanceRow*> table_rows(const AbundanceTable& table) {
    std::vector<const AbundanceRow*> rows;
    for (const AbundanceRow& r : table.strata) rows.push_back(&r);
    rows.push_back(&table.total);
    return rows;
}

std::string abundance_text(const AbundanceTable& table) {
    const bool boot = table.bootstrap_used > 0;
    const std::string intervals =
        std::string(", 95 % log-normal interval") + (boot ? " and bootstrap percentile interval" : "") + "\n";
    std::string out =
        "effort and encounter rate by stratum (area km2; effort km of leg, the good and moderate "
        "sides once per side; encounter rate sightings per km of leg; covered area km2)\n" +
        printed_rows(EFFORT_PART, table) + "density (animals per km2)" + intervals + printed_rows(DENSITY_PART, table) +
        "abundance (animals)" + intervals + printed_rows(ABUNDANCE_PART, table);
    if (boot)
        out += "bootstrap: " + std::to_string(table.bootstrap_used) +
               " replicates, sampling units resampled within strata\n";
    for (const AbundanceRow* r : table_rows(table))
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
    const std::vector<const AbundanceColumn*> columns = shown_columns(TableOutput::Csv, table.bootstrap_used > 0);
    std::string csv = "stratum";
    for (const AbundanceColumn* c : columns) csv += std::string(",") + c->key;
    csv += "\n";
    for (const AbundanceRow* r : table_rows(table)) {
        csv += csv_text(r->stratum);
        for (const AbundanceColumn* c : columns) csv += "," + column_cell(*c, *r, TableOutput::Csv);
        csv += "\n";
    }
    return csv;
}

}  // namespace lumbrith::analysis
