// The typed analysis tasks: options refused by name with their bounds, a
// survey read from files and from texts fitting alike, a fit carrying what
// the tasks after it need, a kept fit taken up again, and the comparison.
#include "analysis/core/analysis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using lumbrith::testing::TempDir;

const std::string EXAMPLE = EXAMPLES_DIR "/porpoise";

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::shared_ptr<const Survey> example_survey() {
    SurveyOptions o;
    o.prefix = EXAMPLE;
    const SurveyRead read = read_survey(o);
    EXPECT_TRUE(read.ok()) << read.error;
    return read.survey;
}

// A quick model: the densities and the two strip widths.
FitOptions quick_options() {
    FitOptions o;
    o.free = ParameterSet{};
    for (const Parameter p : {Parameter::ENCP, Parameter::ENCPSINGLE, Parameter::ESW, Parameter::ESWMOD})
        o.free[p] = true;
    return o;
}

TEST(AnalysisApi, OptionsAreRefusedByFieldWithTheirBounds) {
    const struct {
        const char* what;
        FitOptions options;
        bool covariates;
        std::string refusal;
    } cases[] = {
        {"ESW above its bounds",
         [] {
             FitOptions o;
             o.start[Parameter::ESW] = 5;
             return o;
         }(),
         false, "start ESW = 5: ESW must lie within its bounds 0.01 to 2"},
        {"DSD below its bounds",
         [] {
             FitOptions o;
             o.start[Parameter::DSD] = 0;
             return o;
         }(),
         false, "start DSD = 0: DSD must lie within its bounds 0.01 to 1"},
        {"the hazard shape with covariates",
         [] {
             FitOptions o;
             o.free[Parameter::HAZB] = true;
             return o;
         }(),
         true, "haza, hazb, haza_redu and --hazest need the estimation without covariates file"},
        {"ENCP held",
         [] {
             FitOptions o;
             o.free[Parameter::ENCP] = false;
             return o;
         }(),
         false, "free: ENCP and ENCPSINGLE are always free"},
        {"the defaults", FitOptions{}, false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.options.validate(c.covariates), c.refusal) << c.what;

    BootstrapOptions b;
    b.replicates = 1;
    EXPECT_EQ(b.validate(), "replicates: 1: the number of replicates must be a whole number from 2 to 1000000");
    SimulationOptions s;
    s.truth[Parameter::SWIM] = 4;
    EXPECT_EQ(s.validate(), "SWIM = 4: SWIM must lie within its bounds 0 to 3");
}

// The same survey read from its files and from their texts in memory gives
// the same fit to the last digit; the fit carries its survey, its options and
// the packing at the estimates, and the held parameters keep their start.
TEST(AnalysisApi, FilesAndTextsFitAlikeAndTheFitCarriesWhatFollowsIt) {
    const std::shared_ptr<const Survey> from_files = example_survey();
    ASSERT_TRUE(from_files);
    SurveyTextOptions t;
    t.texts = {file_text(EXAMPLE + ".leg"), file_text(EXAMPLE + ".sig")};
    t.name = "porpoise";
    const SurveyRead from_texts = survey_from_texts(t);
    ASSERT_TRUE(from_texts.ok()) << from_texts.error;

    FitOptions o = quick_options();
    o.start[Parameter::DSD] = 0.3;
    const FitResult a = fit_survey(from_files, o);
    const FitResult b = fit_survey(from_texts.survey, o);
    ASSERT_TRUE(a.ok()) << a.error;
    ASSERT_TRUE(b.ok()) << b.error;
    EXPECT_EQ(a.estimates, b.estimates);
    EXPECT_EQ(a.fit.f, b.fit.f);
    EXPECT_EQ(a.estimates[Parameter::DSD], 0.3);  // held at its start
    EXPECT_EQ(a.free_numbers(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(a.survey, from_files);
    ASSERT_TRUE(a.packing);
    EXPECT_EQ(a.packing->N, 4);
    EXPECT_EQ(a.packing->PARMS[engine_number(Parameter::ESW)], a.estimates[Parameter::ESW]);
    ASSERT_TRUE(from_files->units);
    EXPECT_EQ(from_files->units->circle.size(), 56u);
    EXPECT_EQ(from_files->units->single.size(), 10u);
}

// A fit kept as R keeps it and taken up again without fitting gives the same
// goodness of fit and abundance table as the fit itself.
TEST(AnalysisApi, AKeptFitTakenUpAgainGivesTheSameTables) {
    const std::shared_ptr<const Survey> survey = example_survey();
    FitOptions o = quick_options();
    o.profile_sd = true;
    const FitResult fitted = fit_survey(survey, o);
    ASSERT_TRUE(fitted.ok()) << fitted.error;
    ASSERT_TRUE(fitted.sd);
    KeptFit kept;
    kept.estimates = fitted.estimates;
    kept.free = fitted.free;
    kept.negative_log_likelihood = fitted.fit.f;
    kept.sd = fitted.sd;
    const FitResult resumed = resume_fit(survey, kept);
    ASSERT_TRUE(resumed.ok()) << resumed.error;
    EXPECT_EQ(gof_text(goodness_of_fit(resumed)), gof_text(goodness_of_fit(fitted)));
    StrataOptions s;
    s.strata_path = EXAMPLE + ".strata";
    s.areas_path = EXAMPLE + ".areas";
    const StrataRead strata = read_strata(*survey, s);
    ASSERT_TRUE(strata.ok) << strata.error;
    EXPECT_EQ(abundance_json(estimate_abundance(resumed, strata.strata)),
              abundance_json(estimate_abundance(fitted, strata.strata)));
    for (int i = 1; i <= resumed.packing->N; ++i) EXPECT_EQ(resumed.packing->IFREE[i], fitted.packing->IFREE[i]) << i;
}

TEST(AnalysisApi, RefusedSurveysAndStrataNameTheirFile) {
    TempDir dir;
    SurveyOptions o;
    o.prefix = dir.file("nothing");
    const SurveyRead missing = read_survey(o);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find(dir.file("nothing.leg")), std::string::npos) << missing.error;
    EXPECT_EQ(read_survey(SurveyOptions{}).error, "prefix: no survey named (PREFIX.leg and PREFIX.sig are read)");

    StrataOptions s;
    s.strata_path = "given.strata";
    s.areas_path = "given.areas";
    s.strata_text = "C 1 West\n";
    s.areas_text = "West 100\n";
    const StrataRead strata = read_strata(*example_survey(), s);
    EXPECT_FALSE(strata.ok);
    EXPECT_EQ(strata.error.rfind("given.strata", 0), 0u) << strata.error;  // the other legs have no stratum
}

// The comparison fits each free set with the profile standard deviations and
// orders the rows by AIC; best() is the fit of the first row.
TEST(AnalysisApi, CompareOrdersByAicAndGivesTheBestFit) {
    CompareOptions c;
    c.labels = {"esw,eswmod,dsd", "esw,eswmod"};
    ParameterSet larger = quick_options().free, smaller = larger;
    larger[Parameter::DSD] = true;
    c.models = {larger, smaller};
    c.fit = quick_options();
    const CompareResult r = compare_models(example_survey(), c);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_LE(r.rows[0].aic, r.rows[1].aic);
    const FitResult& best = r.best();
    EXPECT_EQ(best.fit.f, r.rows[0].f);
    EXPECT_EQ(best.parameters_estimated(), r.rows[0].k);
    for (const FitResult& f : r.fits) EXPECT_TRUE(f.sd) << "every model with its standard deviations";
}

}  // namespace
}  // namespace lumbrith::analysis
