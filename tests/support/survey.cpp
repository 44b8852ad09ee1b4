#include "tests/support/survey.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace lumbrith::testing {

ByParameter<PackedParameter> default_parameters() {
    ByParameter<PackedParameter> parms;
    for (const Parameter p : ALL_PARAMETERS) {
        const ModelParameter& m = model_parameter(p);
        parms[p] = {m.start, 1, m.lower, m.upper};
    }
    return parms;
}

namespace {

// A group's row of IGROUP: its leading rows `lfirst`..`llast` and trailing rows
// `tfirst`..`tlast` (0, 0 for none); the own values are left at 0.
std::array<int, 14> group_row(int lfirst, int llast, int tfirst, int tlast) {
    std::array<int, 14> row{};
    row[0] = lfirst;
    row[1] = tfirst;
    row[2] = tlast;
    row[3] = lfirst;
    row[4] = llast;
    return row;
}

// The builder's rows seen as the engine's tables, numbered from 1.
struct Rows {
    const Survey& s;
    int NL = static_cast<int>(s.dl.size()), NT = static_cast<int>(s.dt.size());
    int NGROUP = static_cast<int>(s.igroup.size()), NSINGLE = static_cast<int>(s.isingle.size());
    double DL(int r, int c) const { return s.dl[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]; }
    double DT(int r, int c) const { return s.dt[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]; }
    int IT(int r, int c) const { return s.it[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 2)]; }
    int IGROUP(int r, int c) const {
        return s.igroup[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
    }
    int ISINGLE(int r, int c) const {
        return s.isingle[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
    }
};

}  // namespace

std::vector<int> full_free_list() { return {FULL_FREE_LIST.begin(), FULL_FREE_LIST.end()}; }
std::vector<int> hazard_free_list() { return {HAZARD_FREE_LIST.begin(), HAZARD_FREE_LIST.end()}; }

Survey::Packed Survey::pack() const {
    Packed p;
    int k = 0;
    for (int v : ifree) p.iuser[packed::IFREE - 1 + k++] = v;
    p.n = static_cast<int>(ifree.size());
    p.iuser[packed::N - 1] = p.n;
    pack_tables(Rows{*this}, p.iuser.data(), p.user.data());

    p.user[packed::DELT - 1] = delt;
    p.user[packed::SURVEY_SECONDS - 1] = 0.0;
    for (const Parameter j : ALL_PARAMETERS) {
        const PackedParameter& q = parms[j];
        const int k = engine_number(j);
        p.user[packed::parm_place(k, packed::Parm::start) - 1] = q.start;
        p.user[packed::parm_place(k, packed::Parm::scale) - 1] = q.fact;
        p.user[packed::parm_place(k, packed::Parm::lower) - 1] = q.lower;
        p.user[packed::parm_place(k, packed::Parm::upper) - 1] = q.upper;
    }

    p.x.assign(12, 0.0);
    p.bl.assign(12, 0.0);
    p.bu.assign(12, 0.0);
    for (int i = 0; i < p.n; ++i) {
        const PackedParameter& q = parms[parameter_of_number(ifree[i])];
        p.x[i] = q.start * q.fact;
        p.bl[i] = q.lower * q.fact;
        p.bu[i] = q.upper * q.fact;
    }
    return p;
}

namespace {

// Perpendicular distance drawn from the default hazard-rate detection function
// (scale HAZA, shape HAZB) on [-0.5, 0.5] km (rejection sampling).
double draw_distance(std::mt19937_64& rng) {
    const double a = model_parameter(Parameter::HAZA).start, b = model_parameter(Parameter::HAZB).start;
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
        const int nlead = std::max(1, std::min(lead_left - (circles_left - 1), lead_left / circles_left + pick(-1, 1)));
        const int ntrail = circles_left == 1
                               ? trailing_left
                               : std::clamp(trailing_left / circles_left + pick(-1, 1), 0, std::min(trailing_left, 3));
        trailing_left -= ntrail;
        const int code = codes[pick(0, 6)];
        const int lfirst = static_cast<int>(s.dl.size()) + 1;
        for (int i = 0; i < nlead; ++i) {
            const double heading = unit(rng) * 6.283185307179586;
            s.dl.push_back({0.3 + 2.4 * unit(rng), draw_distance(rng), 0.02 * (unit(rng) - 0.5),
                            0.02 * (unit(rng) - 0.5), static_cast<double>(code), static_cast<double>(g + 1),
                            std::cos(heading), std::sin(heading)});
        }
        const int llast = static_cast<int>(s.dl.size());
        const int tfirst = ntrail > 0 ? static_cast<int>(s.dt.size()) + 1 : 0;
        for (int i = 0; i < ntrail; ++i) {
            const auto& near = s.dl[lfirst - 1 + pick(0, nlead - 1)];
            const double heading = unit(rng) * 6.283185307179586;
            s.dt.push_back({near[0] + 0.05 + 0.2 * (unit(rng) - 0.5), near[1] + 0.2 * (unit(rng) - 0.5),
                            0.02 * (unit(rng) - 0.5), 0.02 * (unit(rng) - 0.5), std::cos(heading), std::sin(heading)});
            s.it.push_back({lfirst, llast, 0});
        }
        const int tlast = ntrail > 0 ? static_cast<int>(s.dt.size()) : 0;
        std::array<int, 14> row = group_row(lfirst, llast, tfirst, tlast);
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
        s.dl.push_back({10.0 * unit(rng), draw_distance(rng), 0.0, 0.0, static_cast<double>(codes[pick(0, 6)]), 0.0,
                        std::cos(heading), std::sin(heading)});
    }
    for (int i = 0; i < shape.legs; ++i) s.isingle.push_back({pick(20000, 80000), i % 2 ? 22 : 11, 0, 0, 0, 0});
    return s;
}

}  // namespace lumbrith::testing

namespace lumbrith::testing {

namespace {

double unit_hazard(double a, double b, double y) {
    const double ay = std::fabs(y);
    return ay < 1e-50 ? 1.0 : 1 - std::exp(-std::pow(a / ay, b));
}

double unit_strip(double a, double b) {
    const double step = static_cast<double>(0.01f);
    double s = step * unit_hazard(a, b, -0.5);
    for (int i = -49; i <= 50; ++i) s += step * unit_hazard(a, b, i * step);
    return s;
}

}  // namespace

Survey simulate_survey(const SimulationSettings& c, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double good_height = std::min(1.0, c.esw / unit_strip(c.haza, c.hazb));
    const double mod_scale = c.haza_redu * c.haza;
    const double mod_height = std::min(1.0, c.eswmod / unit_strip(mod_scale, c.hazb));

    Survey s;
    s.ifree = full_free_list();
    const std::pair<Parameter, double> truth[] = {{Parameter::ENCP, c.encp},
                                                  {Parameter::ESW, c.esw},
                                                  {Parameter::ESWMOD, c.eswmod},
                                                  {Parameter::ENCPSINGLE, c.encpsingle},
                                                  {Parameter::HAZA, c.haza},
                                                  {Parameter::HAZB, c.hazb},
                                                  {Parameter::DSD, c.dsd},
                                                  {Parameter::SWIM, 0.0},
                                                  {Parameter::DELAY, c.delay},
                                                  {Parameter::ALERT, c.alert},
                                                  {Parameter::HAZA_REDU, c.haza_redu}};
    for (const auto& [p, v] : truth) s.parms[p].start = v;
    // With 200 s between passes the lateral movement of the speed classes
    // (sd DSD/200 km/s) has the sd DSD of the displacement density.
    s.delt = 200;

    const double straight = 3.0, half_width = 1.0;
    for (int g = 1; g <= c.circles; ++g) {
        const bool moderate = unit(rng) < c.moderate_share;
        const double scale = moderate ? mod_scale : c.haza, height = moderate ? mod_height : good_height;
        auto seen = [&](double y, double factor) {
            return unit(rng) < std::min(1.0, factor * height * unit_hazard(scale, c.hazb, y));
        };
        struct Animal {
            double x, y, xt, yt;
            bool lead, trail;
        };
        std::vector<Animal> animals;
        while (true) {  // a circle exists only when the leading pass saw an animal
            animals.clear();
            std::poisson_distribution<int> count(c.encp * straight * 2 * half_width);
            const int n = count(rng);
            bool any = false;
            for (int i = 0; i < n; ++i) {
                Animal a{straight * unit(rng), half_width * (2 * unit(rng) - 1), 0, 0, false, false};
                a.xt = a.x - c.delay - c.dsd * normal(rng);
                a.yt = a.y - c.dsd * normal(rng);
                a.lead = seen(a.y, 1.0);
                a.trail = seen(a.yt, c.alert);
                any = any || a.lead;
                if (a.lead || a.trail) animals.push_back(a);
            }
            if (any) break;
        }
        const int lfirst = static_cast<int>(s.dl.size()) + 1;
        for (const Animal& a : animals)
            if (a.lead) s.dl.push_back({a.x, a.y, 0, 0, moderate ? 22.0 : 11.0, static_cast<double>(g), 1, 0});
        const int llast = static_cast<int>(s.dl.size());
        const int tfirst = static_cast<int>(s.dt.size()) + 1;
        for (const Animal& a : animals)
            if (a.trail) {
                s.dt.push_back({a.xt, a.yt, 0, 0, 1, 0});
                s.it.push_back({lfirst, llast, 0});
            }
        const int tlast = static_cast<int>(s.dt.size());
        std::array<int, 14> row{};
        row[0] = lfirst;
        row[1] = tlast >= tfirst ? tfirst : 0;
        row[2] = tlast >= tfirst ? tlast : 0;
        row[3] = lfirst;
        row[4] = llast;
        if (c.own_values) {
            row[5] = 28800 + 600 * g;
            row[6] = 3000;
            row[7] = 200;
            row[8] = moderate ? 22 : 11;
            row[9] = 0;
        }
        s.igroup.push_back(row);
    }
    for (int leg = 0; leg < 2; ++leg) {
        const bool moderate = leg == 1;
        const double scale = moderate ? mod_scale : c.haza, height = moderate ? mod_height : good_height;
        const double width = moderate ? c.eswmod : c.esw;
        std::poisson_distribution<int> count(c.encpsingle * width * c.leg_km);
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            double y;
            do y = 2 * unit(rng) - 1;
            while (unit(rng) >= height * unit_hazard(scale, c.hazb, y));
            s.dl.push_back({c.leg_km * unit(rng), y, 0, 0, moderate ? 22.0 : 11.0, 0, 1, 0});
        }
        s.isingle.push_back({static_cast<int>(c.leg_km * 1000), moderate ? 22 : 11, 0, 0, 0, 0});
    }
    return s;
}

void add_dense_circle(Survey& s, int leading, int trailing, int range_rows, bool own_values, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int g = static_cast<int>(s.igroup.size()) + 1;
    const double straight = 0.2 * std::max(leading, 1);  // km
    const int lfirst = static_cast<int>(s.dl.size()) + 1;
    for (int i = 0; i < leading; ++i) {
        const double heading = unit(rng) * 6.283185307179586;
        s.dl.push_back({straight * (i + unit(rng)) / leading, draw_distance(rng), 0.02 * (unit(rng) - 0.5),
                        0.02 * (unit(rng) - 0.5), 11.0, static_cast<double>(g), std::cos(heading), std::sin(heading)});
    }
    const int llast = static_cast<int>(s.dl.size());
    const int width = range_rows <= 0 || range_rows > leading ? leading : range_rows;
    const int tfirst = trailing > 0 ? static_cast<int>(s.dt.size()) + 1 : 0;
    for (int i = 0; i < trailing; ++i) {
        const double along = straight * (i + unit(rng)) / trailing;
        const double heading = unit(rng) * 6.283185307179586;
        s.dt.push_back({along + 0.05, draw_distance(rng), 0.02 * (unit(rng) - 0.5), 0.02 * (unit(rng) - 0.5),
                        std::cos(heading), std::sin(heading)});
        if (leading == 0) {  // nothing to re-sight: an empty range
            s.it.push_back({lfirst, lfirst - 1, 0});
            continue;
        }
        // The `width` leading rows around the one nearest along the track.
        const int nearest = std::clamp(static_cast<int>(along / straight * leading), 0, leading - 1);
        const int first = std::clamp(nearest - width / 2, 0, leading - width);
        s.it.push_back({lfirst + first, lfirst + first + width - 1, 0});
    }
    const int tlast = trailing > 0 ? static_cast<int>(s.dt.size()) : 0;
    std::array<int, 14> row = group_row(lfirst, llast, tfirst, tlast);
    if (own_values) {
        row[5] = 3600 * 8 + 600 * g;
        row[6] = static_cast<int>(straight * 1000);
        row[7] = pick(150, 420);
        row[8] = 11;
        row[9] = pick(-150, 150);
    }
    s.igroup.push_back(row);
}

}  // namespace lumbrith::testing
