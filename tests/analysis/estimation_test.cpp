// The estimation stage without a window: packing, free lists, standard deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/core/estimation.h"
#include "engine/packing.h"

namespace lumbrith::analysis {
namespace {

std::unique_ptr<WindowState> small_state() {
    auto s = std::make_unique<WindowState>();
    s->true_ESW = 0.2, s->true_ESWmod = 0.1, s->true_haza = 0.23, s->true_hazb = 6.3, s->true_haza_redu = 0.8;
    s->true_dsd = 0.2, s->true_swim = 0.4, s->true_delay = 0.05, s->true_alert = 1.1;
    s->encounter_rate = 0.05;
    SurveyTables& t = s->tables;
    t.NL = 3, t.NT = 1, t.NGROUP = 1, t.NSINGLE = 2;
    for (int l = 1; l <= 3; ++l)
        for (int c = 1; c <= 8; ++c) t.DL(l, c) = 10 * l + c;
    for (int c = 1; c <= 6; ++c) t.DT(1, c) = 100 + c;
    t.IT(1, 2) = 1, t.IT(1, 3) = 2, t.IT(1, 4) = 0;
    for (int c = 1; c <= 14; ++c) t.IGROUP(1, c) = c;
    t.IGROUP(1, 1) = 1, t.IGROUP(1, 2) = 1, t.IGROUP(1, 3) = 1, t.IGROUP(1, 4) = 1, t.IGROUP(1, 5) = 2;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 6; ++c) t.ISINGLE(r, c) = 1000 * r + c;
    t.covariate_header = {0, 1.5, 2.5, 3.5, 4.5, 5.5};
    return s;
}

TEST(Packing, FillsBothArraysInTheEngineLayout) {
    auto s = small_state();
    auto p = std::make_unique<Packing>();
    std::string error;
    ASSERT_TRUE(p->pack(*s, 200, &error)) << error;
    EXPECT_EQ(p->USER[0], 200.0);
    EXPECT_EQ(p->USER[1], 0.0);
    // Parameter blocks: start, scale, bounds.
    EXPECT_EQ(p->USER[2], 20 * 0.05);       // ENCP
    EXPECT_EQ(p->USER[2 + 4], 0.2);         // ESW
    EXPECT_EQ(p->USER[2 + 4 * 5], 6.3);     // HAZB
    EXPECT_EQ(p->USER[4 + 4 * 5], 3.0);     // its lower bound
    EXPECT_EQ(p->USER[5 + 4 * 10], 2.0);    // HAZA_REDU upper bound
    EXPECT_EQ(p->USER[46], 11.0);           // DL(1,1)
    EXPECT_EQ(p->USER[46 + 8 * 3], 101.0);  // DT(1,1)
    // Covariate values appended as header 3, 4, 5, 2, 1.
    const int cov = 46 + 8 * 3 + 6;
    EXPECT_EQ(p->USER[cov], 3.5);
    EXPECT_EQ(p->USER[cov + 3], 2.5);
    EXPECT_EQ(p->USER[cov + 4], 1.5);
    EXPECT_EQ(p->nu, packed_doubles(3, 1));
    EXPECT_EQ(p->ni, packed_ints(1, 1, 2));
    EXPECT_EQ(p->IUSER[12], 3);
    EXPECT_EQ(p->IUSER[16 + 5], 6);          // IGROUP(1,6)
    EXPECT_EQ(p->IUSER[16 + 14], 1);         // IT(1,2)
    EXPECT_EQ(p->IUSER[16 + 14 + 3], 1001);  // ISINGLE(1,1)
    p->set_free(p->free_list(FreeChoice{}));
    EXPECT_EQ(check_packing(p->N, p->IUSER.data(), p->USER.data()), 0);
}

TEST(Packing, FreeListFollowsTheCheckBoxes) {
    Packing p;
    EXPECT_EQ(p.free_list(FreeChoice{}), (std::vector<int>{1, 2, 3, 4, 7, 8, 9, 10}));
    EXPECT_EQ(p.free_list(FreeChoice{false, false, false, false, false, false, false, false, false}),
              (std::vector<int>{1, 4}));
    EXPECT_EQ(p.free_list(FreeChoice{true, false, true, true, false, false, false, true, true}),
              (std::vector<int>{1, 2, 4, 5, 6, 10, 11}));
    FreeChoice c;
    std::string error;
    ASSERT_TRUE(FreeChoice::parse("esw,haza_redu,alert", c, &error));
    EXPECT_EQ(p.free_list(c), (std::vector<int>{1, 2, 4, 10, 11}));
    EXPECT_FALSE(FreeChoice::parse("esw,width", c, &error));
    EXPECT_NE(error.find("width"), std::string::npos);
}

// The parameters by name read and write the engine's arrays at its numbers
// k: ENCP 1, ESW 2, ESWMOD 3, ENCPSINGLE 4, HAZA 5, HAZB 6, DSD 7, SWIM 8,
// DELAY 9, ALERT 10, HAZA_REDU 11.
TEST(Packing, ParametersByNameAreTheEnginesNumberedPlaces) {
    Packing p;
    p.set_free_in_order({Parameter::HAZA_REDU, Parameter::ESW, Parameter::DSD});
    EXPECT_EQ(p.N, 3);
    EXPECT_EQ(std::vector<int>(p.IFREE + 1, p.IFREE + 4), (std::vector<int>{11, 2, 7}));
    EXPECT_EQ(std::vector<int>(p.IUSER.begin(), p.IUSER.begin() + 3), (std::vector<int>{11, 2, 7}));
    EXPECT_EQ(p.IUSER[packed::N - 1], 3);
    EXPECT_EQ(p.free_parameters_in_order(),
              (std::vector<Parameter>{Parameter::HAZA_REDU, Parameter::ESW, Parameter::DSD}));

    ParameterSet free;
    free[Parameter::HAZA_REDU] = free[Parameter::ENCP] = free[Parameter::SWIM] = true;
    p.set_free_parameters(free);  // in the engine's order, whatever the order of setting
    EXPECT_EQ(std::vector<int>(p.IFREE + 1, p.IFREE + 1 + p.N), (std::vector<int>{1, 8, 11}));

    p.value(Parameter::ESWMOD) = 0.15;
    p.PARMS[6] = 7.5;
    EXPECT_EQ(p.PARMS[3], 0.15);
    EXPECT_EQ(p.values()[Parameter::HAZB], 7.5);
    EXPECT_EQ(std::as_const(p).value(Parameter::HAZB), 7.5);

    Packing q;
    for (int k = 1; k <= 11; ++k) q.PARMS[k] = k, q.FACT[k] = 10 + k, q.BL[k] = 20 + k, q.BU[k] = 30 + k;
    p.copy_parameters(q);
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(p.PARMS[k], k) << k;
        EXPECT_EQ(p.FACT[k], 10 + k) << k;
        EXPECT_EQ(p.BL[k], 20 + k) << k;
        EXPECT_EQ(p.BU[k], 30 + k) << k;
    }
    EXPECT_EQ(p.values()[Parameter::DELAY], 9);
}

TEST(Packing, RefusesSurveysBeyondThePackedPlacesOrTheEngineTables) {
    auto s = small_state();
    Packing p;
    std::string error;
    s->tables.NL = 2000;
    s->tables.NT = 700;  // 46 + 16000 + 4200 + 5 doubles
    EXPECT_FALSE(p.pack(*s, 0, &error));
    EXPECT_NE(error.find("20000"), std::string::npos);
    s->tables.NL = 10;
    s->tables.NT = 1500;  // fits the places, not the engine's 1000 trailing rows
    EXPECT_FALSE(p.pack(*s, 0, &error));
    EXPECT_NE(error.find("1000 trailing"), std::string::npos);
}

// A stand-in entry whose profile is an exact quadratic in ESW and ESWMOD (read
// from the packed start values): the second differences give its matrix back.
double g_a11 = 0, g_a12 = 0, g_a22 = 0;
void quadratic_entry(int* n, int*, double*, double*, double* x, double* f, int*, int*, double*, int*, int* iuser,
                     double* user, int* ifail) {
    const double e = user[2 + 4] - 0.3, m = user[2 + 8] - 0.15;
    *f = 100 + 0.5 * (g_a11 * e * e + 2 * g_a12 * e * m + g_a22 * m * m);
    for (int i = 0; i < *n; ++i) x[i] += 0;  // the profile's other parameters do not move
    EXPECT_EQ(iuser[0], 1);                  // ENCP first: the full objective
    EXPECT_EQ(iuser[1], 4);                  // ESW and ESWMOD held
    *ifail = 0;
}

TEST(StandardDeviations, InvertTheSecondDifferencesOfTheProfile) {
    auto s = small_state();
    auto p = std::make_unique<Packing>();
    ASSERT_TRUE(p->pack(*s, 0, nullptr));
    p->value(Parameter::ESW) = 0.3;
    p->value(Parameter::ESWMOD) = 0.15;
    g_a11 = 400, g_a12 = -100, g_a22 = 900;
    int writes = 0;
    const StandardDeviations sd = standard_deviations(quadratic_entry, *p, FreeChoice{}, [&] { ++writes; });
    EXPECT_EQ(writes, 12);
    EXPECT_EQ(sd.fits, 12);
    EXPECT_NEAR(sd.h11, 400, 1e-4);
    EXPECT_NEAR(sd.h12, -100, 1e-4);
    EXPECT_NEAR(sd.h22, 900, 1e-4);
    const double det = 400 * 900 - 100 * 100;
    EXPECT_NEAR(sd.c11, 900 / det, 1e-9);
    EXPECT_NEAR(sd.c22, 400 / det, 1e-9);
    EXPECT_NEAR(sd.c12, 100 / det, 1e-9);
    EXPECT_TRUE(sd.sd_esw_ok && sd.sd_eswmod_ok && sd.covariance_ok);
    EXPECT_EQ(sd.caption(), "sd of ESW, ESWmod and covar: .0507, .0338, .000286");
    // Back at the estimate, and the profile's free list in IUSER.
    EXPECT_DOUBLE_EQ(p->value(Parameter::ESW), 0.3);
    EXPECT_DOUBLE_EQ(p->value(Parameter::ESWMOD), 0.15);
    EXPECT_EQ(p->N, 6);

    // A profile that is not a minimum: what can be formed is shown, the rest marked.
    g_a11 = -400, g_a12 = 0, g_a22 = 900;
    const StandardDeviations bad = standard_deviations(quadratic_entry, *p, FreeChoice{}, nullptr);
    EXPECT_FALSE(bad.sd_esw_ok);
    EXPECT_TRUE(bad.sd_eswmod_ok);
    EXPECT_EQ(bad.caption(), "sd of ESW, ESWmod and covar: n/a, .0333, .");
    g_a11 = 0, g_a12 = 0, g_a22 = 0;  // flat: determinant 0
    const StandardDeviations flat = standard_deviations(quadratic_entry, *p, FreeChoice{}, nullptr);
    EXPECT_EQ(flat.caption(), "sd of ESW, ESWmod and covar: n/a, n/a, n/a");
}

TEST(EngineLibrary, LoadsLumbrithAndReportsAMissingLibraryByName) {
    std::string error;
    const auto lumbrith = EngineLibrary::load("Lumbrith", "N2_E04JYF", &error);
    ASSERT_NE(lumbrith, nullptr) << error;
    EXPECT_NE(lumbrith->entry(), nullptr);
    const auto tessamyr = EngineLibrary::load("Tessamyr", "N1_E04JYF", &error);
    EXPECT_EQ(tessamyr, nullptr);
    EXPECT_NE(error.find("Tessamyr"), std::string::npos);
}

}  // namespace
}  // namespace lumbrith::analysis
