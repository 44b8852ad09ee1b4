#include "engine/minimiser.h"

#include <nlopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/ifail.h"

namespace lumbrith {

double S15ABF(double x, int& /*IFAIL*/) { return normal_cdf(x); }

namespace {

// Value the minimiser takes for an objective that returned NaN or infinity: the
// value of a point where the likelihood is 0.
constexpr double NOT_A_VALUE = IMPOSSIBLE_OBJECTIVE;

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

// IFAIL_OK, or the code of the first argument at fault: the number of
// variables or the kind of bounds, the workspace, a bound pair.
int check_arguments(int n, int ibound, int liw, int lw, const double* bl, const double* bu) {
    if (n < 1 || n > N_PARMS || ibound != 0) return IFAIL_BAD_N;
    if (liw < MIN_LIW || lw < MIN_LW) return IFAIL_WORKSPACE;
    for (int i = 0; i < n; ++i) {
        if (!(bl[i] <= bu[i]) || !std::isfinite(bl[i]) || !std::isfinite(bu[i])) return IFAIL_BOUNDS;
    }
    return IFAIL_OK;
}

// The search of one call set up from its arguments: the start clamped into the
// box (the middle of the box for a start that is not a number), and the
// variables with room between their bounds free.
void set_up(Search& s, int n, const Objective& funct, const double* bl, const double* bu, const double* x, int* iuser,
            double* user, const MinimiserSettings& settings) {
    s.funct = &funct;
    s.n = n;
    s.lo = bl;
    s.hi = bu;
    s.iuser = iuser;
    s.user = user;
    s.max_evaluations = settings.max_evaluations;
    s.progress = settings.progress;
    s.progress_context = settings.progress_context;
    s.progress_every = std::max(settings.progress_every, 1);
    s.cancel = settings.cancel;
    for (int i = 0; i < n; ++i) {
        double v = x[i];
        if (!std::isfinite(v)) v = 0.5 * (bl[i] + bu[i]);
        s.x[i] = std::clamp(v, bl[i], bu[i]);
        if (bl[i] < bu[i]) {
            s.log_scale[s.nfree] = bl[i] > 0 && bu[i] >= 10 * bl[i];
            s.index[s.nfree++] = i;
        }
    }
}

// The BOBYQA local searches of one call, over the free variables of the search
// in the unit box, and what IW reports of them.
class LocalSearches {
public:
    LocalSearches(Search& s, const MinimiserSettings& settings, double* w)
        : s_(s),
          settings_(settings),
          w_(w),
          opt_(nlopt_create(NLOPT_LN_BOBYQA, static_cast<unsigned>(s.nfree))),
          u_(s.nfree),
          step_(s.nfree, settings.initial_step) {
        const std::vector<double> lb(s.nfree, 0.0), ub(s.nfree, 1.0);
        nlopt_set_lower_bounds(opt_, lb.data());
        nlopt_set_upper_bounds(opt_, ub.data());
        nlopt_set_min_objective(opt_, nlopt_objective, &s_);
        s_.opt = opt_;
        nlopt_set_xtol_abs1(opt_, settings.xtol);
        nlopt_set_ftol_abs(opt_, settings.ftol);
    }
    ~LocalSearches() {
        s_.opt = nullptr;
        nlopt_destroy(opt_);
    }
    LocalSearches(const LocalSearches&) = delete;
    LocalSearches& operator=(const LocalSearches&) = delete;

    // From the caller's start (the search's x, evaluated as f_start), then from
    // the spread starts. Returns the code of the search that ended lowest, or of
    // the one that ran out of evaluations or was cancelled.
    int run(double f_start) {
        s_.local_f = f_start;
        std::copy(s_.x, s_.x + s_.n, s_.local_x);
        const int code = local_search();
        if (settings_.spread_starts > 0 && code != IFAIL_EVALUATION_LIMIT && code != IFAIL_CANCELLED)
            return from_spread_starts(code, s_.local_f);
        return code;
    }

    int searches = 0, starts = 0, last_result = 0;

private:
    // One local search: BOBYQA from the start local_x (already evaluated as
    // local_f), then again from its own result while that still gains. Returns
    // the result code of the search.
    int local_search() {
        ++starts;
        int result = IFAIL_OK;
        double previous = s_.local_f;
        for (int pass = 0; pass < settings_.max_local_searches; ++pass) {
            const long left = s_.max_evaluations - s_.evaluations;
            if (s_.cancelled) return IFAIL_CANCELLED;
            if (left <= 0) return IFAIL_EVALUATION_LIMIT;
            nlopt_set_maxeval(opt_, static_cast<int>(std::min<long>(left, std::numeric_limits<int>::max())));
            for (int k = 0; k < s_.nfree; ++k) {
                const int i = s_.index[k];
                u_[k] = s_.to_u(k, s_.local_x[i]);
            }
            nlopt_set_initial_step(opt_, step_.data());
            double f = 0;
            const nlopt_result r = nlopt_optimize(opt_, u_.data(), &f);
            ++searches;
            last_result = static_cast<int>(r);
            if (searches == 1) w_[1] = s_.best_f;
            if (s_.cancelled) return IFAIL_CANCELLED;
            if (r == NLOPT_MAXEVAL_REACHED) return IFAIL_EVALUATION_LIMIT;
            if (r < 0 && r != NLOPT_ROUNDOFF_LIMITED) return IFAIL_NO_PROGRESS;
            const double gain = previous - s_.local_f;
            previous = s_.local_f;
            result = (r == NLOPT_ROUNDOFF_LIMITED) ? IFAIL_NO_PROGRESS : IFAIL_OK;
            if (gain <= settings_.restart_gain) return result;
        }
        return IFAIL_NO_PROGRESS;
    }

    // Point j of the screen into point_: the caller's start with the free
    // variables at the j-th Halton point of the box.
    void screen_point(int j) {
        std::copy(s_.x, s_.x + s_.n, point_.begin());
        for (int k = 0; k < s_.nfree; ++k) {
            const int i = s_.index[k];
            point_[i] = s_.to_x(k, halton(j, k));
        }
    }

    // From a fixed set of spread starts: the best few of a low-discrepancy
    // screen of the box. The set does not depend on the caller's start, so a
    // second minimum found from one start is found from every start. `code`
    // and `code_f` are the result and value of the searches before.
    int from_spread_starts(int code, double code_f) {
        const int n = s_.n;
        const int screen = settings_.screen_points_per_variable * s_.nfree + 1;
        std::vector<std::pair<double, int>> scored;
        for (int j = 1; j <= screen && s_.evaluations < s_.max_evaluations && !s_.cancelled; ++j) {
            screen_point(j);
            std::copy(point_.begin(), point_.begin() + n, s_.x);
            scored.emplace_back(s_.evaluate(), j);
        }
        std::sort(scored.begin(), scored.end());
        for (int m = 0; m < settings_.spread_starts && m < static_cast<int>(scored.size()); ++m) {
            screen_point(scored[m].second);
            std::copy(point_.begin(), point_.begin() + n, s_.x);
            std::copy(point_.begin(), point_.begin() + n, s_.local_x);
            s_.local_f = scored[m].first;
            const int c = local_search();
            if (c == IFAIL_EVALUATION_LIMIT || c == IFAIL_CANCELLED) return c;
            if (s_.local_f < code_f) {
                code_f = s_.local_f;
                code = c;
            }
        }
        return code;
    }

    Search& s_;
    const MinimiserSettings& settings_;
    double* w_;
    nlopt_opt opt_;
    std::vector<double> u_, step_;
    std::array<double, N_PARMS + 1> point_{};
};

}  // namespace

void E04JYF(int& N, int& IBOUND, const Objective& FUNCT, double* BL, double* BU, double* X, double& F, int* IW,
            int& LIW, double* W, int& LW, int* IUSER, double* USER, int& IFAIL, const MinimiserSettings& settings) {
    const int fault = check_arguments(N, IBOUND, LIW, LW, BL, BU);
    if (fault != IFAIL_OK) {
        IFAIL = fault;
        return;
    }

    Search s;
    set_up(s, N, FUNCT, BL, BU, X, IUSER, USER, settings);
    const double f_start = s.evaluate();
    W[0] = f_start;
    W[1] = f_start;

    int code = IFAIL_OK;
    int searches = 0, starts = 0, last_result = 0;
    if (s.nfree > 0) {
        LocalSearches local(s, settings, W);
        code = local.run(f_start);
        searches = local.searches;
        starts = local.starts;
        last_result = local.last_result;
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
