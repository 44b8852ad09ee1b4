// Model choice by AIC: one fit of the survey per free list, ordered by
// AIC = 2F + 2k, where F is the minimum of the negative log-likelihood and k
// the number of estimated parameters (ENCP and ENCPSINGLE included).
#pragma once

#include <string>
#include <vector>

namespace lumbrith::analysis {

struct ModelRow {
    std::string free_list;  // as given on the command line
    int k = 0;
    double f = 0, aic = 0, delta_aic = 0;
    double esw = 0, eswmod = 0;
    bool have_sd_esw = false, have_sd_eswmod = false;  // profile sd formed (and the parameter free)
    double sd_esw = 0, sd_eswmod = 0;
    int ifail = 0;
};

// A number for the text tables: six significant digits ("n/a" when undefined);
// the JSON keeps every digit.
std::string table_number(double v);

// Sets AIC and ΔAIC (AIC minus the least AIC) and sorts by AIC, ties in the
// order given.
void order_by_aic(std::vector<ModelRow>& rows);

// The table as text: a header line and one line per row, "n/a" where a
// standard deviation cannot be formed.
std::string model_table(const std::vector<ModelRow>& rows);

// The rows as a JSON array.
std::string model_json(const std::vector<ModelRow>& rows);

}  // namespace lumbrith::analysis
