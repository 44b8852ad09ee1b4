// C exports of the shared library Lumbrith, acting on one engine instance, and
// engines of the caller's own for estimations side by side (N2_E04JYF_ON).
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/ifail.h"
#include "engine/lumbrith.h"
#include "engine/packing.h"

namespace {

lumbrith::Engine& engine() {
    static const std::unique_ptr<lumbrith::Engine> instance = std::make_unique<lumbrith::Engine>();
    return *instance;
}

// Rows of one circle's enumeration must lie within the engine's tables.
bool rows_in_tables(int tfirst, int tlast, int lfirst, int llast) {
    using namespace lumbrith;
    auto in = [](int v, int hi) { return v >= 1 && v <= hi; };
    if (lfirst <= llast && (!in(lfirst, MAX_DL) || !in(llast, MAX_DL))) return false;
    if (tfirst <= 0) return true;
    if (!in(tfirst, MAX_DT) || tlast > MAX_DT) return false;
    const lumbrith::Engine& e = engine();
    for (int t = tfirst; t <= std::max(tfirst, tlast); ++t) {
        const int a = e.IT(t, 2), b = e.IT(t, 3);  // row 0 stands for "no match"
        if (a <= b && (a < 0 || b > MAX_DL)) return false;
    }
    return true;
}

// The caller's progress callback, and whether an estimation is running (a
// callback that lets window events be processed may let the caller try again).
N2_PROGRESS_FN progress_fn = nullptr;
void* progress_context = nullptr;
bool estimating = false;
// Set by N2_CANCEL: the running estimation stops at its next evaluation.
std::atomic<bool> cancel_requested{false};

// What the exported FUNCT1 returns for a packing the engine cannot read.
constexpr double UNREADABLE_PACKING_OBJECTIVE = 1000.0;

}  // namespace

// An engine of the caller's own (N2_NEW_ENGINE).
struct N2_ENGINE {
    lumbrith::Engine engine;
};

extern "C" {

N2_ENGINE* N2_NEW_ENGINE(void) { return new (std::nothrow) N2_ENGINE; }

void N2_FREE_ENGINE(N2_ENGINE* engine) { delete engine; }

void N2_E04JYF_ON(N2_ENGINE* engine, int* N, int* IBOUND, double* BL, double* BU, double* X, double* F, int* IW,
                  int* LIW, double* W, int* LW, int* IUSER, double* USER, int* IFAIL) {
    lumbrith::N2_E04JYF(engine->engine, *N, *IBOUND, BL, BU, X, *F, IW, *LIW, W, *LW, IUSER, USER, *IFAIL);
}

void N2_SET_PROGRESS(N2_PROGRESS_FN fn, void* context) {
    progress_fn = fn;
    progress_context = context;
}

void N2_CANCEL(void) { cancel_requested = true; }

int N2_IMPOSSIBLE_CIRCLE(N2_ENGINE* engine) { return (engine ? engine->engine : ::engine()).impossible_circle(); }

void N2_E04JYF(int* N, int* IBOUND, double* BL, double* BU, double* X, double* F, int* IW, int* LIW, double* W, int* LW,
               int* IUSER, double* USER, int* IFAIL) {
    if (estimating) {
        *IFAIL = lumbrith::IFAIL_BUSY;
        return;
    }
    lumbrith::MinimiserSettings settings;
    settings.progress = progress_fn;
    settings.progress_context = progress_context;
    settings.cancel = &cancel_requested;
    cancel_requested = false;
    estimating = true;
    lumbrith::N2_E04JYF(engine(), *N, *IBOUND, BL, BU, X, *F, IW, *LIW, W, *LW, IUSER, USER, *IFAIL, settings);
    estimating = false;
}

void FUNCT1(int* N, double* XC, double* FC, int* IUSER, double* USER) {
    if (lumbrith::check_packing(*N, IUSER, USER) != 0) {
        *FC = UNREADABLE_PACKING_OBJECTIVE;
        return;
    }
    engine().FUNCT1(*N, XC, *FC, IUSER, USER);
}

void RECUR(int* TFIRST, int* TCURRENT, int* TLAST, int* LFIRST, int* LLAST) {
    if (!rows_in_tables(*TFIRST, *TLAST, *LFIRST, *LLAST)) return;
    if (*TFIRST > 0 && (*TCURRENT < *TFIRST || *TCURRENT > std::max(*TFIRST, *TLAST))) return;
    engine().RECUR(*TFIRST, *TCURRENT, *TLAST, *LFIRST, *LLAST);
}

double GROUPLIK(int* TFIRST, int* TLAST, int* LFIRST, int* LLAST) {
    if (!rows_in_tables(*TFIRST, *TLAST, *LFIRST, *LLAST)) return 0;
    lumbrith::Engine& e = engine();
    if (*TFIRST > 0)
        for (int t = *TFIRST; t <= *TLAST; ++t)
            if (e.IT(t, 4) > lumbrith::MAX_DL) return 0;
    return e.GROUPLIK(*TFIRST, *TLAST, *LFIRST, *LLAST);
}

double HAZ(double* Y) { return engine().HAZ(*Y); }
double H(double* YEXPEC) { return engine().H(*YEXPEC); }
double H1(double* YEXPEC) { return engine().H1(*YEXPEC); }
double RM(double* DX, double* DY) { return engine().RM(*DX, *DY); }
void CALC_YMOVE(void) { engine().CALC_YMOVE(); }
void CALC_YMOVE1(void) { engine().CALC_YMOVE1(); }

}  // extern "C"
