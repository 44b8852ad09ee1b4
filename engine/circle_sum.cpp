// The sum over every matching of one circle's sightings: the literal match
// enumeration (RECUR, GROUPLIK), its factored form and the exact sum by states.
#include "engine/circle_order.h"
#include "engine/engine.h"
#include "engine/movement.h"

#include <algorithm>
#include <cmath>

namespace lumbrith {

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
    top_ymove_ = last_weighted_class(YMOVE);
    top_ymove1_ = last_weighted_class(YMOVE1);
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

    RangeRows rows{w.covers, w.first_t, w.last_t, w.starting, w.ending};
    const SumOrder order = lay_out_circle(
        tfirst, tlast, first_row, [&](int t) { return IT(t, 3); }, rows);
    const int lo = rows.lo, hi = rows.hi;
    by_leading = order.by_leading;
    if (order.widest > std::clamp(tracked_cap, 0, MAX_TRACKED)) return false;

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
