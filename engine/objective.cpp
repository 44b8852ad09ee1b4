// The objective FUNCT1: the packing unpacked into the engine's state, the
// distance-only and the full likelihood.
#include "engine/engine.h"
#include "engine/movement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/hazard_kernel.h"
#include "engine/packing.h"

namespace lumbrith {

namespace {
// The logarithm of a likelihood of 0.
constexpr double LOG_ZERO = -std::numeric_limits<double>::infinity();
}  // namespace

// ---------------------------------------------------------------------------
// Objective
// ---------------------------------------------------------------------------

Engine::Engine() : work_(std::make_unique<Work>()) {}
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

void Engine::unpack(int n, const double* xc, const int* iuser, const double* user) {
    // IUSER(k) is iuser[k - 1], USER(k) is user[k - 1].
    for (int k = 1; k <= N_PARMS; ++k) IFREE[k] = iuser[packed::IFREE + k - 2];
    unpack_tables(iuser, user, *this);
    for (int t = 1; t <= NT; ++t) IT(t, 1) = 0;

    DELT = user[packed::DELT - 1];
    P = 0;  // a leg coded with no surveyed side before any circle adds nothing
    straight_ = 3.0;
    for (int k = 1; k <= N_PARMS; ++k) {
        PARMS[k] = user[packed::parm_place(k, packed::Parm::start) - 1];
        FACT[k] = user[packed::parm_place(k, packed::Parm::scale) - 1];
    }
    for (int i = 1; i <= n; ++i) PARMS[IFREE[i]] = xc[i - 1] / FACT[IFREE[i]];
    ENCP = PARMS[1];
    esw_ = PARMS[2];
    eswmod_ = PARMS[3];
    ENCPSINGLE = PARMS[4];
    HAZA = PARMS[5];
    HAZB = PARMS[6];
    DSD = PARMS[7];
    SWIM = PARMS[8];
    DELAY = PARMS[9];
    ALERT = PARMS[10];
    HAZA_REDU = PARMS[11];

    // Row 1 of each table also serves as the default cross-track error. With no
    // rows packed it reads as 0, never as what an earlier survey left there.
    if (NL == 0)
        for (int c = 1; c <= 8; ++c) DL(1, c) = 0;
    if (NT == 0)
        for (int c = 1; c <= 6; ++c) DT(1, c) = 0;
}

void Engine::FUNCT1(int n, const double* xc, double& fc, const int* iuser, const double* user) {
    unpack(n, xc, iuser, user);
    impossible_circle_ = 0;
    const double value = (IFREE[1] == 1) ? full_form() : distance_only();
    // A likelihood of 0 (−logL = +∞), and terms that are not numbers (parameters
    // far outside their bounds), read as the one value worse than all others.
    fc = std::isfinite(value) ? std::min(value, POOREST_POSSIBLE_OBJECTIVE) : IMPOSSIBLE_OBJECTIVE;
}

double Engine::strip_integral(const Sides& s) const {
    double sum = STEP_S * s(-0.5);
    for (int i = -49; i <= 50; ++i) sum = sum + STEP_S * s(i * STEP_S);
    return sum;
}

void Engine::set_both_sides(double scale, double height) {
    HAZA_L = HAZA_R = scale;
    SURF_L = SURF_R = height;
}

double Engine::distance_only() {
    set_both_sides(HAZA, 1);
    const Sides good = sides();
    const double pgood = strip_integral(good);
    set_both_sides(HAZA_REDU * HAZA, 1);
    const Sides moderate = sides();
    const double pmod = strip_integral(moderate);

    double fc = 0;
    for (int l = 1; l <= NL; ++l) {
        const int icond = static_cast<int>(DL(l, 5));
        const double y = DL(l, 2);
        const bool own_side_good = (y < 0 && icond / 10 == 1) || (y >= 0 && icond % 10 == 1);
        double density;
        if (own_side_good) {
            set_both_sides(HAZA, 1);
            density = good(y) / pgood;
        } else {
            set_both_sides(HAZA_REDU * HAZA, 1);
            density = moderate(y) / pmod;
        }
        if (!(density > 0 && std::isfinite(density))) return -LOG_ZERO;  // seen where nothing can be seen
        fc = fc + std::log(density);
    }
    return -fc;
}

void Engine::build_shifts() {
    if (DELT == shift_delt_ && DELY == CLASS_WIDTH_S) return;
    for (int i = 1; i <= N_CLASSES; ++i) shift_[i] = (i - 0.5) * DELT * DELY;
    shift_delt_ = DELT;
}

// H or H1 (by the table given) with the side values s and the shifts of the DELT
// in force, the 2·top displaced positions evaluated in one batch. Classes beyond
// `top` have weight exactly 0 and add nothing.
double Engine::moved_detection(const Sides& s, const double* ymove, int top, double yexpec) {
    double* pts = work_->points;
    double* pa = work_->pa;
    double* pb = work_->pb;
    for (int i = 1; i <= top; ++i) {
        pts[2 * i - 2] = yexpec - shift_[i];
        pts[2 * i - 1] = yexpec + shift_[i];
    }
    hazard_parts(s.shape(), pts, pa, pb, 2 * top);
    double result = 0;
    for (int i = 1; i <= top; ++i) {
        const double haz_sum = s.surf_l * (pa[2 * i - 2] + pa[2 * i - 1]) + s.surf_r * (pb[2 * i - 2] + pb[2 * i - 1]);
        result = result + haz_sum * ymove[i] / 2;
    }
    return result;
}

// The strip integral and the both-pass width of a circle depend on the heights
// and the movement weights only through a few sums over fixed positions, which
// are kept for as long as the positions and the side scales stay the same (in
// the usual fits the hazard-rate parameters are held, so they are computed once).
// With the points q_k (−0.5, then y_i), p_k (first_arg, then (base + y_i) − minus)
// and HAZ = SURF_L·a + SURF_R·b:
//   strip = SURF_L·Σ c·a(q_k) + SURF_R·Σ c·b(q_k)
//   width = ALERT·Σ_I YMOVE1(I)/2·(SURF_L²·q1_I + SURF_L·SURF_R·q2_I + SURF_R²·q3_I)
// where q1_I = Σ_k c·a(q_k)·(a(p_k − s_I) + a(p_k + s_I)), and so on.
const Engine::Width& Engine::width_parts(int slot, const SideShape& shape, double haza_l, double haza_r, double delt,
                                         double first_arg, double base, double minus) {
    Width& w = work_->widths[slot];
    const double key[Width::KEY] = {delt, first_arg, base, minus, haza_l, haza_r, shape.hazb, shape.same ? 1.0 : 0.0};
    bool same_key = w.valid;
    for (int k = 0; k < Width::KEY && same_key; ++k) same_key = (w.key[k] == key[k]);
    if (same_key) return w;

    double shift[N_CLASSES + 1];
    for (int i = 1; i <= N_CLASSES; ++i) shift[i] = (i - 0.5) * delt * CLASS_WIDTH_S;
    double q[N_STRIP], p[N_STRIP], qa[N_STRIP], qb[N_STRIP];
    q[0] = -0.5;
    p[0] = first_arg;
    for (int i = -49; i <= 50; ++i) {
        const double y = i * STEP_S;
        q[i + 50] = y;
        p[i + 50] = (base + y) - minus;
    }
    hazard_parts(shape, q, qa, qb, N_STRIP);
    w.strip_a = STEP_S * qa[0];
    w.strip_b = STEP_S * qb[0];
    for (int k = 1; k < N_STRIP; ++k) {
        w.strip_a = w.strip_a + STEP_S * qa[k];
        w.strip_b = w.strip_b + STEP_S * qb[k];
    }
    for (int i = 1; i <= N_CLASSES; ++i) w.q1[i] = w.q2[i] = w.q3[i] = 0;
    double* pts = work_->points;
    double* pa = work_->pa;
    double* pb = work_->pb;
    for (int k = 0; k < N_STRIP; ++k) {
        for (int i = 1; i <= N_CLASSES; ++i) {
            pts[2 * i - 2] = p[k] - shift[i];
            pts[2 * i - 1] = p[k] + shift[i];
        }
        hazard_parts(shape, pts, pa, pb, 2 * N_CLASSES);
        const double ca = STEP_S * qa[k], cb = STEP_S * qb[k];
        for (int i = 1; i <= N_CLASSES; ++i) {
            const double sa = pa[2 * i - 2] + pa[2 * i - 1];
            const double sb = pb[2 * i - 2] + pb[2 * i - 1];
            w.q1[i] += ca * sa;
            w.q2[i] += ca * sb + cb * sa;
            w.q3[i] += cb * sb;
        }
    }
    for (int k = 0; k < Width::KEY; ++k) w.key[k] = key[k];
    w.valid = true;
    return w;
}

double Engine::both_pass_width(const Width& w, double surf_l, double surf_r) const {
    const double ll = surf_l * surf_l, lr = surf_l * surf_r, rr = surf_r * surf_r;
    double sum = 0;
    for (int i = 1; i <= top_ymove1_; ++i) sum += YMOVE1[i] / 2 * (ll * w.q1[i] + lr * w.q2[i] + rr * w.q3[i]);
    return sum * ALERT;
}

void Engine::set_sides_from_code(int icond, double good_height, double mod_height, bool cut_back) {
    const int digits[2] = {icond / 10, icond - 10 * (icond / 10)};
    for (int side = 0; side < 2; ++side) {
        double scale, height;
        if (digits[side] == 1) {
            scale = HAZA;
            height = good_height;
        } else if (digits[side] == 2) {
            scale = HAZA_REDU * HAZA;
            height = mod_height;
        } else {
            scale = HAZA_REDU * HAZA;
            height = 0;
        }
        if (cut_back && height > 1) height = 1;
        if (side == 0) {
            HAZA_L = scale;
            SURF_L = height;
        } else {
            HAZA_R = scale;
            SURF_R = height;
        }
    }
}

// Sides of one condition digit are "alike" when the side rule gives them the
// same scale and height whatever the parameters: both good, both moderate, or
// both not surveyed.
static int digit_class(int digit) { return digit == 1 || digit == 2 ? digit : 0; }

// The movement weights of both passes for the DSD and SWIM in force: the
// trailing pass's weights mix the two tables, and classes past the last with
// weight are skipped by every sum.
void Engine::prepare_movement_weights() {
    CALC_YMOVE();
    CALC_YMOVE1();
    for (int i = 1; i <= N_CLASSES; ++i) YMOVE1[i] = (3 * YMOVE1[i] + YMOVE[i]) / 4;
    top_ymove_ = last_weighted_class(YMOVE);
    top_ymove1_ = last_weighted_class(YMOVE1);
    shift_delt_ = -1;
}

// Calibration of the heights in good and moderate conditions: the heights that
// make the strip integrals ESW and ESWMOD.
Engine::Calibration Engine::calibrate() {
    Calibration c;
    c.good_scale = HAZA;
    c.mod_scale = HAZA_REDU * HAZA;
    set_both_sides(c.good_scale, 1);
    const double hzgood = strip_integral(sides());
    set_both_sides(c.mod_scale, 1);
    const double hzmod = strip_integral(sides());
    c.good_height = esw_ / hzgood;
    c.mod_height = eswmod_ / hzmod;
    return c;
}

double Engine::full_form() {
    prepare_movement_weights();
    const Calibration c = calibrate();
    double fc = 0;
    fc = add_circles(fc, c);
    if (fc == LOG_ZERO) return -fc;
    fc = add_single_sightings(fc, c);
    if (fc == LOG_ZERO) return -fc;
    fc = add_effort_legs(fc);
    return -fc;
}

double Engine::add_circles(double fc, const Calibration& c) {
    const double avg_xtel = DL(1, 3);
    const double avg_xtet = DT(1, 3);

    // Both-pass widths of circles without their own values, taken with the
    // survey's default time between passes; only circles that need them pay for
    // them. A height above 1 is cut back to 1 as in every circle: uncut, a
    // probability above 1 would make the expected number of animals seen in the
    // circle negative and the likelihood unbounded for wide strips.
    const double default_delt = DELT;
    auto default_p11 = [&](int slot, double scale, double uncut) {
        const double height = std::min(uncut, 1.0);
        const Sides s(scale, scale, height, height, HAZB);
        const Width& w =
            width_parts(slot, s.shape(), scale, scale, default_delt, (avg_xtel - avg_xtet) - 0.5, avg_xtel, avg_xtet);
        return both_pass_width(w, height, height);
    };
    double p11good = 0, p11mod = 0;
    bool have_p11good = false, have_p11mod = false;

    double p11 = 0;
    for (int g = 1; g <= NGROUP; ++g) {
        if (IGROUP(g, 1) == 0) continue;
        const int icond = static_cast<int>(DL(IGROUP(g, 1), 5));
        if (icond == 11) {
            P = esw_;
            if (!have_p11good) {
                p11good = default_p11(MAX_GROUP + 1, c.good_scale, c.good_height);
                have_p11good = true;
            }
            p11 = p11good;
            set_both_sides(c.good_scale, c.good_height);
        } else {
            P = eswmod_;
            if (!have_p11mod) {
                p11mod = default_p11(MAX_GROUP + 2, c.mod_scale, c.mod_height);
                have_p11mod = true;
            }
            p11 = p11mod;
            set_both_sides(c.mod_scale, c.mod_height);
        }
        if (SURF_L > 1) SURF_L = 1;
        if (SURF_R > 1) SURF_R = 1;
        const int tfirst = IGROUP(g, 2), tlast = IGROUP(g, 3);
        const int lfirst = IGROUP(g, 4), llast = IGROUP(g, 5);

        if (IGROUP(g, 6) > 0) p11 = use_own_values(g, c);
        build_shifts();

        SUMGROUPLIK = circle_probability(sides(), tfirst, tlast, lfirst, llast);
        const double at_least_one = 1 - std::exp(-straight_ * P * ENCP);
        SUMGROUPLIK = SUMGROUPLIK / at_least_one;
        if (!(SUMGROUPLIK > 0 && std::isfinite(SUMGROUPLIK))) {
            impossible_circle_ = g;
            return LOG_ZERO;
        }
        fc = fc + std::log(SUMGROUPLIK) - (P + ALERT * P - p11) * straight_ * ENCP;
    }
    return fc;
}

double Engine::use_own_values(int g, const Calibration& c) {
    straight_ = IGROUP(g, 7) / 1000.0;
    DELT = IGROUP(g, 8);
    const int icond = IGROUP(g, 9);
    set_sides_from_code(icond, c.good_height, c.mod_height, true);
    const Sides own = sides();
    SideShape shape = own.shape();
    shape.same = digit_class(icond / 10) == digit_class(icond - 10 * (icond / 10));
    const double offset = IGROUP(g, 10) / 1000.0;
    const Width& w = width_parts(g, shape, HAZA_L, HAZA_R, DELT, offset - 0.5, offset, 0.0);
    P = SURF_L * w.strip_a + SURF_R * w.strip_b;
    return both_pass_width(w, SURF_L, SURF_R);
}

double Engine::add_single_sightings(double fc, const Calibration& c) {
    for (int l = 1; l <= NL; ++l) {
        if (DL(l, 6) > 0) continue;
        const int icond = static_cast<int>(DL(l, 5) + TENTH_S);
        set_sides_from_code(icond, c.good_height, c.mod_height, false);
        const double v = sides()(DL(l, 2)) * ENCPSINGLE;
        if (!(v > 0 && std::isfinite(v))) return LOG_ZERO;  // seen where the detection function is 0
        fc = fc + std::log(v);
    }
    return fc;
}

double Engine::add_effort_legs(double fc) {
    const double esw = esw_, eswmod = eswmod_;
    for (int s = 1; s <= NSINGLE; ++s) {
        if (ISINGLE(s, 1) <= 0) continue;
        const int icond = ISINGLE(s, 2);
        const int l = icond / 10, r = icond - 10 * l;
        if (l == 1 && r == 1)
            P = esw;
        else if (l == 2 && r == 2)
            P = eswmod;
        else if ((l == 2 && r == 1) || (l == 1 && r == 2))
            P = (eswmod + esw) / 2;
        else if ((l == 1 && r == 3) || (l == 3 && r == 1))
            P = esw / 2;
        else if ((l == 2 && r == 3) || (l == 3 && r == 2))
            P = eswmod / 2;
        // A leg of any other code counts with the P left by the leg or circle before it.
        fc = fc - ISINGLE(s, 1) * P * ENCPSINGLE / 1000;
    }
    return fc;
}

}  // namespace lumbrith
