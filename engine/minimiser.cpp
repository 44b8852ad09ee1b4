#include "minimiser.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine.h"
#include "ifail.h"

namespace lumbrith {

double S15ABF(double x, int& /*IFAIL*/) { return normal_cdf(x); }

namespace {

// Value the minimiser sees for an objective that returned NaN or infinity.
constexpr double NOT_A_VALUE = 1e30;

struct Search {
    const Objective* funct = nullptr;
    int n = 0;                  // all variables
    int nfree = 0;              // variables with room between their bounds
    int index[N_PARMS]{};       // free variable k is X(index[k] + 1)
    const double* lo = nullptr;
    const double* hi = nullptr;
    double x[N_PARMS + 1]{};    // trial point, all variables
    int* iuser = nullptr;
    double* user = nullptr;
    long evaluations = 0;
    long max_evaluations = 0;
    double best_f = std::numeric_limits<double>::infinity();
    double best_x[N_PARMS + 1]{};

    double evaluate_at(const double* u) {
        for (int k = 0; k < nfree; ++k) {
            const int i = index[k];
            const double v = lo[i] + u[k] * (hi[i] - lo[i]);
            x[i] = std::clamp(v, lo[i], hi[i]);
        }
        return evaluate();
    }
    double evaluate() {
        int nn = n;
        double f = 0;
        (*funct)(nn, x, f, iuser, user);
        ++evaluations;
        if (!std::isfinite(f)) f = NOT_A_VALUE;
        if (f < best_f) {
            best_f = f;
            std::copy(x, x + n, best_x);
        }
        return f;
    }
};

double nlopt_objective(unsigned /*m*/, const double* u, double* /*grad*/, void* data) {
    return static_cast<Search*>(data)->evaluate_at(u);
}

}  // namespace

void E04JYF(int& N, int& IBOUND, const Objective& FUNCT, double* BL, double* BU, double* X, double& F,
            int* IW, int& LIW, double* W, int& LW, int* IUSER, double* USER, int& IFAIL,
            const MinimiserSettings& settings) {
    if (N < 1 || N > N_PARMS || IBOUND != 0) {
        IFAIL = IFAIL_BAD_N;
        return;
    }
    if (LIW < MIN_LIW || LW < MIN_LW) {
        IFAIL = IFAIL_WORKSPACE;
        return;
    }
    for (int i = 0; i < N; ++i) {
        if (!(BL[i] <= BU[i]) || !std::isfinite(BL[i]) || !std::isfinite(BU[i])) {
            IFAIL = IFAIL_BOUNDS;
            return;
        }
    }

    Search s;
    s.funct = &FUNCT;
    s.n = N;
    s.lo = BL;
    s.hi = BU;
    s.iuser = IUSER;
    s.user = USER;
    s.max_evaluations = settings.max_evaluations;
    for (int i = 0; i < N; ++i) {
        double v = X[i];
        if (!std::isfinite(v)) v = 0.5 * (BL[i] + BU[i]);
        s.x[i] = std::clamp(v, BL[i], BU[i]);
        if (BL[i] < BU[i]) s.index[s.nfree++] = i;
    }
    const double f_start = s.evaluate();
    W[0] = f_start;
    W[1] = f_start;

    int code = IFAIL_OK;
    int searches = 0, last_result = 0;
    if (s.nfree > 0) {
        nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, static_cast<unsigned>(s.nfree));
        std::vector<double> u(s.nfree), lb(s.nfree, 0.0), ub(s.nfree, 1.0), step(s.nfree);
        nlopt_set_lower_bounds(opt, lb.data());
        nlopt_set_upper_bounds(opt, ub.data());
        nlopt_set_min_objective(opt, nlopt_objective, &s);
        nlopt_set_xtol_abs1(opt, settings.xtol);
        nlopt_set_ftol_abs(opt, settings.ftol);

        double previous = s.best_f;
        for (searches = 0; searches < settings.max_local_searches;) {
            const long left = s.max_evaluations - s.evaluations;
            if (left <= 0) {
                code = IFAIL_EVALUATION_LIMIT;
                break;
            }
            nlopt_set_maxeval(opt, static_cast<int>(std::min<long>(left, std::numeric_limits<int>::max())));
            for (int k = 0; k < s.nfree; ++k) {
                const int i = s.index[k];
                u[k] = (s.best_x[i] - BL[i]) / (BU[i] - BL[i]);
                u[k] = std::clamp(u[k], 0.0, 1.0);
                step[k] = settings.initial_step;
            }
            nlopt_set_initial_step(opt, step.data());
            double f = 0;
            const nlopt_result r = nlopt_optimize(opt, u.data(), &f);
            ++searches;
            last_result = static_cast<int>(r);
            if (searches == 1) W[1] = s.best_f;
            if (r == NLOPT_MAXEVAL_REACHED) {
                code = IFAIL_EVALUATION_LIMIT;
                break;
            }
            if (r < 0 && r != NLOPT_ROUNDOFF_LIMITED) {
                code = IFAIL_NO_PROGRESS;
                break;
            }
            const double gain = previous - s.best_f;
            previous = s.best_f;
            code = (r == NLOPT_ROUNDOFF_LIMITED) ? IFAIL_NO_PROGRESS : IFAIL_OK;
            if (gain <= settings.restart_gain) break;
            if (searches == settings.max_local_searches) code = IFAIL_NO_PROGRESS;
        }
        nlopt_destroy(opt);
    }

    std::copy(s.best_x, s.best_x + N, X);
    F = s.best_f;
    IW[0] = static_cast<int>(std::min<long>(s.evaluations, std::numeric_limits<int>::max()));
    IW[1] = searches;
    IW[2] = 1;
    IW[3] = last_result;
    IFAIL = code;
}

}  // namespace lumbrith
