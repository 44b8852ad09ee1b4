#include "engine.h"

#include <algorithm>
#include <cmath>

#include "hazard_kernel.h"
#include "packing.h"

namespace lumbrith {

// Φ(x) = erfc(−x/√2)/2. In the lower tail erfc falls so steeply that the
// rounding of −x/√2 alone would cost a relative error of about x²·1e-16; there
// the argument is carried in two parts and erfc corrected to first order.
double normal_cdf(double x) {
    constexpr double r_hi = 0.70710678118654757;    // 1/√2 rounded
    constexpr double r_lo = -4.8336466567264567e-17;  // 1/√2 − r_hi
    const double z = -x * r_hi;
    const double e = std::erfc(z);
    if (x > -3.0) return 0.5 * e;
    const double dz = std::fma(-x, r_hi, -z) + (-x) * r_lo;
    constexpr double two_over_sqrt_pi = 1.1283791670955126;
    return 0.5 * (e - two_over_sqrt_pi * std::exp(-z * z) * dz);
}

// ---------------------------------------------------------------------------
// Two-sided hazard-rate detection function
// ---------------------------------------------------------------------------

double Engine::HAZ(double y) const {
    if (std::fabs(y) < 1e-50) return (SURF_R + SURF_L) / 2;
    if (y < -1.0) return SURF_L * (1 - std::exp(-std::pow(HAZA_L / (-y), HAZB)));
    if (y > 1.0) return SURF_R * (1 - std::exp(-std::pow(HAZA_R / y, HAZB)));
    const double ay = std::fabs(y);
    const double gl = SURF_L * (1 - std::exp(-std::pow(HAZA_L / ay, HAZB)));
    const double gr = SURF_R * (1 - std::exp(-std::pow(HAZA_R / ay, HAZB)));
    const double w = normal_cdf(y / BLEND_SD_S);
    return (1 - w) * gl + w * gr;
}

Engine::Engine() : work_(std::make_unique<Work>()) {}
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

SideShape Sides::shape() const { return SideShape{log_haza_l, log_haza_r, hazb, same}; }

Sides::Sides(double a_l, double a_r, double s_l, double s_r, double b)
    : haza_l(a_l), haza_r(a_r), surf_l(s_l), surf_r(s_r), hazb(b),
      log_haza_l(std::log(a_l)), log_haza_r(std::log(a_r)),
      same(a_l == a_r && s_l == s_r) {}

// HAZ with (a/|y|)^b taken as exp(b·(ln a − ln|y|)): one logarithm serves both
// halves, and a half of height 0 costs nothing.
double Sides::operator()(double y) const {
    const double ay = std::fabs(y);
    if (ay < 1e-50) return (surf_r + surf_l) / 2;
    const double ly = std::log(ay);
    auto half = [&](double surf, double log_a) {
        return surf == 0 ? 0.0 : surf * (1 - std::exp(-std::exp(hazb * (log_a - ly))));
    };
    if (same) return half(surf_l, log_haza_l);
    if (y < -1.0) return half(surf_l, log_haza_l);
    if (y > 1.0) return half(surf_r, log_haza_r);
    const double gl = half(surf_l, log_haza_l);
    const double gr = half(surf_r, log_haza_r);
    const double w = normal_cdf(y / BLEND_SD_S);
    return (1 - w) * gl + w * gr;
}

// ---------------------------------------------------------------------------
// Movement between the passes
// ---------------------------------------------------------------------------

void Engine::CALC_YMOVE() {
    DELY = CLASS_WIDTH_S;
    const double sigma = DSD / 200;
    double previous = 0.5;
    for (int i = 1; i <= N_CLASSES; ++i) {
        const double current = normal_cdf(i * DELY / sigma);
        YMOVE[i] = (current - previous) / 0.5;
        previous = current;
    }
}

void Engine::CALC_YMOVE1() {
    for (int i = 1; i <= N_CLASSES; ++i) YMOVE1[i] = 0;
    DELY = CLASS_WIDTH_S;
    const double sigma = DSD / 200;
    for (int j = 15; j <= 75; j += 30) {
        const double swim_right = std::cos(j * PI_S * INV180_S) * SWIM / 1000;
        double previous = normal_cdf((0 - swim_right) / sigma);
        for (int i = 1; i <= N_CLASSES; ++i) {
            const double current = normal_cdf((i * DELY - swim_right) / sigma);
            YMOVE1[i] = YMOVE1[i] + (current - previous);
            previous = current;
        }
    }
    double total = 0;
    for (int i = 1; i <= N_CLASSES; ++i) total += YMOVE1[i];
    for (int i = 1; i <= N_CLASSES; ++i) YMOVE1[i] = YMOVE1[i] / total;
}

// Detection probability of an animal expected at yexpec, averaged over the
// lateral speed classes of `ymove`, each displacing it to either side.
static double moved_average(const Engine& e, const double* ymove, double yexpec) {
    double result = 0;
    for (int i = 1; i <= N_CLASSES; ++i) {
        const double shift = (i - 0.5) * e.DELT * e.DELY;
        result = result + (e.HAZ(yexpec - shift) + e.HAZ(yexpec + shift)) * ymove[i] / 2;
    }
    return result;
}

double Engine::H(double yexpec) const { return moved_average(*this, YMOVE, yexpec); }
double Engine::H1(double yexpec) const { return moved_average(*this, YMOVE1, yexpec); }

double Engine::RM(double dx, double dy) const {
    return std::exp(-(dx * dx + dy * dy) / (2 * (DSD * DSD))) / (TWO_PI_S * (DSD * DSD));
}

// ---------------------------------------------------------------------------
// Match enumeration of one circle
// ---------------------------------------------------------------------------

void Engine::RECUR(int tfirst, int tcurrent, int tlast, int lfirst, int llast) {
    if (tfirst > 0) {
        const int tind = tcurrent;
        const int a = IT(tind, 2), b = IT(tind, 3);
        for (int lind = a; lind <= b; ++lind) {
            IT(tind, 4) = lind;
            if (tlast > tind)
                RECUR(tfirst, tind + 1, tlast, lfirst, llast);
            else
                SUMGROUPLIK = SUMGROUPLIK + GROUPLIK(tfirst, tlast, lfirst, llast);
        }
        IT(tind, 4) = 0;
        if (tlast > tind)
            RECUR(tfirst, tind + 1, tlast, lfirst, llast);
        else
            SUMGROUPLIK = SUMGROUPLIK + GROUPLIK(tfirst, tlast, lfirst, llast);
    } else {
        const double s = SWIM * DELT / 1000;
        SUMGROUPLIK = 1;
        for (int lind = lfirst; lind <= llast; ++lind) {
            const double e = DL(lind, 3) + DL(lind, 2) - DL(lind, 4) + DL(lind, 8) * s;
            SUMGROUPLIK = SUMGROUPLIK * (ENCP * HAZ(DL(lind, 2)) * (1 - ALERT * H(e)));
        }
    }
}

double Engine::GROUPLIK(int tfirst, int tlast, int lfirst, int llast) {
    if (tfirst > 0) {
        // Only the rows named by the current matching are read back.
        for (int i = tfirst; i <= tlast; ++i)
            if (IT(i, 4) > 0) REPEAT[IT(i, 4)] = 0;
        for (int i = tfirst; i <= tlast; ++i) {
            if (IT(i, 4) > 0) {
                REPEAT[IT(i, 4)] += 1;
                if (REPEAT[IT(i, 4)] > 1) return 0;  // a leading sighting re-sighted twice
            }
        }
    }
    for (int lind = lfirst; lind <= llast; ++lind) USEDL[lind] = false;
    const double s = SWIM * DELT / 1000;
    double result = 1;
    if (tfirst > 0) {
        for (int i = tfirst; i <= tlast; ++i) {
            const int l = IT(i, 4);
            if (l > 0) {
                USEDL[l] = true;
                const double swim_fwd = DL(l, 7) * s;
                const double swim_rt = DL(l, 8) * s;
                const double dx = DL(l, 1) - DT(i, 1) + swim_fwd - DELAY;
                const double dy = DL(l, 3) + DL(l, 2) - DT(i, 3) - DT(i, 2) + swim_rt;
                result = result * (ENCP * ALERT * HAZ(DL(l, 2)) * HAZ(DT(i, 2)) * RM(dx, dy));
            } else {
                const double f = DT(i, 3) + DT(i, 2) - DT(i, 4) - DT(i, 6) * s;
                result = result * (ENCP * ALERT * HAZ(DT(i, 2)) * (1 - H(f)));
            }
        }
    }
    for (int lind = lfirst; lind <= llast; ++lind) {
        if (USEDL[lind]) continue;
        const double e = DL(lind, 3) + DL(lind, 2) - DL(lind, 4) + DL(lind, 8) * s;
        result = result * (ENCP * HAZ(DL(lind, 2)) * (1 - ALERT * H(e)));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Objective
// ---------------------------------------------------------------------------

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
    double value = (IFREE[1] == 1) ? full_form() : distance_only();
    // The minimiser must never see NaN or infinity: whatever slipped through the
    // guards (parameters far outside their bounds) reads as a very poor fit.
    if (!std::isfinite(value)) value = -GUARD_LOGLIK;
    fc = value;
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
        if (density > 0 && std::isfinite(density))
            fc = fc + std::log(density);
        else
            fc = GUARD_LOGLIK;  // a sighting where the detection function is 0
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
const Engine::Width& Engine::width_parts(int slot, const SideShape& shape, double haza_l, double haza_r,
                                         double delt, double first_arg, double base, double minus) {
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

static int last_weighted(const double* ymove) {
    int top = N_CLASSES;
    while (top > 0 && ymove[top] == 0) --top;
    return top;
}

// Sides of one condition digit are "alike" when the side rule gives them the
// same scale and height whatever the parameters: both good, both moderate, or
// both not surveyed.
static int digit_class(int digit) { return digit == 1 || digit == 2 ? digit : 0; }

double Engine::full_form() {
    const double esw = esw_, eswmod = eswmod_;
    const double avg_xtel = DL(1, 3);
    const double avg_xtet = DT(1, 3);

    CALC_YMOVE();
    CALC_YMOVE1();
    for (int i = 1; i <= N_CLASSES; ++i) YMOVE1[i] = (3 * YMOVE1[i] + YMOVE[i]) / 4;
    top_ymove_ = last_weighted(YMOVE);
    top_ymove1_ = last_weighted(YMOVE1);
    shift_delt_ = -1;

    // Calibration of the heights in good and moderate conditions.
    const double good_scale = HAZA, mod_scale = HAZA_REDU * HAZA;
    set_both_sides(good_scale, 1);
    const double hzgood = strip_integral(sides());
    set_both_sides(mod_scale, 1);
    const double hzmod = strip_integral(sides());
    const double good_height = esw / hzgood, mod_height = eswmod / hzmod;

    // Both-pass widths of circles without their own values, taken with the
    // survey's default time between passes; only circles that need them pay for
    // them. A height above 1 is cut back to 1 as in every circle: uncut, a
    // probability above 1 would make the expected number of animals seen in the
    // circle negative and the likelihood unbounded for wide strips.
    const double default_delt = DELT;
    auto default_p11 = [&](int slot, double scale, double uncut) {
        const double height = std::min(uncut, 1.0);
        const Sides s(scale, scale, height, height, HAZB);
        const Width& w = width_parts(slot, s.shape(), scale, scale, default_delt, (avg_xtel - avg_xtet) - 0.5,
                                     avg_xtel, avg_xtet);
        return both_pass_width(w, height, height);
    };
    double p11good = 0, p11mod = 0;
    bool have_p11good = false, have_p11mod = false;

    double fc = 0;
    double p11 = 0;
    for (int g = 1; g <= NGROUP; ++g) {
        if (IGROUP(g, 1) == 0) continue;
        int icond = static_cast<int>(DL(IGROUP(g, 1), 5));
        if (icond == 11) {
            P = esw;
            if (!have_p11good) {
                p11good = default_p11(MAX_GROUP + 1, good_scale, good_height);
                have_p11good = true;
            }
            p11 = p11good;
            set_both_sides(good_scale, good_height);
        } else {
            P = eswmod;
            if (!have_p11mod) {
                p11mod = default_p11(MAX_GROUP + 2, mod_scale, mod_height);
                have_p11mod = true;
            }
            p11 = p11mod;
            set_both_sides(mod_scale, mod_height);
        }
        if (SURF_L > 1) SURF_L = 1;
        if (SURF_R > 1) SURF_R = 1;
        const int tfirst = IGROUP(g, 2), tlast = IGROUP(g, 3);
        const int lfirst = IGROUP(g, 4), llast = IGROUP(g, 5);

        if (IGROUP(g, 6) > 0) {
            straight_ = IGROUP(g, 7) / 1000.0;
            DELT = IGROUP(g, 8);
            icond = IGROUP(g, 9);
            set_sides_from_code(icond, good_height, mod_height, true);
            const Sides own = sides();
            SideShape shape = own.shape();
            shape.same = digit_class(icond / 10) == digit_class(icond - 10 * (icond / 10));
            const double offset = IGROUP(g, 10) / 1000.0;
            const Width& w = width_parts(g, shape, HAZA_L, HAZA_R, DELT, offset - 0.5, offset, 0.0);
            P = SURF_L * w.strip_a + SURF_R * w.strip_b;
            p11 = both_pass_width(w, SURF_L, SURF_R);
        }
        build_shifts();

        SUMGROUPLIK = circle_probability(sides(), tfirst, tlast, lfirst, llast);
        const double at_least_one = 1 - std::exp(-straight_ * P * ENCP);
        SUMGROUPLIK = SUMGROUPLIK / at_least_one;
        if (SUMGROUPLIK > 0 && std::isfinite(SUMGROUPLIK))
            fc = fc + std::log(SUMGROUPLIK) - (P + ALERT * P - p11) * straight_ * ENCP;
        else
            fc = GUARD_LOGLIK;
    }

    // Single sightings.
    for (int l = 1; l <= NL; ++l) {
        if (DL(l, 6) > 0) continue;
        const int icond = static_cast<int>(DL(l, 5) + TENTH_S);
        set_sides_from_code(icond, good_height, mod_height, false);
        const double v = sides()(DL(l, 2)) * ENCPSINGLE;
        if (v > 0 && std::isfinite(v))
            fc = fc + std::log(v);
        else
            fc = GUARD_LOGLIK;  // seen where the detection function is 0
    }

    // Effort legs.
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
        fc = fc - ISINGLE(s, 1) * P * ENCPSINGLE / 1000;
    }
    return -fc;
}

// Sum over every matching of the circle's trailing sightings, as RECUR and
// GROUPLIK define it, with each matching-independent factor computed once: the
// probability of a leading sighting seen alone (a_), of a trailing sighting seen
// alone (b_) and of each candidate pair (pair_). The products are formed in the
// same order as GROUPLIK forms them.
double Engine::circle_probability(const Sides& s, int tfirst, int tlast, int lfirst, int llast) {
    const double sw = SWIM * DELT / 1000;
    auto alone_leading = [&](int l) {
        const double e = DL(l, 3) + DL(l, 2) - DL(l, 4) + DL(l, 8) * sw;
        return ENCP * s(DL(l, 2)) * (1 - ALERT * moved_detection(s, YMOVE, top_ymove_, e));
    };
    if (tfirst <= 0) {
        double sum = 1;
        for (int l = lfirst; l <= llast; ++l) sum = sum * alone_leading(l);
        return sum;
    }
    int npairs = 0;
    for (int t = tfirst; t <= tlast; ++t)
        if (IT(t, 3) >= IT(t, 2)) npairs += IT(t, 3) - IT(t, 2) + 1;
    if (npairs > Work::MAX_PAIRS || tlast < tfirst) {
        // Beyond the pair table (or a circle without a proper trailing range):
        // enumerate literally.
        const double haza_l = HAZA_L, haza_r = HAZA_R, surf_l = SURF_L, surf_r = SURF_R;
        HAZA_L = s.haza_l, HAZA_R = s.haza_r, SURF_L = s.surf_l, SURF_R = s.surf_r;
        SUMGROUPLIK = 0;
        RECUR(tfirst, tfirst, tlast, lfirst, llast);
        HAZA_L = haza_l, HAZA_R = haza_r, SURF_L = surf_l, SURF_R = surf_r;
        return SUMGROUPLIK;
    }

    for (int l = lfirst; l <= llast; ++l) a_[l] = alone_leading(l);
    int k = 0;
    for (int t = tfirst; t <= tlast; ++t) {
        const double ht = s(DT(t, 2));
        const double f = DT(t, 3) + DT(t, 2) - DT(t, 4) - DT(t, 6) * sw;
        b_[t] = ENCP * ALERT * ht * (1 - moved_detection(s, YMOVE, top_ymove_, f));
        pair_start_[t] = k;
        for (int l = IT(t, 2); l <= IT(t, 3); ++l) {
            if (l <= 0) {  // "no match" named as a candidate: no pair to weigh
                work_->pair[k++] = 0;
                continue;
            }
            const double dx = DL(l, 1) - DT(t, 1) + DL(l, 7) * sw - DELAY;
            const double dy = DL(l, 3) + DL(l, 2) - DT(t, 3) - DT(t, 2) + DL(l, 8) * sw;
            work_->pair[k++] = ENCP * ALERT * s(DL(l, 2)) * ht * RM(dx, dy);
        }
    }
    for (int t = tfirst; t <= tlast; ++t) {
        // Each candidate row of 0 or below offers "no match" once more.
        const int a = IT(t, 2), b = IT(t, 3);
        const int offered = 1 + (a <= b && a <= 0 ? std::min(b, 0) - a + 1 : 0);
        unmatched_[t] = offered * b_[t];
    }
    double sum = 0;
    bool by_leading = false;
    if (state_sum(tfirst, tlast, lfirst, llast, sum, by_leading)) {
        ++(by_leading ? circle_counts.by_leading : circle_counts.by_trailing);
        return sum;
    }
    ++circle_counts.enumerated;
    for (int t = tfirst; t <= tlast; ++t)
        for (int l = std::max(IT(t, 2), 1); l <= IT(t, 3); ++l) REPEAT[l] = 0;
    for (int l = lfirst; l <= llast; ++l) REPEAT[l] = 0;
    circle_sum_ = 0;
    enumerate(tfirst, tfirst, tlast, lfirst, llast);
    return circle_sum_;
}

double Engine::circle_sum(int tfirst, int tlast, int lfirst, int llast) {
    top_ymove_ = last_weighted(YMOVE);
    top_ymove1_ = last_weighted(YMOVE1);
    shift_delt_ = -1;
    build_shifts();
    return circle_probability(sides(), tfirst, tlast, lfirst, llast);
}

// ---------------------------------------------------------------------------
// Exact circle sum by states
// ---------------------------------------------------------------------------
//
// The weight of one matching is a product with one factor per trailing
// sighting t (pair(t, l) when matched to leading row l, u(t) when unmatched,
// u(t) counting each "no match" choice the range offers) and one factor per
// leading row of the circle left unmatched (a(l); 1 for a candidate row outside
// the circle). A matching is admissible when no leading row is used twice.
//
// Take the trailing sightings in order. After deciding sightings 1..k, the
// matchings decided so far can be grouped by the set U of rows they used. Only
// the rows that some later sighting may still choose (the "tracked" rows) can
// change whether a later choice is admissible, and the factor a(l) of a row
// depends only on whether l is in U. So a row that no later range reaches can
// be settled at once: the partial sums with l used keep their weight, those
// without l take the factor a(l), and the two are added. What remains is a sum
// S_k(V) for every subset V of the tracked rows, and
//   S_k(V ∪ {l}) += S_{k-1}(V) · pair(k, l)   for l in k's range, l not in V,
//   S_k(V)       += S_{k-1}(V) · u(k),
// which adds exactly the terms of the enumeration, each once, grouped by V; the
// duplicated matches the enumeration scores 0 are the ones never formed. After
// the last sighting every row is settled and S(∅) times a(l) of the rows no
// range names is the circle's sum. The cost is 2^w · (candidates + 1) per
// sighting, with w the largest number of rows tracked at once.
//
// The same holds with the roles exchanged: leading rows in ascending order,
// each either the partner of one trailing sighting whose range covers it
// (pair) or unmatched (a), with the trailing sightings whose ranges are still
// open tracked and settled with u(t) when their range ends. As the ranges are
// contiguous, every tracked trailing sighting covers the current row. Of the
// two the one with the smaller cost is taken; a circle where even that would
// track more than `tracked_cap` sightings is enumerated instead.
namespace {

// Sums S(V) over the subsets V of the tracked sightings, each tracked sighting
// holding one bit (its slot).
class Tracked {
public:
    explicit Tracked(double* states) : v_(states) { v_[0] = 1; }
    int enter() {
        int slot = 0;
        while (used_ >> slot & 1) ++slot;
        used_ |= 1u << slot;
        top_ = std::max(top_, slot + 1);
        return slot;
    }
    // The sighting in `slot` can no longer be chosen: partial sums in which it
    // was not used take `rest`.
    void settle(int slot, double rest) {
        const unsigned bit = 1u << slot;
        const unsigned size = 1u << top_;
        for (unsigned m = 0; m < size; ++m) {
            if (m & bit) continue;
            v_[m] = v_[m] * rest + v_[m | bit];
            v_[m | bit] = 0;
        }
        used_ &= ~bit;
        while (top_ > 0 && !(used_ >> (top_ - 1) & 1)) --top_;
    }
    // One more sighting on the other side: unmatched with weight `none`, or
    // matched to the tracked sighting of slot[k] with weight w[k]. Subsets are
    // visited from the largest index down, so each S(V) still holds the previous
    // sum when it is read and has its new value before it is added to.
    void choose(const int* slot, const double* w, int n, double none) {
        for (int m = (1 << top_) - 1; m >= 0; --m) {
            const double x = v_[m];
            if (x == 0) continue;
            for (int k = 0; k < n; ++k) {
                const unsigned bit = 1u << slot[k];
                if (!(m & bit)) v_[m | bit] += x * w[k];
            }
            v_[m] = x * none;
        }
    }
    double empty() const { return v_[0]; }

private:
    double* v_;
    unsigned used_ = 0;
    int top_ = 0;
};

}  // namespace

bool Engine::state_sum(int tfirst, int tlast, int lfirst, int llast, double& sum, bool& by_leading) {
    Work& w = *work_;
    auto first_row = [&](int t) { return std::max(IT(t, 2), 1); };
    auto leading_alone = [&](int l) { return l >= lfirst && l <= llast ? a_[l] : 1.0; };
    auto pair_of = [&](int t, int l) { return w.pair[pair_start_[t] + (l - IT(t, 2))]; };

    // Rows any range names, and per row how many ranges cover it, the first and
    // last trailing sighting covering it, and the ranges starting and ending there.
    int lo = MAX_DL + 1, hi = 0;
    for (int t = tfirst; t <= tlast; ++t)
        if (first_row(t) <= IT(t, 3)) {
            lo = std::min(lo, first_row(t));
            hi = std::max(hi, IT(t, 3));
        }
    for (int l = lo; l <= hi; ++l) {
        w.covers[l] = w.starting[l] = w.ending[l] = 0;
        w.first_t[l] = tlast + 1;
        w.last_t[l] = 0;
    }
    for (int t = tfirst; t <= tlast; ++t) {
        if (first_row(t) > IT(t, 3)) continue;
        ++w.starting[first_row(t)];
        ++w.ending[IT(t, 3)];
        for (int l = first_row(t); l <= IT(t, 3); ++l) {
            ++w.covers[l];
            w.first_t[l] = std::min(w.first_t[l], t);
            w.last_t[l] = t;
        }
    }

    // Cost and widest state of each order.
    const int cap = std::clamp(tracked_cap, 0, MAX_TRACKED);
    double cost_t = 0, cost_l = 0;
    int widest_t = 0, widest_l = 0;
    {
        int live = 0;
        for (int t = tfirst; t <= tlast; ++t) {
            for (int l = first_row(t); l <= IT(t, 3); ++l) live += (w.first_t[l] == t);
            widest_t = std::max(widest_t, live);
            cost_t += std::ldexp(1.0, std::min(live, 60)) * (std::max(IT(t, 3) - first_row(t) + 1, 0) + 1);
            for (int l = first_row(t); l <= IT(t, 3); ++l) live -= (w.last_t[l] == t);
        }
        live = 0;
        for (int l = lo; l <= hi; ++l) {
            if (w.covers[l] == 0) continue;
            live += w.starting[l];
            widest_l = std::max(widest_l, live);
            cost_l += std::ldexp(1.0, std::min(live, 60)) * (w.covers[l] + 1);
            live -= w.ending[l];
        }
    }
    by_leading = cost_l < cost_t;
    if ((by_leading ? widest_l : widest_t) > cap) return false;

    Tracked states(w.states);
    double constant = 1;  // factors of sightings no range connects
    int slot[MAX_TRACKED];
    double weight[MAX_TRACKED];
    if (!by_leading) {
        for (int t = tfirst; t <= tlast; ++t) {
            int n = 0;
            for (int l = first_row(t); l <= IT(t, 3); ++l) {
                if (w.first_t[l] == t) w.slot[l] = states.enter();
                slot[n] = w.slot[l];
                weight[n++] = pair_of(t, l);
            }
            states.choose(slot, weight, n, unmatched_[t]);
            for (int l = first_row(t); l <= IT(t, 3); ++l)
                if (w.last_t[l] == t) states.settle(w.slot[l], leading_alone(l));
        }
    } else {
        // Trailing sightings whose ranges are open, in the order they opened.
        int open[MAX_TRACKED], t_slot[MAX_TRACKED], n_open = 0;
        for (int t = tfirst; t <= tlast; ++t)
            if (first_row(t) > IT(t, 3)) constant *= unmatched_[t];
        for (int l = lo; l <= hi; ++l) {
            if (w.covers[l] == 0) continue;
            for (int t = tfirst; t <= tlast && w.starting[l] > 0; ++t)
                if (first_row(t) == l && l <= IT(t, 3)) {
                    open[n_open] = t;
                    t_slot[n_open++] = states.enter();
                }
            for (int k = 0; k < n_open; ++k) {
                slot[k] = t_slot[k];
                weight[k] = pair_of(open[k], l);
            }
            states.choose(slot, weight, n_open, leading_alone(l));
            for (int k = 0; k < n_open;) {
                if (IT(open[k], 3) == l) {
                    states.settle(t_slot[k], unmatched_[open[k]]);
                    open[k] = open[n_open - 1];
                    t_slot[k] = t_slot[--n_open];
                } else {
                    ++k;
                }
            }
        }
    }
    for (int l = lfirst; l <= llast; ++l)
        if (l < lo || l > hi || w.covers[l] == 0) constant *= a_[l];
    sum = states.empty() * constant;
    return true;
}

// One level of the depth-first enumeration: trailing sighting t takes each of
// its candidates in ascending order, then no match. A choice that re-sights a
// leading sighting twice makes every matching below it contribute 0, so the
// branch is skipped.
void Engine::enumerate(int t, int tfirst, int tlast, int lfirst, int llast) {
    const int a = IT(t, 2), b = IT(t, 3);
    auto leaf = [&]() {
        double result = 1;
        for (int i = tfirst; i <= tlast; ++i) {
            const int c = choice_[i];
            result = result * (c > 0 ? work_->pair[pair_start_[i] + (c - IT(i, 2))] : b_[i]);
        }
        for (int l = lfirst; l <= llast; ++l)
            if (REPEAT[l] == 0) result = result * a_[l];
        circle_sum_ = circle_sum_ + result;
    };
    for (int l = a; l <= b; ++l) {
        // A candidate row of 0 or below is one more "no match" choice; it takes
        // no leading sighting.
        const bool takes = l > 0;
        if (takes && REPEAT[l] > 0) continue;
        if (takes) REPEAT[l] = 1;
        choice_[t] = l;
        if (tlast > t)
            enumerate(t + 1, tfirst, tlast, lfirst, llast);
        else
            leaf();
        if (takes) REPEAT[l] = 0;
    }
    choice_[t] = 0;
    if (tlast > t)
        enumerate(t + 1, tfirst, tlast, lfirst, llast);
    else
        leaf();
}

}  // namespace lumbrith
