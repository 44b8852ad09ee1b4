// The shared library Lumbrith: loaded by file name, its C exports found and run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/entry.h"
#include "tests/support/survey.h"

namespace {

using Entry = void (*)(int*, int*, double*, double*, double*, double*, int*, int*, double*, int*, int*, double*, int*);
using Funct = void (*)(int*, double*, double*, int*, double*);
using Haz = double (*)(double*);
using Rm = double (*)(double*, double*);
using Recur = void (*)(int*, int*, int*, int*, int*);
using Grouplik = double (*)(int*, int*, int*, int*);
using Build = void (*)();
using ProgressFn = void (*)(int, double, void*);
using SetProgress = void (*)(ProgressFn, void*);

// What a progress callback was told, call by call.
struct Progress {
    std::vector<int> evaluations;
    std::vector<double> best_f;
    static void record(int evaluations, double best_f, void* context) {
        auto* p = static_cast<Progress*>(context);
        p->evaluations.push_back(evaluations);
        p->best_f.push_back(best_f);
    }
};

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(LUMBRITH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        entry_ = get<Entry>("N2_E04JYF");
        set_progress_ = get<SetProgress>("N2_SET_PROGRESS");
        ASSERT_NE(entry_, nullptr);
        ASSERT_NE(set_progress_, nullptr);
    }
    void TearDown() override {
        if (handle_) dlclose(handle_);
    }
    template <class F>
    F get(const char* name) {
        void* p = dlsym(handle_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    // The survey the progress tests estimate: long enough for several reports.
    static lumbrith::testing::Survey::Packed progress_survey() {
        return lumbrith::testing::generate_survey({6, 14, 6, 2, false}, 9).pack();
    }
    void* handle_ = nullptr;
    Entry entry_ = nullptr;
    SetProgress set_progress_ = nullptr;
};

TEST_F(Library, ExportsEveryRoutineUnderItsPlainName) {
    for (const char* name : {"N2_E04JYF", "N2_SET_PROGRESS", "N2_CANCEL", "N2_IMPOSSIBLE_CIRCLE", "FUNCT1", "RECUR",
                             "GROUPLIK", "HAZ", "H", "H1", "RM", "CALC_YMOVE", "CALC_YMOVE1"})
        EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // The engine's C++ names stay inside.
    EXPECT_EQ(dlsym(handle_, "_ZN8lumbrith9normal_cdfEd"), nullptr);
}

TEST_F(Library, EstimatesLikeTheEngineItWraps) {
    const lumbrith::testing::Survey s = lumbrith::testing::generate_survey({6, 14, 6, 2, false}, 9);
    lumbrith::testing::Survey::Packed p = s.pack();
    auto entry = get<Entry>("N2_E04JYF");
    ASSERT_NE(entry, nullptr);

    int n = p.n, ibound = 0, liw = 20, lw = 500, ifail = 1;
    std::vector<double> x = p.x, bl = p.bl, bu = p.bu, w(500);
    std::vector<int> iw(20);
    double f = 0;
    entry(&n, &ibound, bl.data(), bu.data(), x.data(), &f, iw.data(), &liw, w.data(), &lw, p.iuser.data(),
          p.user.data(), &ifail);

    auto engine = std::make_unique<lumbrith::Engine>();
    int n2 = p.n, ibound2 = 0, liw2 = 20, lw2 = 500, ifail2 = 1;
    std::vector<double> x2 = p.x, w2(500);
    std::vector<int> iw2(20);
    double f2 = 0;
    lumbrith::N2_E04JYF(*engine, n2, ibound2, bl.data(), bu.data(), x2.data(), f2, iw2.data(), liw2, w2.data(), lw2,
                        p.iuser.data(), p.user.data(), ifail2);
    EXPECT_EQ(ifail, ifail2);
    EXPECT_EQ(f, f2);
    EXPECT_EQ(x, x2);
    EXPECT_EQ(iw[0], iw2[0]);

    // The objective at the estimate, through the export.
    double fc = 0;
    get<Funct>("FUNCT1")(&n, x.data(), &fc, p.iuser.data(), p.user.data());
    EXPECT_EQ(fc, f);

    // A broken packing is refused, not read.
    p.iuser[12] = 5000;
    x = p.x;
    ifail = 1;
    entry(&n, &ibound, bl.data(), bu.data(), x.data(), &f, iw.data(), &liw, w.data(), &lw, p.iuser.data(),
          p.user.data(), &ifail);
    EXPECT_EQ(ifail, 6);
    get<Funct>("FUNCT1")(&n, x.data(), &fc, p.iuser.data(), p.user.data());
    EXPECT_EQ(fc, 1000.0);
}

TEST_F(Library, RoutinesActOnTheStateTheObjectiveLeft) {
    lumbrith::testing::Survey s = lumbrith::testing::generate_survey({3, 6, 3, 1, false}, 4);
    lumbrith::testing::Survey::Packed p = s.pack();
    int n = p.n;
    double fc = 0;
    get<Funct>("FUNCT1")(&n, p.x.data(), &fc, p.iuser.data(), p.user.data());
    get<Build>("CALC_YMOVE")();
    get<Build>("CALC_YMOVE1")();
    double y = 0.0, dx = 0.0, dy = 0.0;
    const double haz0 = get<Haz>("HAZ")(&y);
    EXPECT_GT(haz0, 0.0);
    EXPECT_LE(haz0, 1.0);
    EXPECT_GT(get<Haz>("H")(&y), 0.0);
    EXPECT_GT(get<Haz>("H1")(&y), 0.0);
    EXPECT_DOUBLE_EQ(get<Rm>("RM")(&dx, &dy), 1 / (6.283180236816406 * 0.2 * 0.2));
    int tfirst = 0, tlast = 0, lfirst = 1, llast = 0;
    get<Recur>("RECUR")(&tfirst, &tfirst, &tlast, &lfirst, &llast);
    EXPECT_EQ(get<Grouplik>("GROUPLIK")(&tfirst, &tlast, &lfirst, &llast), 1.0);
    int far = 5000;  // beyond the tables: refused
    EXPECT_EQ(get<Grouplik>("GROUPLIK")(&tfirst, &tlast, &lfirst, &far), 0.0);
}

struct Estimate {
    std::vector<double> x;
    double f = 0;
    int ifail = 1, evaluations = 0;
};

Estimate run_entry(Entry entry, lumbrith::testing::Survey::Packed& p) {
    int n = p.n, ibound = 0, liw = 20, lw = 500;
    Estimate r;
    r.x = p.x;
    std::vector<double> bl = p.bl, bu = p.bu, w(500);
    std::vector<int> iw(20);
    entry(&n, &ibound, bl.data(), bu.data(), r.x.data(), &r.f, iw.data(), &liw, w.data(), &lw, p.iuser.data(),
          p.user.data(), &r.ifail);
    r.evaluations = iw[0];
    return r;
}

// A survey whose circle 3 cannot happen at any parameter values (its own
// condition code surveys neither side), estimated on the library's instance and
// on an engine of the caller's own: IFAIL 11, and each engine names the circle.
TEST_F(Library, NamesTheCircleThatCannotHappen) {
    using NewEngine = void* (*)();
    using FreeEngine = void (*)(void*);
    using EntryOn =
        void (*)(void*, int*, int*, double*, double*, double*, double*, int*, int*, double*, int*, int*, double*, int*);
    using ImpossibleCircle = int (*)(void*);
    lumbrith::testing::Survey s;
    s.ifree = lumbrith::testing::full_free_list();
    for (int g = 1; g <= 4; ++g) {
        s.dl.push_back({g * 3.0, 0.05 * g, 0, 0, 11, static_cast<double>(g), 1, 0});
        s.igroup.push_back({g, 0, 0, g, g, 1, 3000, 300, g == 3 ? 33 : 11, 0, 0, 0, 0, 0});
    }
    lumbrith::testing::Survey::Packed p = s.pack();
    auto impossible = get<ImpossibleCircle>("N2_IMPOSSIBLE_CIRCLE");
    ASSERT_NE(impossible, nullptr);

    const Estimate r = run_entry(entry_, p);
    EXPECT_EQ(r.ifail, 11);
    EXPECT_EQ(r.f, 1e30);
    EXPECT_EQ(impossible(nullptr), 3);

    // On an engine of its own; the library's instance keeps its own answer.
    auto new_engine = get<NewEngine>("N2_NEW_ENGINE");
    auto free_engine = get<FreeEngine>("N2_FREE_ENGINE");
    auto entry_on = get<EntryOn>("N2_E04JYF_ON");
    ASSERT_TRUE(new_engine && free_engine && entry_on);
    void* own = new_engine();
    ASSERT_NE(own, nullptr);
    s.igroup[2][8] = 11;  // circle 3 surveyed, circle 2 not
    s.igroup[1][8] = 33;
    lumbrith::testing::Survey::Packed q = s.pack();
    int n = q.n, ibound = 0, liw = 20, lw = 500, ifail = 1;
    std::vector<double> x = q.x, bl = q.bl, bu = q.bu, w(500);
    std::vector<int> iw(20);
    double f = 0;
    entry_on(own, &n, &ibound, bl.data(), bu.data(), x.data(), &f, iw.data(), &liw, w.data(), &lw, q.iuser.data(),
             q.user.data(), &ifail);
    EXPECT_EQ(ifail, 11);
    EXPECT_EQ(impossible(own), 2);
    EXPECT_EQ(impossible(nullptr), 3);
    free_engine(own);

    // The objective through the export: 1e30 there, a finite −logL once every
    // circle is surveyed, and no circle named.
    double fc = 0;
    get<Funct>("FUNCT1")(&n, q.x.data(), &fc, q.iuser.data(), q.user.data());
    EXPECT_EQ(fc, 1e30);
    EXPECT_EQ(impossible(nullptr), 2);
    s.igroup[1][8] = 11;
    lumbrith::testing::Survey::Packed all = s.pack();
    get<Funct>("FUNCT1")(&n, all.x.data(), &fc, all.iuser.data(), all.user.data());
    EXPECT_LT(fc, 1e3);
    EXPECT_EQ(impossible(nullptr), 0);
}

// A cancel asked for from the progress callback stops the estimation at the
// evaluation it was asked at, with IFAIL 10 and the best point so far; the next
// estimation starts uncancelled and runs to its end.
TEST_F(Library, CancelFromTheProgressCallbackStopsTheEstimation) {
    lumbrith::testing::Survey::Packed p = progress_survey();
    auto cancel = get<Build>("N2_CANCEL");
    ASSERT_NE(cancel, nullptr);

    struct Stop {
        Build cancel;
        Progress seen;
    } stop{cancel, {}};
    set_progress_(
        [](int evaluations, double best_f, void* context) {
            auto* s = static_cast<Stop*>(context);
            Progress::record(evaluations, best_f, &s->seen);
            if (evaluations == 200) s->cancel();
        },
        &stop);
    const Estimate cancelled = run_entry(entry_, p);
    set_progress_(nullptr, nullptr);
    EXPECT_EQ(cancelled.ifail, 10);
    EXPECT_EQ(cancelled.evaluations, 200);
    ASSERT_EQ(stop.seen.evaluations, (std::vector<int>{100, 200, 200}));
    EXPECT_EQ(cancelled.f, stop.seen.best_f[1]);

    cancel();  // while nothing runs: no effect on the next estimation
    const Estimate whole = run_entry(entry_, p);
    EXPECT_NE(whole.ifail, 10);
    EXPECT_GT(whole.evaluations, 200);
    EXPECT_LT(whole.f, cancelled.f);
}

TEST_F(Library, ReportsProgressWhileItEstimates) {
    lumbrith::testing::Survey::Packed p = progress_survey();

    Progress seen;
    set_progress_(&Progress::record, &seen);
    const Estimate r = run_entry(entry_, p);
    set_progress_(nullptr, nullptr);
    ASSERT_GT(r.evaluations, 200);
    ASSERT_GE(seen.evaluations.size(), 3u);
    const std::size_t last = seen.evaluations.size() - 1;
    // Every 100 evaluations while it runs: counts rise, the best value never does.
    for (std::size_t k = 0; k < last; ++k) {
        EXPECT_EQ(seen.evaluations[k], 100 * static_cast<int>(k + 1)) << k;
        if (k > 0) {
            EXPECT_LE(seen.best_f[k], seen.best_f[k - 1]) << k;
        }
    }
    EXPECT_EQ(static_cast<int>(last), r.evaluations / 100);
    // Once at the end, with what the estimation returns.
    EXPECT_EQ(seen.evaluations[last], r.evaluations);
    EXPECT_EQ(seen.best_f[last], r.f);
    EXPECT_LE(seen.best_f[last], seen.best_f[last - 1]);

    // Cleared: no more calls.
    const Estimate again = run_entry(entry_, p);
    EXPECT_EQ(seen.evaluations.size(), last + 1);
    EXPECT_EQ(again.f, r.f);

    // The same hook for programs that link the engine.
    Progress statically;
    lumbrith::MinimiserSettings settings;
    settings.progress = &Progress::record;
    settings.progress_context = &statically;
    auto engine = std::make_unique<lumbrith::Engine>();
    int n = p.n, ibound = 0, liw = 20, lw = 500, ifail = 1;
    std::vector<double> x = p.x, bl = p.bl, bu = p.bu, w(500);
    std::vector<int> iw(20);
    double f = 0;
    lumbrith::N2_E04JYF(*engine, n, ibound, bl.data(), bu.data(), x.data(), f, iw.data(), liw, w.data(), lw,
                        p.iuser.data(), p.user.data(), ifail, settings);
    EXPECT_EQ(statically.evaluations, seen.evaluations);
    EXPECT_EQ(statically.best_f, seen.best_f);
}

// A callback that lets window events be processed may let the caller click
// again: the second estimation is refused and the first goes on undisturbed.
struct Reentry {
    Entry entry = nullptr;
    lumbrith::testing::Survey::Packed* packed = nullptr;
    std::vector<int> codes;
    static void call_again(int, double, void* context) {
        auto* r = static_cast<Reentry*>(context);
        if (r->codes.empty()) r->codes.push_back(run_entry(r->entry, *r->packed).ifail);
    }
};

TEST_F(Library, RefusesAnEstimationStartedFromItsProgressCallback) {
    lumbrith::testing::Survey::Packed p = progress_survey();
    const Estimate alone = run_entry(entry_, p);

    lumbrith::testing::Survey::Packed q = p;
    Reentry reentry{entry_, &q, {}};
    set_progress_(&Reentry::call_again, &reentry);
    const Estimate disturbed = run_entry(entry_, p);
    set_progress_(nullptr, nullptr);
    ASSERT_EQ(reentry.codes.size(), 1u);
    EXPECT_EQ(reentry.codes[0], 8);
    EXPECT_EQ(disturbed.ifail, alone.ifail);
    EXPECT_EQ(disturbed.f, alone.f);
    EXPECT_EQ(disturbed.x, alone.x);
    // Afterwards the library estimates again.
    EXPECT_EQ(run_entry(entry_, p).f, alone.f);
}

}  // namespace
