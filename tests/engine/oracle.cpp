// Reference implementation of the circle-back objective FUNCT1.
// Plain, literal, uncached: each routine is evaluated step by step in the
// order the engine defines, so that the fast engine can be checked against it.
#include "tests/engine/oracle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oracle {

State::State()
    : DL(MAX_DL + 1, std::vector<double>(8 + 1, 0.0)),
      DT(MAX_DT + 1, std::vector<double>(6 + 1, 0.0)),
      IT(MAX_IT + 1, std::vector<int>(4 + 1, 0)),
      IGROUP(MAX_GROUP + 1, std::vector<int>(14 + 1, 0)),
      ISINGLE(MAX_SINGLE + 1, std::vector<int>(6 + 1, 0)),
      YMOVE(NCLASS + 1, 0.0),
      YMOVE1(NCLASS + 1, 0.0),
      IFREE(11 + 1, 0),
      PARMS(11 + 1, 0.0),
      FACT(11 + 1, 0.0) {}

// ---------------------------------------------------------------------------
// Normal distribution function
// ---------------------------------------------------------------------------

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// ---------------------------------------------------------------------------
// Hazard-rate detection function
// ---------------------------------------------------------------------------

double haz(const State& s, double y) {
    // On the track line: mean of the two heights (avoids dividing by zero).
    if (std::fabs(y) < 1e-50) {
        return (s.SURF_R + s.SURF_L) / 2.0;
    }
    // Beyond 1 km only the half on the animal's side counts.
    if (y < -1.0) {
        return s.SURF_L * (1.0 - std::exp(-std::pow(s.HAZA_L / (-y), s.HAZB)));
    }
    if (y > 1.0) {
        return s.SURF_R * (1.0 - std::exp(-std::pow(s.HAZA_R / y, s.HAZB)));
    }
    // Within 1 km: blend the left and right halves across the track line.
    const double ay = std::fabs(y);
    const double gl = s.SURF_L * (1.0 - std::exp(-std::pow(s.HAZA_L / ay, s.HAZB)));
    const double gr = s.SURF_R * (1.0 - std::exp(-std::pow(s.HAZA_R / ay, s.HAZB)));
    const double w = phi(y / BLEND_S);
    return (1.0 - w) * gl + w * gr;
}

double strip_integral(const State& s) {
    // 101 points over [-0.5, 0.5] km; the first point is exactly -0.5.
    double S = STEP_S * haz(s, -0.5);
    for (int i = -49; i <= 50; ++i) {
        const double yi = static_cast<double>(i) * STEP_S;
        S = S + STEP_S * haz(s, yi);
    }
    return S;
}

// Side rule: good side gets the good scale and the ESW height, moderate side
// the reduced scale and the ESWMOD height, an unsurveyed side the reduced
// scale and height 0.
void set_left_side(State& s, int d) {
    if (d == 1) {
        s.HAZA_L = s.HAZA;
        s.SURF_L = s.ESW / s.HZGOOD;
    } else if (d == 2) {
        s.HAZA_L = s.HAZA_REDU * s.HAZA;
        s.SURF_L = s.ESWMOD / s.HZMOD;
    } else {
        s.HAZA_L = s.HAZA_REDU * s.HAZA;
        s.SURF_L = 0.0;
    }
}

void set_right_side(State& s, int d) {
    if (d == 1) {
        s.HAZA_R = s.HAZA;
        s.SURF_R = s.ESW / s.HZGOOD;
    } else if (d == 2) {
        s.HAZA_R = s.HAZA_REDU * s.HAZA;
        s.SURF_R = s.ESWMOD / s.HZMOD;
    } else {
        s.HAZA_R = s.HAZA_REDU * s.HAZA;
        s.SURF_R = 0.0;
    }
}

// ---------------------------------------------------------------------------
// Animal movement between passes
// ---------------------------------------------------------------------------

void calc_ymove(State& s) {
    // Half-normal lateral speed classes of undirected movement.
    s.DELY = DELY_S;
    const double sigma = s.DSD / 200.0;
    double previous = 0.5;
    for (int i = 1; i <= NCLASS; ++i) {
        const double current = phi(static_cast<double>(i) * s.DELY / sigma);
        s.YMOVE[i] = (current - previous) / 0.5;
        previous = current;
    }
}

void calc_ymove1(State& s) {
    // Lateral speed classes with directed swimming at headings 15, 45, 75 deg.
    for (int i = 1; i <= NCLASS; ++i) {
        s.YMOVE1[i] = 0.0;
    }
    s.DELY = DELY_S;
    const double sigma = s.DSD / 200.0;
    for (int j = 15; j <= 75; j += 30) {
        const double angle = static_cast<double>(j) * PI_S * INV180_S;
        const double swim_right = std::cos(angle) * s.SWIM / 1000.0;
        double previous = phi((0.0 - swim_right) / sigma);
        for (int i = 1; i <= NCLASS; ++i) {
            const double current = phi((static_cast<double>(i) * s.DELY - swim_right) / sigma);
            s.YMOVE1[i] = s.YMOVE1[i] + (current - previous);
            previous = current;
        }
    }
    double tot_ymove1 = 0.0;
    for (int i = 1; i <= NCLASS; ++i) {
        tot_ymove1 = tot_ymove1 + s.YMOVE1[i];
    }
    for (int i = 1; i <= NCLASS; ++i) {
        s.YMOVE1[i] = s.YMOVE1[i] / tot_ymove1;
    }
}

void blend_ymove1(State& s) {
    // Three parts directed swimming to one part undirected movement.
    for (int i = 1; i <= NCLASS; ++i) {
        s.YMOVE1[i] = (3.0 * s.YMOVE1[i] + s.YMOVE[i]) / 4.0;
    }
}

double h(const State& s, double yexpec) {
    double result = 0.0;
    for (int i = 1; i <= NCLASS; ++i) {
        const double shift = (static_cast<double>(i) - 0.5) * s.DELT * s.DELY;
        result = result + (haz(s, yexpec - shift) + haz(s, yexpec + shift)) * s.YMOVE[i] / 2.0;
    }
    return result;
}

double h1(const State& s, double yexpec) {
    double result = 0.0;
    for (int i = 1; i <= NCLASS; ++i) {
        const double shift = (static_cast<double>(i) - 0.5) * s.DELT * s.DELY;
        result = result + (haz(s, yexpec - shift) + haz(s, yexpec + shift)) * s.YMOVE1[i] / 2.0;
    }
    return result;
}

double rm(const State& s, double dx, double dy) {
    const double dsd2 = s.DSD * s.DSD;
    return std::exp(-(dx * dx + dy * dy) / (2.0 * dsd2)) / (TWOPI_S * dsd2);
}

// ---------------------------------------------------------------------------
// Circle likelihood by enumeration of re-sighting matches
// ---------------------------------------------------------------------------

double grouplik(State& s, int tfirst, int tlast, int lfirst, int llast) {
    // Swimming distance per unit of the swim factors, km.
    const double sw = s.SWIM * s.DELT / 1000.0;
    std::vector<int> repeat(MATCH_ROWS + 1, 0);
    std::vector<bool> usedl(MATCH_ROWS + 1, false);

    double result = 0.0;
    if (tfirst > 0) {
        for (int i = 1; i <= MATCH_ROWS; ++i) {
            repeat[i] = 0;
        }
        for (int i = tfirst; i <= tlast; ++i) {
            const int l = s.IT[i][4];
            if (l > 0) {
                repeat[l] = repeat[l] + 1;
                if (repeat[l] > 1) {
                    // A leading sighting cannot be re-sighted twice.
                    return 0.0;
                }
            }
        }
    }
    for (int lind = lfirst; lind <= llast; ++lind) {
        usedl[lind] = false;
    }
    result = 1.0;
    if (tfirst > 0) {
        for (int i = tfirst; i <= tlast; ++i) {
            const int l = s.IT[i][4];
            if (l > 0) {
                // Re-sighting: seen on both passes, displaced by movement.
                usedl[l] = true;
                const double swim_fwd = s.DL[l][7] * sw;
                const double swim_rt = s.DL[l][8] * sw;
                const double dx = s.DL[l][1] - s.DT[i][1] + swim_fwd - s.DELAY;
                const double dy = s.DL[l][3] + s.DL[l][2] - s.DT[i][3] - s.DT[i][2] + swim_rt;
                result = result * (s.ENCP * s.ALERT * haz(s, s.DL[l][2]) * haz(s, s.DT[i][2]) * rm(s, dx, dy));
            } else {
                // Seen on the trailing pass only: missed on the leading pass
                // at its expected leading-pass position.
                const double f = s.DT[i][3] + s.DT[i][2] - s.DT[i][4] - s.DT[i][6] * sw;
                result = result * (s.ENCP * s.ALERT * haz(s, s.DT[i][2]) * (1.0 - h(s, f)));
            }
        }
    }
    for (int lind = lfirst; lind <= llast; ++lind) {
        if (!usedl[lind]) {
            // Seen on the leading pass only: missed on the trailing pass at
            // its expected trailing-pass position.
            const double e = s.DL[lind][3] + s.DL[lind][2] - s.DL[lind][4] + s.DL[lind][8] * sw;
            result = result * (s.ENCP * haz(s, s.DL[lind][2]) * (1.0 - s.ALERT * h(s, e)));
        }
    }
    return result;
}

void recur(State& s, int tfirst, int tcurrent, int tlast, int lfirst, int llast) {
    if (tfirst > 0) {
        const int tind = tcurrent;
        const int a = s.IT[tind][2];
        const int b = s.IT[tind][3];
        for (int lind = a; lind <= b; ++lind) {
            s.IT[tind][4] = lind;
            if (tlast > tind) {
                recur(s, tfirst, tind + 1, tlast, lfirst, llast);
            } else {
                s.SUMGROUPLIK = s.SUMGROUPLIK + grouplik(s, tfirst, tlast, lfirst, llast);
            }
        }
        // Trailing sighting not matched to any leading sighting.
        s.IT[tind][4] = 0;
        if (tlast > tind) {
            recur(s, tfirst, tind + 1, tlast, lfirst, llast);
        } else {
            s.SUMGROUPLIK = s.SUMGROUPLIK + grouplik(s, tfirst, tlast, lfirst, llast);
        }
    } else {
        // No trailing sightings: every leading sighting was missed on the
        // trailing pass.
        const double sw = s.SWIM * s.DELT / 1000.0;
        s.SUMGROUPLIK = 1.0;
        for (int lind = lfirst; lind <= llast; ++lind) {
            const double e = s.DL[lind][3] + s.DL[lind][2] - s.DL[lind][4] + s.DL[lind][8] * sw;
            s.SUMGROUPLIK = s.SUMGROUPLIK * (s.ENCP * haz(s, s.DL[lind][2]) * (1.0 - s.ALERT * h(s, e)));
        }
    }
}

// ---------------------------------------------------------------------------
// Unpacking of the packed survey
// ---------------------------------------------------------------------------

void unpack(State& s, int n, const double* xc, const int* iuser, const double* user) {
    // 1-based views of the packed arrays.
    auto IUSER = [iuser](int k) { return iuser[k - 1]; };
    auto USER = [user](int k) { return user[k - 1]; };
    auto XC = [xc](int k) { return xc[k - 1]; };

    for (int k = 1; k <= 11; ++k) {
        s.IFREE[k] = IUSER(k);
    }
    s.NL = IUSER(13);
    s.NT = IUSER(14);
    s.NGROUP = IUSER(15);
    s.NSINGLE = IUSER(16);

    // The tables follow one another row by row, columns in order.
    auto read_rows = [](auto& table, int rows, int first_col, int last_col, auto next) {
        for (int r = 1; r <= rows; ++r)
            for (int c = first_col; c <= last_col; ++c) table[r][c] = next();
    };
    int ip = 17;
    auto next_int = [&] { return IUSER(ip++); };
    read_rows(s.IGROUP, s.NGROUP, 1, 14, next_int);
    read_rows(s.IT, s.NT, 2, 4, next_int);
    read_rows(s.ISINGLE, s.NSINGLE, 1, 6, next_int);

    s.DELT = USER(1);
    // USER(2) (survey seconds) is carried but not used.
    s.STRAIGHT = 3.0;

    for (int k = 1; k <= 11; ++k) {
        const int base = 3 + 4 * (k - 1);
        s.PARMS[k] = USER(base);
        s.FACT[k] = USER(base + 1);
        // USER(base+2), USER(base+3): bounds, not read by the objective.
    }
    for (int i = 1; i <= n; ++i) {
        s.PARMS[s.IFREE[i]] = XC(i) / s.FACT[s.IFREE[i]];
    }

    s.ENCP = s.PARMS[1];
    s.ESW = s.PARMS[2];
    s.ESWMOD = s.PARMS[3];
    s.ENCPSINGLE = s.PARMS[4];
    s.HAZA = s.PARMS[5];
    s.HAZB = s.PARMS[6];
    s.DSD = s.PARMS[7];
    s.SWIM = s.PARMS[8];
    s.DELAY = s.PARMS[9];
    s.ALERT = s.PARMS[10];
    s.HAZA_REDU = s.PARMS[11];

    int up = 47;
    auto next_double = [&] { return USER(up++); };
    read_rows(s.DL, s.NL, 1, 8, next_double);
    read_rows(s.DT, s.NT, 1, 6, next_double);
}

// ---------------------------------------------------------------------------
// Distance-only form: perpendicular distances of all leading-pass sightings
// ---------------------------------------------------------------------------

double distance_only_form(State& s) {
    s.SURF_L = 1.0;
    s.SURF_R = 1.0;
    s.HAZA_L = s.HAZA;
    s.HAZA_R = s.HAZA;
    const double pgood = strip_integral(s);

    s.HAZA_L = s.HAZA_REDU * s.HAZA;
    s.HAZA_R = s.HAZA_REDU * s.HAZA;
    const double pmod = strip_integral(s);

    double fc = 0.0;
    for (int l = 1; l <= s.NL; ++l) {
        const int icond = static_cast<int>(s.DL[l][5]);  // truncation toward zero
        const double y = s.DL[l][2];
        const int left = icond / 10;
        const int right = icond - 10 * (icond / 10);
        if ((y < 0.0 && left == 1) || (y >= 0.0 && right == 1)) {
            // Good conditions on the sighting's own side.
            s.HAZA_L = s.HAZA;
            s.HAZA_R = s.HAZA;
            fc = fc + std::log(haz(s, y) / pgood);
        } else {
            s.HAZA_L = s.HAZA_REDU * s.HAZA;
            s.HAZA_R = s.HAZA_REDU * s.HAZA;
            fc = fc + std::log(haz(s, y) / pmod);
        }
    }
    fc = -fc;
    return fc;
}

// ---------------------------------------------------------------------------
// Full circle-back form
// ---------------------------------------------------------------------------

double full_form(State& s) {
    // 1. Default cross-track errors of the leading and trailing pass.
    s.AVG_XTEL = s.DL[1][3];
    s.AVG_XTET = s.DT[1][3];

    // 2. Movement tables.
    calc_ymove(s);
    calc_ymove1(s);
    blend_ymove1(s);

    // 3. Good-conditions calibration and width seen on both passes.
    s.SURF_L = 1.0;
    s.SURF_R = 1.0;
    s.HAZA_L = s.HAZA;
    s.HAZA_R = s.HAZA;
    s.HZGOOD = strip_integral(s);
    // Detection probabilities cannot exceed 1: heights above 1 are cut back here
    // as in every circle, or the expected count of a circle turns negative.
    s.SURF_L = std::min(1.0, s.ESW / s.HZGOOD);
    s.SURF_R = std::min(1.0, s.ESW / s.HZGOOD);
    {
        double p11 = STEP_S * haz(s, -0.5) * h1(s, (s.AVG_XTEL - s.AVG_XTET) - 0.5);
        for (int i = -49; i <= 50; ++i) {
            const double yi = static_cast<double>(i) * STEP_S;
            p11 = p11 + STEP_S * haz(s, yi) * h1(s, (s.AVG_XTEL + yi) - s.AVG_XTET);
        }
        s.P11GOOD = p11;
        s.P11GOOD = s.P11GOOD * s.ALERT;
    }

    // 4. Moderate-conditions calibration.
    s.SURF_L = 1.0;
    s.SURF_R = 1.0;
    s.HAZA_L = s.HAZA_REDU * s.HAZA;
    s.HAZA_R = s.HAZA_REDU * s.HAZA;
    s.HZMOD = strip_integral(s);
    // Detection probabilities cannot exceed 1: heights above 1 are cut back here
    // as in every circle, or the expected count of a circle turns negative.
    s.SURF_L = std::min(1.0, s.ESWMOD / s.HZMOD);
    s.SURF_R = std::min(1.0, s.ESWMOD / s.HZMOD);
    {
        double p11 = STEP_S * haz(s, -0.5) * h1(s, (s.AVG_XTEL - s.AVG_XTET) - 0.5);
        for (int i = -49; i <= 50; ++i) {
            const double yi = static_cast<double>(i) * STEP_S;
            p11 = p11 + STEP_S * haz(s, yi) * h1(s, (s.AVG_XTEL + yi) - s.AVG_XTET);
        }
        s.P11MOD = p11;
        s.P11MOD = s.P11MOD * s.ALERT;
    }

    // 5.
    double fc = 0.0;

    // 6. Circles. STRAIGHT and DELT carry over from circle to circle.
    for (int g = 1; g <= s.NGROUP; ++g) {
        if (s.IGROUP[g][1] == 0) {
            continue;
        }
        int icond = static_cast<int>(s.DL[s.IGROUP[g][1]][5]);
        if (icond == 11) {
            s.P = s.ESW;
            s.P11 = s.P11GOOD;
            s.HAZA_L = s.HAZA;
            s.HAZA_R = s.HAZA;
            s.SURF_L = s.ESW / s.HZGOOD;
            s.SURF_R = s.ESW / s.HZGOOD;
        } else {
            s.P = s.ESWMOD;
            s.P11 = s.P11MOD;
            s.HAZA_L = s.HAZA_REDU * s.HAZA;
            s.HAZA_R = s.HAZA_REDU * s.HAZA;
            s.SURF_L = s.ESWMOD / s.HZMOD;
            s.SURF_R = s.ESWMOD / s.HZMOD;
        }
        if (s.SURF_L > 1.0) {
            s.SURF_L = 1.0;
        }
        if (s.SURF_R > 1.0) {
            s.SURF_R = 1.0;
        }

        const int tfirst = s.IGROUP[g][2];
        const int tlast = s.IGROUP[g][3];
        const int lfirst = s.IGROUP[g][4];
        const int llast = s.IGROUP[g][5];

        if (s.IGROUP[g][6] > 0) {
            // The circle carries its own straight length, time between
            // passes, conditions and offset between the passes.
            s.STRAIGHT = static_cast<double>(s.IGROUP[g][7]) / 1000.0;
            s.DELT = static_cast<double>(s.IGROUP[g][8]);
            icond = s.IGROUP[g][9];
            set_left_side(s, icond / 10);
            set_right_side(s, icond - 10 * (icond / 10));
            if (s.SURF_L > 1.0) {
                s.SURF_L = 1.0;
            }
            if (s.SURF_R > 1.0) {
                s.SURF_R = 1.0;
            }
            s.P = strip_integral(s);
            const double offset = static_cast<double>(s.IGROUP[g][10]) / 1000.0;
            double p11 = STEP_S * haz(s, -0.5) * h1(s, offset - 0.5);
            for (int i = -49; i <= 50; ++i) {
                const double yi = static_cast<double>(i) * STEP_S;
                p11 = p11 + STEP_S * haz(s, yi) * h1(s, offset + yi);
            }
            s.P11 = p11;
            s.P11 = s.P11 * s.ALERT;
        }

        s.SUMGROUPLIK = 0.0;
        recur(s, tfirst, tfirst, tlast, lfirst, llast);

        // Condition on at least one leading-pass detection in the straight.
        s.SUMGROUPLIK = s.SUMGROUPLIK / (1.0 - std::exp(-s.STRAIGHT * s.P * s.ENCP));

        if (s.SUMGROUPLIK > 0.0 && std::isfinite(s.SUMGROUPLIK)) {
            fc = fc + std::log(s.SUMGROUPLIK) - (s.P + s.ALERT * s.P - s.P11) * s.STRAIGHT * s.ENCP;
        } else {
            // The circle cannot happen: the survey's likelihood is 0.
            s.IMPOSSIBLE_CIRCLE = g;
            return std::numeric_limits<double>::infinity();
        }
    }

    // 7. Single sightings (not part of any circle).
    for (int l = 1; l <= s.NL; ++l) {
        if (s.DL[l][6] <= 0.0) {
            const int icond = static_cast<int>(s.DL[l][5] + COND_ROUND_S);
            set_left_side(s, icond / 10);
            set_right_side(s, icond - 10 * (icond / 10));
            fc = fc + std::log(haz(s, s.DL[l][2]) * s.ENCPSINGLE);
        }
    }

    // 8. Effort legs: expected count ENCPSINGLE * P * length.
    for (int r = 1; r <= s.NSINGLE; ++r) {
        if (s.ISINGLE[r][1] > 0) {
            const int icond = s.ISINGLE[r][2];
            const int L = icond / 10;
            const int R = icond - 10 * L;
            if (L == 1 && R == 1) {
                s.P = s.ESW;
            } else if (L == 2 && R == 2) {
                s.P = s.ESWMOD;
            } else if ((L == 2 && R == 1) || (L == 1 && R == 2)) {
                s.P = (s.ESWMOD + s.ESW) / 2.0;
            } else if ((L == 1 && R == 3) || (L == 3 && R == 1)) {
                s.P = s.ESW / 2.0;
            } else if ((L == 2 && R == 3) || (L == 3 && R == 2)) {
                s.P = s.ESWMOD / 2.0;
            }
            // Any other pair: P keeps its current value.
            fc = fc - static_cast<double>(s.ISINGLE[r][1]) * s.P * s.ENCPSINGLE / 1000.0;
        }
    }

    // 9.
    fc = -fc;
    return fc;
}

// ---------------------------------------------------------------------------
// Objective
// ---------------------------------------------------------------------------

double funct1(int n, const double* xc, const int* iuser, const double* user, int* impossible_circle) {
    State s;
    unpack(s, n, xc, iuser, user);
    const double fc = s.IFREE[1] == 1 ? full_form(s) : distance_only_form(s);
    if (impossible_circle) *impossible_circle = s.IMPOSSIBLE_CIRCLE;
    // A likelihood of 0 (or a value that is not a number) is 1e30; any other
    // value is at most 1e29.
    if (!std::isfinite(fc)) return 1e30;
    return std::min(fc, 1e29);
}

}  // namespace oracle
