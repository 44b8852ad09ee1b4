// Density and abundance by stratum, worked by hand. The survey of the cases:
// ESW 0.4 km, ESWMOD 0.2 km, so a good side covers 0.2 km and a moderate one
// 0.1 km.
//
// Stratum A (area 100 km2), three units of one leg each:
//   u1 10 km good/good       a = 10 * 0.4 = 4     n = 3
//   u2 20 km good/moderate   a = 20 * 0.3 = 6     n = 2
//   u3  5 km moderate/none   a =  5 * 0.1 = 0.5   n = 1
//   a = 10.5, n = 6, D = 6/10.5 = 4/7, N = 400/7.
//   n_u - a_u D = 5/7, -10/7, 5/7; sum of squares 150/49.
//   var(D) = 3 / (10.5^2 * 2) * 150/49; CV_ER^2 = var(D) / D^2 = 25/196,
//   CV_ER = 5/14 exactly; df = K - 1 = 2 without the detection part.
//   Good side km 10 + 10 + 20 = 40, moderate 20 + 5 = 25.
// Stratum B (area 50 km2), two units:
//   u4  8 km good/good           a = 3.2  n = 2
//   u5 12 km moderate/moderate   a = 2.4  n = 0
//   a = 5.6, D = 2/5.6, N = 100/5.6; good side km 16, moderate 24.
#include "analysis/core/abundance.h"
#include "analysis/core/abundance_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumbrith::analysis {
namespace {

constexpr double REL = 1e-9;
constexpr double T_975_2 = 4.302652729749464;  // t(0.975, 2) = 0.95 / sqrt(2 * 0.975 * 0.025)

void expect_near_rel(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, REL * std::fabs(want)) << what;
}

std::vector<EffortLeg> stratum_a() {
    return {{"A", "u1", 10, 1, 1, 3}, {"A", "u2", 20, 1, 2, 2}, {"A", "u3", 5, 2, 3, 1}};
}
std::vector<EffortLeg> stratum_b() { return {{"B", "u4", 8, 1, 1, 2}, {"B", "u5", 12, 2, 2, 0}}; }

StripFit no_covariance() {
    StripFit f;
    f.esw = 0.4;
    f.eswmod = 0.2;
    return f;
}

StripFit with_covariance() {
    StripFit f = no_covariance();
    f.covariance_ok = true;
    f.var_esw = 0.0016;
    f.var_eswmod = 0.0009;
    f.cov = 0.0004;
    f.df_detection = 20;
    return f;
}

TEST(SideWidth, HalfTheStripOfTheSidesCondition) {
    EXPECT_EQ(side_width(1, 0.4, 0.2), 0.2);
    EXPECT_EQ(side_width(2, 0.4, 0.2), 0.1);
    EXPECT_EQ(side_width(3, 0.4, 0.2), 0.0);
}

TEST(Abundance, OneStratumWithoutCovariance) {
    const AbundanceTable t = estimate_abundance(stratum_a(), {{"A", 100}}, no_covariance());
    ASSERT_EQ(t.strata.size(), 1u);
    const AbundanceRow& r = t.strata[0];
    EXPECT_EQ(r.stratum, "A");
    EXPECT_EQ(r.units, 3);
    EXPECT_EQ(r.n, 6);
    expect_near_rel(r.area_km2, 100, "area");
    expect_near_rel(r.effort_km, 35, "effort");
    expect_near_rel(r.good_side_km, 40, "good sides");
    expect_near_rel(r.moderate_side_km, 25, "moderate sides");
    expect_near_rel(r.encounter_rate, 6.0 / 35, "encounter rate");
    expect_near_rel(r.covered_area, 10.5, "covered area");
    expect_near_rel(r.density, 4.0 / 7, "density");
    expect_near_rel(r.abundance, 400.0 / 7, "abundance");
    ASSERT_TRUE(r.cv_encounter_rate && r.cv && r.df);
    expect_near_rel(*r.cv_encounter_rate, 5.0 / 14, "CV of the encounter rate");
    EXPECT_FALSE(r.cv_detection);
    expect_near_rel(*r.cv, 5.0 / 14, "CV");
    expect_near_rel(*r.df, 2, "df");
    const double c = std::exp(T_975_2 * std::sqrt(std::log(1 + 25.0 / 196)));
    expect_near_rel(*r.density_se, 4.0 / 7 * 5 / 14, "density SE");
    expect_near_rel(*r.density_lcl, 4.0 / 7 / c, "density lcl");
    expect_near_rel(*r.density_ucl, 4.0 / 7 * c, "density ucl");
    expect_near_rel(*r.abundance_se, 400.0 / 7 * 5 / 14, "abundance SE");
    expect_near_rel(*r.abundance_lcl, 400.0 / 7 / c, "abundance lcl");
    expect_near_rel(*r.abundance_ucl, 400.0 / 7 * c, "abundance ucl");
    // The total of one stratum is that stratum.
    expect_near_rel(t.total.abundance, 400.0 / 7, "total N");
    expect_near_rel(t.total.density, 4.0 / 7, "total D (the area is the stratum's)");
    ASSERT_TRUE(t.total.abundance_ucl);
    expect_near_rel(*t.total.abundance_ucl, 400.0 / 7 * c, "total ucl");
    expect_near_rel(*t.total.df, 2, "total df");
    // Without the covariance the detection part is left out, and a warning says so;
    // legs with units raise no warning about units.
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_NE(t.warnings[0].find("detection part of the variance is left out"), std::string::npos) << t.warnings[0];
}

// The same stratum and stratum B with the covariance of ESW and ESWMOD,
// transcribed formula by formula.
TEST(Abundance, SeveralStrataWithCovarianceAndTheTotal) {
    std::vector<EffortLeg> legs = stratum_b();
    for (const EffortLeg& l : stratum_a()) legs.push_back(l);  // the order of the legs does not matter
    const StripFit f = with_covariance();
    const AbundanceTable t = estimate_abundance(legs, {{"A", 100}, {"B", 50}}, f);
    ASSERT_EQ(t.strata.size(), 2u);
    EXPECT_TRUE(t.warnings.empty());

    const double var_esw = 0.0016, var_mod = 0.0009, cov = 0.0004, df_det = 20;
    auto delta = [&](double ge, double gm) { return ge * ge * var_esw + 2 * ge * gm * cov + gm * gm * var_mod; };
    struct Hand {
        double area, a, n, big_n, good, moderate, var_d, k;
    };
    const double d_a = 6 / 10.5, d_b = 2 / 5.6;
    const Hand h[2] = {
        {100, 10.5, 6, 100 * d_a, 40, 25,
         3 / (10.5 * 10.5 * 2) * (std::pow(3 - 4 * d_a, 2) + std::pow(2 - 6 * d_a, 2) + std::pow(1 - 0.5 * d_a, 2)), 3},
        {50, 5.6, 2, 50 * d_b, 16, 24, 2 / (5.6 * 5.6 * 1) * (std::pow(2 - 3.2 * d_b, 2) + std::pow(0 - 2.4 * d_b, 2)),
         2},
    };
    double total_n = 0, ge_sum = 0, gm_sum = 0, var_er_sum = 0;
    for (int s = 0; s < 2; ++s) {
        const AbundanceRow& r = t.strata[static_cast<std::size_t>(s)];
        const Hand& x = h[s];
        const double d = x.n / x.a;
        const double ge = -x.big_n * (x.good / 2) / x.a, gm = -x.big_n * (x.moderate / 2) / x.a;
        const double cv_er2 = x.var_d / (d * d);
        const double cv_det2 = delta(ge, gm) / (x.big_n * x.big_n);
        const double cv2 = cv_er2 + cv_det2;
        const double df = cv2 * cv2 / (cv_er2 * cv_er2 / (x.k - 1) + cv_det2 * cv_det2 / df_det);
        const double c = std::exp(student_t_quantile(0.975, df) * std::sqrt(std::log(1 + cv2)));
        expect_near_rel(r.covered_area, x.a, "a");
        expect_near_rel(r.density, d, "D");
        expect_near_rel(r.abundance, x.big_n, "N");
        expect_near_rel(*r.cv_encounter_rate, std::sqrt(cv_er2), "CV ER");
        expect_near_rel(*r.cv_detection, std::sqrt(cv_det2), "CV det");
        expect_near_rel(*r.cv, std::sqrt(cv2), "CV");
        expect_near_rel(*r.df, df, "df");
        expect_near_rel(*r.density_lcl, d / c, "D lcl");
        expect_near_rel(*r.abundance_ucl, x.big_n * c, "N ucl");
        total_n += x.big_n;
        ge_sum += ge;
        gm_sum += gm;
        var_er_sum += x.area * x.area * x.var_d;
    }
    // The hand values of stratum B: D = 2/5.6 and the good sides hold 3.2 of its 5.6 km2.
    expect_near_rel(t.strata[1].good_side_km, 16, "B good");
    expect_near_rel(t.strata[1].moderate_side_km, 24, "B moderate");

    const AbundanceRow& tot = t.total;
    const double cv_er2 = var_er_sum / (total_n * total_n);
    const double cv_det2 = delta(ge_sum, gm_sum) / (total_n * total_n);
    const double cv2 = cv_er2 + cv_det2;
    const double er_a = 100 * 100 * h[0].var_d / (total_n * total_n), er_b = 50 * 50 * h[1].var_d / (total_n * total_n);
    const double df = cv2 * cv2 / (er_a * er_a / 2 + er_b * er_b / 1 + cv_det2 * cv_det2 / df_det);
    const double c = std::exp(student_t_quantile(0.975, df) * std::sqrt(std::log(1 + cv2)));
    EXPECT_EQ(tot.n, 8);
    EXPECT_EQ(tot.units, 5);
    expect_near_rel(tot.area_km2, 150, "total area");
    expect_near_rel(tot.effort_km, 55, "total effort");
    expect_near_rel(tot.covered_area, 16.1, "total covered area");
    expect_near_rel(tot.abundance, total_n, "total N");
    expect_near_rel(tot.density, total_n / 150, "total D");
    expect_near_rel(*tot.cv_encounter_rate, std::sqrt(cv_er2), "total CV ER");
    expect_near_rel(*tot.cv_detection, std::sqrt(cv_det2), "total CV det");
    expect_near_rel(*tot.df, df, "total df");
    expect_near_rel(*tot.abundance_se, total_n * std::sqrt(cv2), "total N SE");
    expect_near_rel(*tot.abundance_lcl, total_n / c, "total N lcl");
    expect_near_rel(*tot.density_ucl, total_n / 150 * c, "total D ucl");
}

TEST(Abundance, OneUnitGivesNoEncounterRateVarianceAndNoInterval) {
    std::vector<EffortLeg> legs = stratum_a();
    legs.push_back({"C", "c1", 10, 1, 1, 2});
    legs.push_back({"C", "c1", 5, 1, 1, 1});  // two legs of one unit
    const AbundanceTable t = estimate_abundance(legs, {{"A", 100}, {"C", 30}}, with_covariance());
    const AbundanceRow& c = t.strata[1];
    EXPECT_EQ(c.units, 1);
    expect_near_rel(c.covered_area, 6, "C covered area");
    expect_near_rel(c.density, 0.5, "C density");
    expect_near_rel(c.abundance, 15, "C abundance");
    EXPECT_FALSE(c.cv_encounter_rate);
    EXPECT_FALSE(c.cv);
    EXPECT_FALSE(c.df);
    EXPECT_FALSE(c.density_lcl);
    EXPECT_FALSE(c.abundance_ucl);
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("one sampling unit"), std::string::npos) << c.notes[0];
    // Only good sides: dN/dESW = -15 * (30/2) / 6, and CV_det = 0.04 / 0.4 = 0.1.
    ASSERT_TRUE(c.cv_detection);
    expect_near_rel(*c.cv_detection, 0.1, "C CV det");
    // The total has no encounter-rate variance either.
    expect_near_rel(t.total.abundance, 400.0 / 7 + 15, "total N");
    EXPECT_FALSE(t.total.cv);
    EXPECT_FALSE(t.total.abundance_lcl);
    ASSERT_EQ(t.total.notes.size(), 1u);
    EXPECT_NE(t.total.notes[0].find("one sampling unit"), std::string::npos) << t.total.notes[0];
    // Stratum A keeps its interval.
    EXPECT_TRUE(t.strata[0].abundance_lcl);
}

TEST(Abundance, AStratumWithoutSightingsHasDensityZeroAndNoInterval) {
    std::vector<EffortLeg> legs = stratum_a();
    legs.push_back({"E", "e1", 10, 1, 1, 0});
    legs.push_back({"E", "e2", 10, 2, 2, 0});
    const AbundanceTable t = estimate_abundance(legs, {{"A", 100}, {"E", 40}}, no_covariance());
    const AbundanceRow& e = t.strata[1];
    EXPECT_EQ(e.n, 0);
    EXPECT_EQ(e.density, 0);
    EXPECT_EQ(e.abundance, 0);
    expect_near_rel(e.covered_area, 6, "E covered area");
    EXPECT_FALSE(e.cv);
    EXPECT_FALSE(e.cv_encounter_rate);
    EXPECT_FALSE(e.density_lcl);
    ASSERT_EQ(e.notes.size(), 1u);
    EXPECT_NE(e.notes[0].find("no sightings"), std::string::npos) << e.notes[0];
    // E adds its area and no variance; its K - 1 has no term in the df, which
    // stays that of A (2) since A's part is all there is.
    expect_near_rel(t.total.abundance, 400.0 / 7, "total N");
    expect_near_rel(t.total.density, 400.0 / 7 / 140, "total D");
    expect_near_rel(*t.total.cv, 5.0 / 14, "total CV");
    expect_near_rel(*t.total.df, 2, "total df");
}

TEST(Abundance, LegsWithoutUnitsAreUnitsOfTheirOwnWithAWarning) {
    std::vector<EffortLeg> legs = stratum_a();
    for (EffortLeg& l : legs) l.unit.clear();
    const AbundanceTable t = estimate_abundance(legs, {{"A", 100}}, no_covariance());
    EXPECT_EQ(t.strata[0].units, 3);
    expect_near_rel(*t.strata[0].cv_encounter_rate, 5.0 / 14, "CV ER");
    ASSERT_EQ(t.warnings.size(), 2u);
    EXPECT_NE(t.warnings[1].find("not independent"), std::string::npos) << t.warnings[1];
}

// Detection df of 0 or less (fewer counted sightings than free parameters):
// the covariance cannot be used, and the warning says why.
TEST(Abundance, NoDetectionDegreesOfFreedomLeavesTheDetectionPartOut) {
    StripFit f = with_covariance();
    f.df_detection = 0;
    const AbundanceTable t = estimate_abundance(stratum_a(), {{"A", 100}}, f);
    EXPECT_FALSE(t.strata[0].cv_detection);
    expect_near_rel(*t.strata[0].cv, 5.0 / 14, "CV from the encounter rate alone");
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_NE(t.warnings[0].find("no degrees of freedom"), std::string::npos) << t.warnings[0];
}

// Student's t: closed forms for 1 and 2 degrees of freedom, table values, and
// the normal limit.
// The CSV of --csv: the JSON record's keys as header, then each row; numbers
// as the shortest text that reads back as the same double (0.1 + 0.2 needs 17
// digits), empty cells for values that cannot be formed, a stratum name with a
// comma or a quote quoted.
TEST(AbundanceCsv, EveryCellInFullPrecisionOrEmpty) {
    AbundanceTable t;
    AbundanceRow s;
    s.stratum = "North, \"inner\"";
    s.area_km2 = 1800;
    s.units = 5;
    s.effort_km = 0.1 + 0.2;
    s.good_side_km = 1e-20;
    s.moderate_side_km = 144.232;
    s.n = 117;
    s.encounter_rate = 2.0 / 3.0;
    s.covered_area = 43.5;
    s.density = 2.25;
    s.abundance = 4050;
    s.cv_encounter_rate = 0.5;
    s.df = 12.75;
    t.strata.push_back(s);
    t.total.stratum = "total";
    t.total.area_km2 = 1800;
    t.total.n = 0;
    t.total.density_se = -1.5;
    EXPECT_EQ(abundance_csv(t),
              "stratum,area,units,effort_km,good_side_km,moderate_side_km,n,encounter_rate,covered_area,density,"
              "density_se,density_cv,density_lcl,density_ucl,abundance,abundance_se,abundance_cv,abundance_lcl,"
              "abundance_ucl,cv_encounter_rate,cv_detection,df\n"
              "\"North, \"\"inner\"\"\",1800,5,0.30000000000000004,1e-20,144.232,117,0.6666666666666666,43.5,2.25,,,,,"
              "4050,,,,,0.5,,12.75\n"
              "total,1800,0,0,0,0,0,0,0,0,-1.5,,,,0,,,,,,,\n");
}

TEST(StudentT, Quantiles) {
    const double pi = std::acos(-1.0);
    for (const double p : {0.6, 0.9, 0.975, 0.995}) {
        expect_near_rel(student_t_quantile(p, 1), std::tan(pi * (p - 0.5)), "df 1");
        expect_near_rel(student_t_quantile(p, 2), (2 * p - 1) / std::sqrt(2 * p * (1 - p)), "df 2");
        expect_near_rel(student_t_quantile(1 - p, 2), -(2 * p - 1) / std::sqrt(2 * p * (1 - p)), "lower tail");
    }
    EXPECT_NEAR(student_t_quantile(0.975, 1), 12.7062047, 5e-8);
    EXPECT_NEAR(student_t_quantile(0.975, 10), 2.2281389, 5e-8);
    EXPECT_NEAR(student_t_quantile(0.975, 30), 2.0422725, 5e-8);
    EXPECT_NEAR(student_t_quantile(0.975, 1e8), 1.959964, 1e-6);
    // A fraction of a degree of freedom lies between its neighbours.
    const double t25 = student_t_quantile(0.975, 2.5);
    EXPECT_LT(t25, student_t_quantile(0.975, 2));
    EXPECT_GT(t25, student_t_quantile(0.975, 3));
    EXPECT_NEAR(student_t_quantile(0.975, 3), 3.1824463, 5e-8);
}

TEST(IncompleteBeta, KnownValues) {
    // I_x(1, 1) = x; I_x(a, 1) = x^a; I_x(1, b) = 1 - (1 - x)^b.
    expect_near_rel(incomplete_beta(0.3, 1, 1), 0.3, "uniform");
    expect_near_rel(incomplete_beta(0.3, 2.5, 1), std::pow(0.3, 2.5), "x^a");
    expect_near_rel(incomplete_beta(0.7, 1, 3.5), 1 - std::pow(0.3, 3.5), "1-(1-x)^b");
    EXPECT_EQ(incomplete_beta(0, 2, 3), 0);
    EXPECT_EQ(incomplete_beta(1, 2, 3), 1);
}

}  // namespace
}  // namespace lumbrith::analysis
