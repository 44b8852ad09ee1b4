// Quorvel's window state: the survey tables in the layout the engine unpacks,
// the latched parameter values, the detection scales and the run statistics.
// Everything the window's procedures share lives here, with no widget code, so
// that import, plots, packing and estimation run the same with or without a
// window. Tables are numbered from 1 in both dimensions, like the engine's.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace lumbrith::analysis {

inline constexpr int TABLE_ROWS = 2000;

template <class T, int Cols>
struct Rows {
    std::vector<std::array<T, Cols + 1>> v = std::vector<std::array<T, Cols + 1>>(TABLE_ROWS + 1);
    T& operator()(int r, int c) { return v[r][c]; }
    const T& operator()(int r, int c) const { return v[r][c]; }
};

// The survey tables and their counts (filled by the import or a simulated run).
struct SurveyTables {
    Rows<double, 8> DL;    // leading-pass sightings
    Rows<double, 6> DT;    // trailing-pass sightings that may be re-sightings
    Rows<int, 5> IT;       // per DT row: 2, 3 first/last candidate DL row; 4 match slot
    Rows<int, 14> IGROUP;  // circle-back legs
    Rows<int, 6> ISINGLE;  // single (effort) legs
    int NL = 0, NT = 0, NGROUP = 0, NSINGLE = 0;

    // Import results shown by the plots and the result line.
    std::string km_good_text, km_moderate_text;  // " over N. km"
    int multi_L_groups = 0;                      // circle-back legs with more than one leading sighting
    std::array<double, 6> covariate_header{};    // [1..5], 0 until a covariates file is read
    int beyond_strip = 0;                        // sightings the import left out beyond the strip
};

struct WindowState {
    SurveyTables tables;
    Rows<double, 6> trailing_sightings;  // every trailing-aircraft sighting of a simulated run
    int n_trailing = 0;
    int run_seconds = 0;  // the length of the last simulated run, s

    // Latched parameter values: true values of simulations, start values of
    // estimations; negative until the first click latches them.
    double true_ESW = -1, true_ESWmod = -1, true_haza = -1, true_haza_redu = -1, true_hazb = -1, true_dsd = -1,
           true_swim = -1, true_delay = -1, true_alert = -1;

    double surf_good = 0, surf_moderate = 0, surf_current = 0, encounter_rate = 0;

    // Run statistics.
    int run_index = 0, total_groups = 0;
    float sum_multi_L = 0;

    // Estimation summary over all estimations since start-up.
    int n_estimates = 0;
    double sum_ESW_est = 0, sumsq_ESW_est = 0;
};

}  // namespace lumbrith::analysis
