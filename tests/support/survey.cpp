#include "survey.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lumbrith::testing {

std::array<Parameter, 11> default_parameters() {
    return {{{1.0, 1, 0.001, 100},
             {0.2, 1, 0.01, 2},
             {0.1, 1, 0.01, 2},
             {1.0, 1, 0.001, 100},
             {0.23, 1, 0.1, 0.5},
             {6.3, 1, 3, 10},
             {0.2, 1, 0.01, 1},
             {0.4, 1, 0, 3},
             {0.05, 1, 0, 1},
             {1.1, 1, 1, 2},
             {0.8, 1, 0.5, 2}}};
}

std::vector<int> full_free_list() { return {1, 2, 3, 4, 7, 8, 9, 10}; }
std::vector<int> hazard_free_list() { return {5, 6, 11}; }

Survey::Packed Survey::pack() const {
    Packed p;
    int k = 0;
    for (int v : ifree) p.iuser[k++] = v;
    p.n = static_cast<int>(ifree.size());
    p.iuser[11] = p.n;
    p.iuser[12] = static_cast<int>(dl.size());
    p.iuser[13] = static_cast<int>(dt.size());
    p.iuser[14] = static_cast<int>(igroup.size());
    p.iuser[15] = static_cast<int>(isingle.size());
    k = 16;
    for (const auto& row : igroup)
        for (int v : row) p.iuser[k++] = v;
    for (const auto& row : it)
        for (int v : row) p.iuser[k++] = v;
    for (const auto& row : isingle)
        for (int v : row) p.iuser[k++] = v;

    int u = 0;
    p.user[u++] = delt;
    p.user[u++] = 0.0;
    for (const Parameter& q : parms) {
        p.user[u++] = q.start;
        p.user[u++] = q.fact;
        p.user[u++] = q.lower;
        p.user[u++] = q.upper;
    }
    for (const auto& row : dl)
        for (double v : row) p.user[u++] = v;
    for (const auto& row : dt)
        for (double v : row) p.user[u++] = v;
    u += 5;  // covariate values

    p.x.assign(12, 0.0);
    p.bl.assign(12, 0.0);
    p.bu.assign(12, 0.0);
    for (int i = 0; i < p.n; ++i) {
        const Parameter& q = parms[ifree[i] - 1];
        p.x[i] = q.start * q.fact;
        p.bl[i] = q.lower * q.fact;
        p.bu[i] = q.upper * q.fact;
    }
    return p;
}

namespace {

// Perpendicular distance drawn from a hazard-rate detection function of scale a,
// shape b on [-0.5, 0.5] km (rejection sampling).
double draw_distance(std::mt19937_64& rng, double a, double b) {
    std::uniform_real_distribution<double> y(-0.5, 0.5), u(0.0, 1.0);
    for (;;) {
        const double v = y(rng);
        const double g = std::fabs(v) < 1e-12 ? 1.0 : 1 - std::exp(-std::pow(a / std::fabs(v), b));
        if (u(rng) < g) return v;
    }
}

}  // namespace

Survey generate_survey(const SurveyShape& shape, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int codes[] = {11, 11, 11, 22, 22, 12, 21};
    const int own_codes[] = {11, 11, 22, 12, 21, 13, 31, 22, 23};

    Survey s;
    s.ifree = full_free_list();
    const int in_circles = std::min(shape.leading, std::max(shape.circles, shape.leading * 3 / 5));
    int trailing_left = shape.trailing;
    for (int g = 0; g < shape.circles; ++g) {
        const int circles_left = shape.circles - g;
        const int lead_left = in_circles - static_cast<int>(s.dl.size());
        const int nlead = std::max(1, std::min(lead_left - (circles_left - 1),
                                               lead_left / circles_left + pick(-1, 1)));
        const int ntrail = circles_left == 1
                               ? trailing_left
                               : std::clamp(trailing_left / circles_left + pick(-1, 1), 0, std::min(trailing_left, 3));
        trailing_left -= ntrail;
        const int code = codes[pick(0, 6)];
        const int lfirst = static_cast<int>(s.dl.size()) + 1;
        for (int i = 0; i < nlead; ++i) {
            const double heading = unit(rng) * 6.283185307179586;
            s.dl.push_back({0.3 + 2.4 * unit(rng), draw_distance(rng, 0.23, 6.3), 0.02 * (unit(rng) - 0.5),
                            0.02 * (unit(rng) - 0.5), static_cast<double>(code), static_cast<double>(g + 1),
                            std::cos(heading), std::sin(heading)});
        }
        const int llast = static_cast<int>(s.dl.size());
        const int tfirst = ntrail > 0 ? static_cast<int>(s.dt.size()) + 1 : 0;
        for (int i = 0; i < ntrail; ++i) {
            const auto& near = s.dl[lfirst - 1 + pick(0, nlead - 1)];
            const double heading = unit(rng) * 6.283185307179586;
            s.dt.push_back({near[0] + 0.05 + 0.2 * (unit(rng) - 0.5), near[1] + 0.2 * (unit(rng) - 0.5),
                            0.02 * (unit(rng) - 0.5), 0.02 * (unit(rng) - 0.5), std::cos(heading),
                            std::sin(heading)});
            s.it.push_back({lfirst, llast, 0});
        }
        const int tlast = ntrail > 0 ? static_cast<int>(s.dt.size()) : 0;
        std::array<int, 14> row{};
        row[0] = lfirst;
        row[1] = tfirst;
        row[2] = tlast;
        row[3] = lfirst;
        row[4] = llast;
        if (shape.own_values) {
            row[5] = 3600 * 8 + 600 * g;
            row[6] = pick(1500, 4000);
            row[7] = pick(150, 420);
            row[8] = own_codes[pick(0, 8)];
            row[9] = pick(-150, 150);
        }
        s.igroup.push_back(row);
    }
    while (static_cast<int>(s.dl.size()) < shape.leading) {
        const double heading = unit(rng) * 6.283185307179586;
        s.dl.push_back({10.0 * unit(rng), draw_distance(rng, 0.23, 6.3), 0.0, 0.0,
                        static_cast<double>(codes[pick(0, 6)]), 0.0, std::cos(heading), std::sin(heading)});
    }
    for (int i = 0; i < shape.legs; ++i) s.isingle.push_back({pick(20000, 80000), i % 2 ? 22 : 11, 0, 0, 0, 0});
    return s;
}

}  // namespace lumbrith::testing
