#include "analysis/core/model_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/core/json_text.h"
#include "common/core/numtext.h"

namespace lumbrith::analysis {

std::string table_number(double v) {
    if (!std::isfinite(v)) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

void order_by_aic(std::vector<ModelRow>& rows) {
    double least = std::numeric_limits<double>::infinity();
    for (ModelRow& r : rows) {
        r.aic = 2 * r.f + 2 * r.k;
        least = std::min(least, r.aic);
    }
    for (ModelRow& r : rows) r.delta_aic = r.aic - least;
    std::stable_sort(rows.begin(), rows.end(), [](const ModelRow& a, const ModelRow& b) { return a.aic < b.aic; });
}

std::string model_table(const std::vector<ModelRow>& rows) {
    const auto sd = [](bool ok, double v) { return ok ? table_number(v) : std::string("n/a"); };
    std::size_t width = 9;
    for (const ModelRow& r : rows) width = std::max(width, r.free_list.size());
    const auto pad = [](std::string s, std::size_t w) { return s.size() < w ? s + std::string(w - s.size(), ' ') : s; };
    std::string out = pad("free list", width) + "  " + pad("k", 3) + "  " + pad("F", 11) + "  " + pad("AIC", 11) +
                      "  " + pad("dAIC", 11) + "  " + pad("ESW", 11) + "  " + pad("sd_ESW", 11) + "  " +
                      pad("ESWMOD", 11) + "  " + pad("sd_ESWMOD", 11) + "  IFAIL\n";
    for (const ModelRow& r : rows)
        out += pad(r.free_list, width) + "  " + pad(std::to_string(r.k), 3) + "  " + pad(table_number(r.f), 11) + "  " +
               pad(table_number(r.aic), 11) + "  " + pad(table_number(r.delta_aic), 11) + "  " +
               pad(table_number(r.esw), 11) + "  " + pad(sd(r.have_sd_esw, r.sd_esw), 11) + "  " +
               pad(table_number(r.eswmod), 11) + "  " + pad(sd(r.have_sd_eswmod, r.sd_eswmod), 11) + "  " +
               std::to_string(r.ifail) + "\n";
    return out;
}

std::string model_json(const std::vector<ModelRow>& rows) {
    const auto sd = [](bool ok, double v) { return ok ? json_number(v) : std::string("null"); };
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ModelRow& r = rows[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"free\": " + json_string(r.free_list) +
               ", \"k\": " + std::to_string(r.k) + ", \"F\": " + json_number(r.f) + ", \"AIC\": " + json_number(r.aic) +
               ", \"dAIC\": " + json_number(r.delta_aic) + ", \"ESW\": " + json_number(r.esw) +
               ", \"sd_ESW\": " + sd(r.have_sd_esw, r.sd_esw) + ", \"ESWMOD\": " + json_number(r.eswmod) +
               ", \"sd_ESWMOD\": " + sd(r.have_sd_eswmod, r.sd_eswmod) + ", \"ifail\": " + std::to_string(r.ifail) +
               "}";
    }
    return out + (rows.empty() ? "]" : "\n  ]");
}

}  // namespace lumbrith::analysis
