#include "analysis/core/abundance_report.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "analysis/core/json_text.h"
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

namespace {

std::string text_or_dash(const std::optional<double>& v) { return v ? text::general(*v) : "-"; }
std::string json_or_null(const std::optional<double>& v) { return v ? json_number(*v) : "null"; }

// The columns of one row, name and value (empty where it cannot be formed),
// in the order of the printed table, the JSON record and the CSV.
std::vector<std::pair<const char*, std::optional<double>>> columns(const AbundanceRow& r) {
    return {{"area", r.area_km2},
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
}

std::string json_row(const AbundanceRow& r) {
    std::string s = "{\"stratum\": " + json_string(r.stratum);
    for (const auto& [name, value] : columns(r)) s += std::string(", \"") + name + "\": " + json_or_null(value);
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
    std::ostringstream out;
    out << "abundance: areas km2, effort km (leg length; good and moderate sides once per side), encounter rate "
           "n per km, covered area km2, density animals per km2, 95 % log-normal intervals\n";
    out << "stratum";
    for (const auto& [name, value] : columns(table.total)) out << " " << name;
    out << "\n";
    const std::vector<const AbundanceRow*> rows = table_rows(table);
    for (const AbundanceRow* r : rows) {
        out << r->stratum;
        for (const auto& [name, value] : columns(*r)) out << " " << text_or_dash(value);
        out << "\n";
    }
    for (const AbundanceRow* r : rows)
        for (const std::string& n : r->notes) out << "note: " << r->stratum << ": " << n << "\n";
    return out.str();
}

std::string abundance_json(const AbundanceTable& table) {
    std::string s = "{\"strata\": [";
    for (std::size_t i = 0; i < table.strata.size(); ++i) s += (i ? ", " : "") + json_row(table.strata[i]);
    return s + "], \"total\": " + json_row(table.total) + "}";
}

std::string abundance_csv(const AbundanceTable& table) {
    std::string csv = "stratum";
    for (const auto& [name, value] : columns(table.total)) csv += std::string(",") + name;
    csv += "\n";
    const std::vector<const AbundanceRow*> rows = table_rows(table);
    for (const AbundanceRow* r : rows) {
        csv += csv_text(r->stratum);
        for (const auto& [name, value] : columns(*r)) csv += "," + csv_number(value);
        csv += "\n";
    }
    return csv;
}

}  // namespace lumbrith::analysis
