#include "engine/minimiser.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/ifail.h"

namespace lumbrith {

double S15ABF(double x, int& /*IFAIL*/) { return normal_cdf(x); }

namespace {

// Value the minimiser sees for an objective that returned NaN or infinity.
constexpr double NOT_A_VALUE = 1e30;

struct Search {
    const Objective* funct = nullptr;
    int n = 0;             // all variables
    int nfree = 0;         // variables with room between their bounds
    int index[N_PARMS]{};  // free variable k is X(index[k] + 1)
    const double* lo = nullptr;
    const double* hi = nullptr;
    double x[N_PARMS + 1]{};  // trial point, all variables
    int* iuser = nullptr;
    double* user = nullptr;
    long evaluations = 0;
    long max_evaluations = 0;
    double best_f = std::numeric_limits<double>::infinity();  // over the whole call
    double best_x[N_PARMS + 1]{};
    double local_f = std::numeric_limits<double>::infinity();  // over the current local search
    double local_x[N_PARMS + 1]{};

    bool log_scale[N_PARMS]{};  // variable k searched on a logarithmic scale

    ProgressFn progress = nullptr;
    void* progress_context = nullptr;
    long progress_every = 100;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
    nlopt_opt opt = nullptr;  // the local search running, stopped on a cancel

    // Each free variable is searched in [0, 1]: linearly between its bounds, or,
    // when both bounds are positive and an order of magnitude or more apart
    // (densities, strip widths, dispersion), on the logarithm, so that a step
    // means the same relative change wherever the value lies.
    double to_x(int k, double u) const {
        const int i = index[k];
        const double v = log_scale[k] ? lo[i] * std::pow(hi[i] / lo[i], u) : lo[i] + u * (hi[i] - lo[i]);
        return std::clamp(v, lo[i], hi[i]);
    }
    double to_u(int k, double v) const {
        const int i = index[k];
        const double u = log_scale[k] ? std::log(v / lo[i]) / std::log(hi[i] / lo[i]) : (v - lo[i]) / (hi[i] - lo[i]);
        return std::clamp(u, 0.0, 1.0);
    }
    int count() const { return static_cast<int>(std::min<long>(evaluations, std::numeric_limits<int>::max())); }
    double evaluate_at(const double* u) {
        for (int k = 0; k < nfree; ++k) x[index[k]] = to_x(k, u[k]);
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
        if (f < local_f) {
            local_f = f;
            std::copy(x, x + n, local_x);
        }
        if (progress && evaluations % progress_every == 0) progress(count(), best_f, progress_context);
        if (cancel && cancel->load() && !cancelled) {
            cancelled = true;
            if (opt) nlopt_force_stop(opt);
        }
        return f;
    }
};

// Coordinate k (0-based) of point j of the Halton sequence: the radical
// inverse of j in the k-th prime base.
double halton(int j, int k) {
    static constexpr int primes[N_PARMS] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
    const int base = primes[k];
    double f = 1, r = 0;
    for (int i = j; i > 0; i /= base) {
        f /= base;
        r += f * (i % base);
    }
    return r;
}

double nlopt_objective(unsigned /*m*/, const double* u, double* /*grad*/, void* data) {
    return static_cast<Search*>(data)->evaluate_at(u);
}

}  // namespace

void E04JYF(int& N, int& IBOUND, const Objective& FUNCT, double* BL, double* BU, double* X, double& F, int* IW,
            int& LIW, double* W, int& LW, int* IUSER, double* USER, int& IFAIL, const MinimiserSettings& settings) {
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
    s.progress = settings.progress;
    s.progress_context = settings.progress_context;
    s.progress_every = std::max(settings.progress_every, 1);
    s.cancel = settings.cancel;
    for (int i = 0; i < N; ++i) {
        double v = X[i];
        if (!std::isfinite(v)) v = 0.5 * (BL[i] + BU[i]);
        s.x[i] = std::clamp(v, BL[i], BU[i]);
        if (BL[i] < BU[i]) {
            s.log_scale[s.nfree] = BL[i] > 0 && BU[i] >= 10 * BL[i];
            s.index[s.nfree++] = i;
        }
    }
    const double f_start = s.evaluate();
    W[0] = f_start;
    W[1] = f_start;

    int code = IFAIL_OK;
    int searches = 0, starts = 0, last_result = 0;
    if (s.nfree > 0) {
        nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, static_cast<unsigned>(s.nfree));
        std::vector<double> u(s.nfree), lb(s.nfree, 0.0), ub(s.nfree, 1.0), step(s.nfree, settings.initial_step);
        nlopt_set_lower_bounds(opt, lb.data());
        nlopt_set_upper_bounds(opt, ub.data());
        nlopt_set_min_objective(opt, nlopt_objective, &s);
        s.opt = opt;
        nlopt_set_xtol_abs1(opt, settings.xtol);
        nlopt_set_ftol_abs(opt, settings.ftol);

        // One local search: BOBYQA from the start x (all variables, already
        // evaluated as local_f), then again from its own result while that still
        // gains. Returns the result code of the search.
        auto local_search = [&]() -> int {
            ++starts;
            int result = IFAIL_OK;
            double previous = s.local_f;
            for (int pass = 0; pass < settings.max_local_searches; ++pass) {
                const long left = s.max_evaluations - s.evaluations;
                if (s.cancelled) return IFAIL_CANCELLED;
                if (left <= 0) return IFAIL_EVALUATION_LIMIT;
                nlopt_set_maxeval(opt, static_cast<int>(std::min<long>(left, std::numeric_limits<int>::max())));
                for (int k = 0; k < s.nfree; ++k) {
                    const int i = s.index[k];
                    u[k] = s.to_u(k, s.local_x[i]);
                }
                nlopt_set_initial_step(opt, step.data());
                double f = 0;
                const nlopt_result r = nlopt_optimize(opt, u.data(), &f);
                ++searches;
                last_result = static_cast<int>(r);
                if (searches == 1) W[1] = s.best_f;
                if (s.cancelled) return IFAIL_CANCELLED;
                if (r == NLOPT_MAXEVAL_REACHED) return IFAIL_EVALUATION_LIMIT;
                if (r < 0 && r != NLOPT_ROUNDOFF_LIMITED) return IFAIL_NO_PROGRESS;
                const double gain = previous - s.local_f;
                previous = s.local_f;
                result = (r == NLOPT_ROUNDOFF_LIMITED) ? IFAIL_NO_PROGRESS : IFAIL_OK;
                if (gain <= settings.restart_gain) return result;
            }
            return IFAIL_NO_PROGRESS;
        };

        // From the caller's start.
        s.local_f = f_start;
        std::copy(s.x, s.x + N, s.local_x);
        code = local_search();
        double code_f = s.local_f;

        // From a fixed set of spread starts: the best few of a low-discrepancy
        // screen of the box. The set does not depend on the caller's start, so a
        // second minimum found from one start is found from every start.
        if (settings.spread_starts > 0 && code != IFAIL_EVALUATION_LIMIT && code != IFAIL_CANCELLED) {
            const int screen = settings.screen_points_per_variable * s.nfree + 1;
            std::vector<std::pair<double, int>> scored;
            std::vector<double> point(N_PARMS + 1);
            auto screen_point = [&](int j) {
                std::copy(s.x, s.x + N, point.begin());
                for (int k = 0; k < s.nfree; ++k) {
                    const int i = s.index[k];
                    point[i] = s.to_x(k, halton(j, k));
                }
            };
            for (int j = 1; j <= screen && s.evaluations < s.max_evaluations && !s.cancelled; ++j) {
                screen_point(j);
                std::copy(point.begin(), point.begin() + N, s.x);
                scored.emplace_back(s.evaluate(), j);
            }
            std::sort(scored.begin(), scored.end());
            for (int m = 0; m < settings.spread_starts && m < static_cast<int>(scored.size()); ++m) {
                screen_point(scored[m].second);
                std::copy(point.begin(), point.begin() + N, s.x);
                std::copy(point.begin(), point.begin() + N, s.local_x);
                s.local_f = scored[m].first;
                const int c = local_search();
                if (c == IFAIL_EVALUATION_LIMIT || c == IFAIL_CANCELLED) {
                    code = c;
                    break;
                }
                if (s.local_f < code_f) {
                    code_f = s.local_f;
                    code = c;
                }
            }
        }
        s.opt = nullptr;
        nlopt_destroy(opt);
    }
    if (s.cancelled) code = IFAIL_CANCELLED;

    std::copy(s.best_x, s.best_x + N, X);
    F = s.best_f;
    IW[0] = s.count();
    IW[1] = searches;
    IW[2] = starts;
    IW[3] = last_result;
    IFAIL = code;
    if (s.progress) s.progress(IW[0], F, s.progress_context);
}

}  // namespace lumbrith
