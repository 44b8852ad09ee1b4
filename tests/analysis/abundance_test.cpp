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

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/core/report.h"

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

// Every value of a row, each one distinct, so that a cell tells which field it
// came from; keyed as the JSON record names them (the CV serves density and
// abundance alike). The total row holds twice these.
const std::map<std::string, double> DISTINCT = {
    {"area", 1800},
    {"units", 5},
    {"effort_km", 315.25},
    {"good_side_km", 477.5},
    {"moderate_side_km", 144.25},
    {"n", 117},
    {"encounter_rate", 0.375},
    {"covered_area", 43.5},
    {"density", 2.6875},
    {"density_se", 0.96875},
    {"density_cv", 0.359375},
    {"density_lcl", 1.375},
    {"density_ucl", 5.3125},
    {"abundance", 4837.5},
    {"abundance_se", 1743.75},
    {"abundance_cv", 0.359375},
    {"abundance_lcl", 2475},
    {"abundance_ucl", 9562.5},
    {"cv_encounter_rate", 0.09375},
    {"cv_detection", 0.34375},
    {"df", 180.75},
    {"bootstrap_density_se", 2.5625},
    {"bootstrap_density_lcl", 1.4375},
    {"bootstrap_density_ucl", 10.375},
    {"bootstrap_abundance_se", 4612.5},
    {"bootstrap_abundance_lcl", 2587.5},
    {"bootstrap_abundance_ucl", 18675},
};

AbundanceRow distinct_row(const std::string& name, double k) {
    AbundanceRow r;
    r.stratum = name;
    r.area_km2 = 1800 * k;
    r.units = static_cast<int>(5 * k);
    r.effort_km = 315.25 * k;
    r.good_side_km = 477.5 * k;
    r.moderate_side_km = 144.25 * k;
    r.n = static_cast<int>(117 * k);
    r.encounter_rate = 0.375 * k;
    r.covered_area = 43.5 * k;
    r.density = 2.6875 * k;
    r.density_se = 0.96875 * k;
    r.cv = 0.359375 * k;
    r.density_lcl = 1.375 * k;
    r.density_ucl = 5.3125 * k;
    r.abundance = 4837.5 * k;
    r.abundance_se = 1743.75 * k;
    r.abundance_lcl = 2475 * k;
    r.abundance_ucl = 9562.5 * k;
    r.cv_encounter_rate = 0.09375 * k;
    r.cv_detection = 0.34375 * k;
    r.df = 180.75 * k;
    r.boot_density_se = 2.5625 * k;
    r.boot_density_lcl = 1.4375 * k;
    r.boot_density_ucl = 10.375 * k;
    r.boot_abundance_se = 4612.5 * k;
    r.boot_abundance_lcl = 2587.5 * k;
    r.boot_abundance_ucl = 18675 * k;
    return r;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string c; std::getline(in, c, sep);) cells.push_back(c);
    return cells;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The column names and the total's cells of the printed part under the heading
// line that starts with `heading`.
struct PrintedLines {
    std::vector<std::string> names, total;
};
PrintedLines printed_part(const std::string& text, const std::string& heading) {
    const std::vector<std::string> lines = split(text, '\n');
    PrintedLines p;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(heading, 0) != 0) continue;
        p.names = words(lines[i + 1]);
        for (std::size_t j = i + 2; j < lines.size() && p.total.empty(); ++j)
            if (lines[j].rfind("total ", 0) == 0) p.total = words(lines[j]);
        break;
    }
    return p;
}

// The captures of `pattern` in `html`, in order.
std::vector<std::string> captures(const std::string& html, const char* pattern) {
    std::vector<std::string> out;
    const QRegularExpression re(QString::fromUtf8(pattern));
    for (auto it = re.globalMatch(QString::fromStdString(html)); it.hasNext();)
        out.push_back(it.next().captured(1).toStdString());
    return out;
}

std::ptrdiff_t index_of(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : it - names.begin();
}

// Each column of the list under its key in the CSV and the JSON, under its
// header in every printed part it names, under its label in the report, with
// the total's value of its own field in each; and no output with a column the
// list does not give it. Without a bootstrap the bootstrap's columns are in
// none of the four.
TEST(AbundanceColumns, EachColumnOfTheListIsInEveryOutputItNames) {
    for (const bool bootstrap : {true, false}) {
        SCOPED_TRACE(bootstrap ? "with a bootstrap" : "without a bootstrap");
        AbundanceTable t;
        t.strata.push_back(distinct_row("West", 1));
        t.total = distinct_row("total", 2);
        t.bootstrap_used = bootstrap ? 20 : 0;

        const std::vector<std::string> csv = split(abundance_csv(t), '\n');
        ASSERT_EQ(csv.size(), 3u);
        const std::vector<std::string> csv_keys = split(csv[0], ','), csv_total = split(csv[2] + ",", ',');
        const QJsonObject json_total =
            QJsonDocument::fromJson(QByteArray::fromStdString("{\"a\": " + abundance_json(t) + "}"))
                .object()
                .value(QStringLiteral("a"))
                .toObject()
                .value(QStringLiteral("total"))
                .toObject();
        ASSERT_FALSE(json_total.isEmpty());
        const std::string text = abundance_text(t);
        const std::map<unsigned, PrintedLines> parts = {
            {EFFORT_PART, printed_part(text, "effort and encounter rate by stratum")},
            {DENSITY_PART, printed_part(text, "density (animals per km2)")},
            {ABUNDANCE_PART, printed_part(text, "abundance (animals)")}};
        ReportInput in;
        in.abundance = &t;
        const std::string html = report_html(in);
        const std::string section = html.substr(html.find("<section id=\"abundance\">"));
        const std::string report_table = section.substr(0, section.find("</table>"));
        const std::vector<std::string> labels = captures(report_table, "<th>(.*?)</th>");
        const std::vector<std::string> report_total =
            captures(report_table.substr(report_table.find("<tr><td>total</td>")), "<td>(.*?)</td>");

        std::size_t in_csv = 0, in_json = 0, printed_cells = 0, in_report = 0;
        for (const AbundanceColumn& c : abundance_columns()) {
            SCOPED_TRACE(c.key);
            ASSERT_EQ(DISTINCT.count(c.key), 1u) << "a column the test has no value for";
            const double want = 2 * DISTINCT.at(c.key);
            const auto shown_in = [&](TableOutput o) {
                const std::vector<const AbundanceColumn*> s = shown_columns(o, bootstrap);
                return std::find(s.begin(), s.end(), &c) != s.end();
            };
            // The JSON and the CSV carry every column the table has.
            EXPECT_EQ(shown_in(TableOutput::Csv), bootstrap || !c.bootstrap);
            EXPECT_EQ(shown_in(TableOutput::Json), bootstrap || !c.bootstrap);
            const std::ptrdiff_t k = index_of(csv_keys, c.key);
            if (shown_in(TableOutput::Csv)) {
                ++in_csv;
                ASSERT_GT(k, 0);
                EXPECT_EQ(std::stod(csv_total.at(static_cast<std::size_t>(k))), want);
            } else {
                EXPECT_EQ(k, -1);
            }
            if (shown_in(TableOutput::Json)) {
                ++in_json;
                EXPECT_EQ(json_total.value(QLatin1String(c.key)).toDouble(-1), want);
            } else {
                EXPECT_FALSE(json_total.contains(QLatin1String(c.key)));
            }
            if (shown_in(TableOutput::Printed)) {
                ASSERT_NE(c.parts, NOT_PRINTED);
                for (const auto& [bit, part] : parts) {
                    if (!(c.parts & bit)) continue;
                    ++printed_cells;
                    const std::ptrdiff_t i = index_of(part.names, c.printed);
                    ASSERT_GT(i, 0) << "printed part " << bit;
                    ASSERT_EQ(part.total.size(), part.names.size());
                    EXPECT_EQ(part.total[static_cast<std::size_t>(i)], printed_cell(want)) << "printed part " << bit;
                }
            }
            const std::ptrdiff_t l = c.label ? index_of(labels, c.label) : -1;
            if (shown_in(TableOutput::Report)) {
                ++in_report;
                ASSERT_GT(l, 0);
                ASSERT_EQ(report_total.size(), labels.size());
                EXPECT_EQ(report_total[static_cast<std::size_t>(l)], printed_cell(want));
            } else {
                EXPECT_EQ(l, -1);
            }
        }
        // Beside the stratum (and the report's notes), nothing but the list's columns.
        EXPECT_EQ(csv_keys.size(), 1 + in_csv);
        EXPECT_EQ(static_cast<std::size_t>(json_total.size()), 1 + in_json);
        std::size_t printed_names = 0;
        for (const auto& [bit, part] : parts) printed_names += part.names.size() - 1;
        EXPECT_EQ(printed_names, printed_cells);
        EXPECT_EQ(labels.size(), 2 + in_report);
        EXPECT_EQ(labels.front(), "stratum");
        EXPECT_EQ(labels.back(), "notes");
        EXPECT_EQ(in_csv, bootstrap ? DISTINCT.size() : DISTINCT.size() - 6);
    }
}

// The printed table: three parts, each column in its place, the bootstrap's
// SE and interval after the analytic ones, "-" for a value not formed, then
// the notes.
TEST(AbundanceText, ThreePartsInTheirColumnOrder) {
    AbundanceTable t;
    t.strata.push_back(distinct_row("West", 1));
    t.total = distinct_row("total", 2);
    t.total.df.reset();
    t.total.notes = {"no df"};
    t.bootstrap_used = 20;
    EXPECT_EQ(abundance_text(t),
              "effort and encounter rate by stratum (area km2; effort km of leg, the good and moderate sides once "
              "per side; encounter rate sightings per km of leg; covered area km2)\n"
              "stratum  area_km2  units  effort_km  good_side_km  moderate_side_km    n  encounter_rate  "
              "cv_encounter_rate  covered_area_km2\n"
              "West         1800      5     315.25         477.5            144.25  117           0.375            "
              "0.09375              43.5\n"
              "total        3600     10      630.5           955             288.5  234            0.75             "
              "0.1875                87\n"
              "density (animals per km2), 95 % log-normal interval and bootstrap percentile interval\n"
              "stratum  density       se        cv    lcl     ucl      df  cv_detection  bootstrap_se  "
              "bootstrap_lcl  bootstrap_ucl\n"
              "West      2.6875  0.96875  0.359375  1.375  5.3125  180.75       0.34375        2.5625         "
              "1.4375         10.375\n"
              "total      5.375   1.9375   0.71875   2.75  10.625       -        0.6875         5.125          "
              "2.875          20.75\n"
              "abundance (animals), 95 % log-normal interval and bootstrap percentile interval\n"
              "stratum  abundance       se        cv   lcl     ucl      df  cv_detection  bootstrap_se  "
              "bootstrap_lcl  bootstrap_ucl\n"
              "West        4837.5  1743.75  0.359375  2475  9562.5  180.75       0.34375        4612.5         "
              "2587.5          18675\n"
              "total         9675   3487.5   0.71875  4950   19125       -        0.6875          9225           "
              "5175          37350\n"
              "bootstrap: 20 replicates, sampling units resampled within strata\n"
              "note: total: no df\n");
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
