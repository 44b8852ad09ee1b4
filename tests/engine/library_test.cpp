// The shared library Lumbrith: loaded by file name, its C exports found and run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine.h"
#include "entry.h"
#include "support/survey.h"

namespace {

using Entry = void (*)(int*, int*, double*, double*, double*, double*, int*, int*, double*, int*, int*, double*,
                       int*);
using Funct = void (*)(int*, double*, double*, int*, double*);
using Haz = double (*)(double*);
using Rm = double (*)(double*, double*);
using Recur = void (*)(int*, int*, int*, int*, int*);
using Grouplik = double (*)(int*, int*, int*, int*);
using Build = void (*)();

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(LUMBRITH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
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
    void* handle_ = nullptr;
};

TEST_F(Library, ExportsEveryRoutineUnderItsPlainName) {
    for (const char* name : {"N2_E04JYF", "FUNCT1", "RECUR", "GROUPLIK", "HAZ", "H", "H1", "RM", "CALC_YMOVE",
                             "CALC_YMOVE1"})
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
    lumbrith::N2_E04JYF(*engine, n2, ibound2, bl.data(), bu.data(), x2.data(), f2, iw2.data(), liw2, w2.data(),
                        lw2, p.iuser.data(), p.user.data(), ifail2);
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

}  // namespace
