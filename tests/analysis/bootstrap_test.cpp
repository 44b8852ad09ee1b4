// The bootstrap over effort legs (resampling, import of replicates,
// determinism across thread counts, the summary) and the AIC ordering of model
// comparison, headless; the command line's --bootstrap and --compare as a
// process on a small survey cut from the bundled example.
#include "analysis/core/bootstrap.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "analysis/core/panel.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "tests/support/process_run.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using lumbrith::testing::expect_refusal;
using lumbrith::testing::ProcessRun;
using lumbrith::testing::read_file;
using lumbrith::testing::run_process;
using lumbrith::testing::TempDir;

// A path prefix: read_survey_units reads the example's .leg and .sig files from it.
const std::string EXAMPLE = EXAMPLES_DIR "/porpoise";

// The first field is the leg number, which resampling rewrites, so it is dropped before legs are
// compared.
std::vector<std::string> without_leg_number(std::vector<std::string> fields) {
    fields.erase(fields.begin());
    return fields;
}

// Two legs are the same when their leg lines and all their sighting lines match apart from the
// leading leg number, so a renumbered copy still matches its source.
bool same_leg(const LegUnit& a, const LegUnit& b) {
    if (without_leg_number(a.leg) != without_leg_number(b.leg) || a.sightings.size() != b.sightings.size())
        return false;
    for (std::size_t i = 0; i < a.sightings.size(); ++i)
        if (without_leg_number(a.sightings[i]) != without_leg_number(b.sightings[i])) return false;
    return true;
}

// The source leg that a drawn leg copies; -1 when it copies none.
int source_of(const LegUnit& drawn, const std::vector<LegUnit>& from) {
    // The first matching source wins, so if two source legs differed only in their numbers a drawn
    // copy would be attributed to the earlier one.
    for (std::size_t i = 0; i < from.size(); ++i)
        if (same_leg(drawn, from[i])) return static_cast<int>(i);
    return -1;
}

SurveyUnits example_units() {
    SurveyUnits u;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(read_survey_units(EXAMPLE, u, &error)) << error;
    return u;
}

// A small survey: the first `circles` circle-back legs and `singles` single
// legs of the example.
SurveyUnits small_units(std::size_t circles, std::size_t singles) {
    SurveyUnits all = example_units();
    SurveyUnits u;
    // The counts must not exceed the legs the example has; the iterators are not bounded.
    u.circle.assign(all.circle.begin(), all.circle.begin() + static_cast<long>(circles));
    u.single.assign(all.single.begin(), all.single.begin() + static_cast<long>(singles));
    return u;
}

// Sums, over all sightings of the legs, those whose second field equals `type`; the types are kept
// with their quotes, e.g. "'L'".
int count_type(const std::vector<LegUnit>& legs, const std::string& type) {
    int n = 0;
    for (const LegUnit& l : legs)
        for (const auto& s : l.sightings) n += s[1] == type;
    return n;
}

TEST(BootstrapUnits, ExampleLegsCarryTheirSightingsAndResolvedDots) {
    const SurveyUnits u = example_units();
    EXPECT_EQ(u.circle.size(), 56u);
    EXPECT_EQ(u.single.size(), 10u);
    EXPECT_EQ(count_type(u.circle, "'L'"), 97);
    EXPECT_EQ(count_type(u.circle, "'T'"), 84);
    EXPECT_EQ(count_type(u.single, "'S'"), 108);
    // 'L' sightings occur only on circle-back legs and 'S' only on single legs.
    EXPECT_EQ(count_type(u.single, "'L'") + count_type(u.circle, "'S'"), 0);
    // The second leg line gives "." for its speed: the 51.0 of the line before.
    EXPECT_EQ(u.circle[0].leg[8], "51.0");
    // The leg-number field of every sighting matches that of the leg carrying it.
    for (const auto& kind : {u.circle, u.single})
        for (const LegUnit& l : kind)
            for (const auto& s : l.sightings) EXPECT_EQ(s[0], l.leg[0]);
}

TEST(BootstrapResampling, LegsStayWholeKindsKeepTheirCountsAndAreRenumbered) {
    const SurveyUnits u = example_units();
    bool some_leg_twice = false;
    // Replicate numbers both small and far apart, each drawn with seed 42.
    for (const int replicate : {1, 2, 3, 17, 998}) {
        SCOPED_TRACE(replicate);
        const SurveyUnits d = resample_legs(u, 42, replicate);
        ASSERT_EQ(d.circle.size(), u.circle.size());
        ASSERT_EQ(d.single.size(), u.single.size());
        const struct {
            const std::vector<LegUnit>& drawn;
            const std::vector<LegUnit>& from;
        } kinds[] = {{d.circle, u.circle}, {d.single, u.single}};
        for (const auto& k : kinds) {
            std::multiset<int> sources;
            for (std::size_t i = 0; i < k.drawn.size(); ++i) {
                const LegUnit& leg = k.drawn[i];
                // Drawn legs are renumbered 1, 2, ... in drawn order, and their sightings are
                // renumbered with them.
                EXPECT_EQ(leg.leg[0], std::to_string(i + 1));
                for (const auto& s : leg.sightings) EXPECT_EQ(s[0], leg.leg[0]);
                const int source = source_of(leg, k.from);
                // Each drawn leg must be a whole copy of one source leg, never a mix of legs or a
                // leg with sightings lost.
                EXPECT_GE(source, 0) << "drawn leg " << i + 1 << " is not a whole leg of the survey";
                sources.insert(source);
            }
            // Across all replicates and both kinds, at least one source must be drawn twice
            // somewhere, which shows drawing with replacement.
            for (const int s : sources) some_leg_twice |= sources.count(s) > 1;
        }
    }
    EXPECT_TRUE(some_leg_twice);
}

TEST(BootstrapResampling, StreamDependsOnSeedAndReplicateOnly) {
    const SurveyUnits u = example_units();
    const auto sources = [&](std::uint64_t seed, int replicate) {
        std::vector<int> s;
        for (const LegUnit& l : resample_legs(u, seed, replicate).circle) s.push_back(source_of(l, u.circle));
        return s;
    };
    // The same seed and replicate give the same circle-back draw; changing either the replicate or
    // the seed alone changes it.
    EXPECT_EQ(sources(7, 5), sources(7, 5));
    EXPECT_NE(sources(7, 5), sources(7, 6));
    EXPECT_NE(sources(7, 5), sources(8, 5));
}

TEST(BootstrapResampling, ReplicateImportsWithDuplicatedLegsAsSeparateLegs) {
    const SurveyUnits u = example_units();
    // Replicate 3 of seed 42 draws some circle-back legs more than once.
    const SurveyUnits d = resample_legs(u, 42, 3);
    auto tables = std::make_unique<SurveyTables>();
    std::string error;
    // The tables are built from the drawn units, with duplicated legs included as they were drawn.
    ASSERT_TRUE(build_tables(d, *tables, &error)) << error;
    const SurveyTables& t = *tables;
    // Counts follow the drawn legs, so a leg drawn twice contributes its sightings twice: NL
    // counts the 'L' and 'S' sightings, NT the 'T' ones.
    EXPECT_EQ(t.NGROUP, static_cast<int>(d.circle.size()));
    EXPECT_EQ(t.NSINGLE, static_cast<int>(d.single.size()));
    EXPECT_EQ(t.NL, count_type(d.circle, "'L'") + count_type(d.single, "'S'"));
    EXPECT_EQ(t.NT, count_type(d.circle, "'T'"));

    int pairs = 0;
    // Every pair i < j of identical circle-back copies is checked; a and b are their leg numbers
    // in the tables, which count from 1.
    for (std::size_t i = 0; i < d.circle.size(); ++i)
        for (std::size_t j = i + 1; j < d.circle.size(); ++j) {
            if (!same_leg(d.circle[i], d.circle[j])) continue;
            ++pairs;
            const int a = static_cast<int>(i) + 1, b = static_cast<int>(j) + 1;
            SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
            // Same number of leading and trailing rows, in rows of their own.
            EXPECT_EQ(t.IGROUP(a, 5) - t.IGROUP(a, 4), t.IGROUP(b, 5) - t.IGROUP(b, 4));
            EXPECT_EQ(t.IGROUP(a, 3) - t.IGROUP(a, 2), t.IGROUP(b, 3) - t.IGROUP(b, 2));
            // A non-zero column 4 means the leg has rows there; the two copies must then start at
            // different rows.
            if (t.IGROUP(a, 4) > 0) {
                EXPECT_NE(t.IGROUP(a, 4), t.IGROUP(b, 4));
            }
            // Columns 6 to 14 hold per-leg values that two copies of one leg must share.
            for (int c = 6; c <= 14; ++c) EXPECT_EQ(t.IGROUP(a, c), t.IGROUP(b, c)) << "column " << c;
            // Walks the rows from IGROUP(a, 4) to IGROUP(a, 5) inclusive, only when the leg has
            // such rows, reading row r of each copy's block.
            for (int r = 0; r <= t.IGROUP(a, 5) - t.IGROUP(a, 4) && t.IGROUP(a, 4) > 0; ++r)
                for (int c = 1; c <= 8; ++c) {
                    const double da = t.DL(t.IGROUP(a, 4) + r, c), db = t.DL(t.IGROUP(b, 4) + r, c);
                    if (c == 6) {  // each copy is its own circle
                        EXPECT_EQ(da, a);
                        EXPECT_EQ(db, b);
                    } else {
                        EXPECT_EQ(da, db) << "DL column " << c;
                    }
                }
        }
    // At least one duplicated pair must have been checked, or the loop above proved nothing.
    EXPECT_GT(pairs, 0);
}

// The full-data starting point of a small survey: the panel's start values.
std::unique_ptr<Packing> small_packing(const SurveyUnits& u) {
    // Builds the tables of `u`, sets fixed start values, packs them, and frees six parameters;
    // DELAY and the others stay held.
    auto state = std::make_unique<WindowState>();
    std::string error;
    EXPECT_TRUE(build_tables(u, state->tables, &error)) << error;
    state->true_ESW = 0.2, state->true_ESWmod = 0.1, state->true_haza = 0.23, state->true_hazb = 6.3;
    state->true_dsd = 0.1, state->true_swim = 0.5, state->true_delay = 0.1, state->true_alert = 1.1;
    state->true_haza_redu = 0.8, state->encounter_rate = 0.1;
    auto p = std::make_unique<Packing>();
    EXPECT_TRUE(p->pack(*state, 0, &error)) << error;
    p->set_free_in_order(
        {Parameter::ENCP, Parameter::ESW, Parameter::ESWMOD, Parameter::ENCPSINGLE, Parameter::DSD, Parameter::SWIM});
    return p;
}

TEST(BootstrapRun, SameSeedSameReplicatesWhateverTheThreads) {
    const SurveyUnits u = small_units(6, 3);
    const auto full = small_packing(u);
    BootstrapSettings s;
    s.replicates = 6;
    s.seed = 11;
    s.threads = 1;
    int last_done = 0;
    // The callback receives the count of replicates done; its last value is the total, 6.
    const std::vector<ReplicateFit> one = run_bootstrap(u, *full, s, [&](int done) { last_done = done; });
    EXPECT_EQ(last_done, 6);
    s.threads = 3;
    const std::vector<ReplicateFit> three = run_bootstrap(u, *full, s);
    ASSERT_EQ(one.size(), 6u);
    ASSERT_EQ(three.size(), 6u);
    for (std::size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(one[i].error, "");
        // Doubles are compared exactly: the results must be bit for bit the same on one and three
        // threads.
        EXPECT_EQ(one[i].f, three[i].f);
        EXPECT_EQ(one[i].ifail, three[i].ifail);
        EXPECT_EQ(one[i].estimates, three[i].estimates);
    }
    // Not all replicates alike: each has its own draw of legs.
    EXPECT_NE(one[0].f, one[1].f);
    // Held parameters stay at the full-data values.
    for (const ReplicateFit& r : one) EXPECT_EQ(r.estimates[Parameter::DELAY], full->value(Parameter::DELAY));
    s.seed = 12;
    // Another seed changes the first replicate's F.
    EXPECT_NE(run_bootstrap(u, *full, s)[0].f, one[0].f);
}

// The replicates are fitted on engines that the loaded library makes: a
// replicate fitted by hand on an engine linked into this test, from the same
// draw and the same start, gives the very same numbers.
TEST(BootstrapRun, ReplicatesAreFittedOnTheLibrarysEnginesAsOnTheEngineItself) {
    const SurveyUnits u = small_units(6, 3);
    const auto full = small_packing(u);
    BootstrapSettings s;
    s.replicates = 2;
    s.seed = 5;
    s.threads = 2;
    const std::vector<ReplicateFit> fits = run_bootstrap(u, *full, s);
    ASSERT_EQ(fits.size(), 2u);
    // Replays replicates 1 and 2 by hand from the same draw to compare with run_bootstrap.
    for (int replicate = 1; replicate <= 2; ++replicate) {
        SCOPED_TRACE(replicate);
        auto state = std::make_unique<WindowState>();
        std::string error;
        ASSERT_TRUE(build_tables(resample_legs(u, s.seed, replicate), state->tables, &error)) << error;
        auto p = std::make_unique<Packing>();
        ASSERT_TRUE(p->pack(*state, 0, &error)) << error;
        // The full-data values are copied in before pack_parameters(0) and the free list is set,
        // so the hand fit starts where run_bootstrap's replicate starts.
        for (const Parameter q : ALL_PARAMETERS) p->value(q) = full->value(q);
        p->pack_parameters(0);
        p->set_free_in_order(full->free_parameters_in_order());
        // The work arrays hold 500 and 20 entries, which lw and liw pass to the call; all start
        // zeroed.
        double x[PARAMETER_COUNT] = {}, bl[PARAMETER_COUNT] = {}, bu[PARAMETER_COUNT] = {}, w[500] = {}, f = 0;
        int iw[20] = {}, n = p->N, ibound = 0, liw = 20, lw = 500, ifail = 1;
        p->start_vector(x, bl, bu);
        auto engine = std::make_unique<Engine>();
        N2_E04JYF(*engine, n, ibound, bl, bu, x, f, iw, liw, w, lw, p->IUSER.data(), p->USER.data(), ifail);
        p->take_estimates(x);
        const ReplicateFit& r = fits[static_cast<std::size_t>(replicate - 1)];
        EXPECT_EQ(r.error, "");
        // Exact equality: the library's engine and the engine linked here must give identical
        // numbers.
        EXPECT_EQ(r.f, f);
        EXPECT_EQ(r.ifail, ifail);
        for (const Parameter q : ALL_PARAMETERS) EXPECT_EQ(r.estimates[q], p->value(q)) << parameter_name(q);
    }
}

// A library that makes no engines of its own cannot fit replicates side by
// side: every replicate of the shard fails with its message, none is fitted.
TEST(BootstrapRun, ALibraryWithoutEnginesOfItsOwnFailsEveryReplicate) {
    const SurveyUnits u = small_units(6, 3);
    const auto full = small_packing(u);
    BootstrapSettings s;
    s.replicates = 4;
    // Shard 1 of 2 of 4 replicates takes the second and fourth (indices 1 and 3); the vector still
    // holds all four, and the progress count reaches only the shard's 2.
    s.shard = 1;
    s.shards = 2;
    // The function only sets ifail to 0 and no engine factory is given, so the library makes no
    // engines of its own.
    s.library = EngineLibrary::from_functions([](int*, int*, double*, double*, double*, double*, int*, int*, double*,
                                                 int*, int*, double*, int* ifail) { *ifail = 0; },
                                              nullptr);
    int reported = 0;
    const std::vector<ReplicateFit> fits = run_bootstrap(u, *full, s, [&](int done) { reported = done; });
    ASSERT_EQ(fits.size(), 4u);
    EXPECT_EQ(reported, 2);
    for (std::size_t i = 0; i < fits.size(); ++i)
        EXPECT_EQ(fits[i].error, i % 2 == 1 ? "the estimation library (functions) makes no engines of their own" : "")
            << i + 1;
}

ReplicateFit replicate_with_esw(double esw, int ifail = 0, bool on_bound = false) {
    ReplicateFit r;
    r.estimates[Parameter::ESW] = esw;
    r.ifail = ifail;
    r.on_bound = on_bound;
    return r;
}

// The full-data ESW of 2 is the estimate, so the bias is the replicates' mean minus 2.
TEST(BootstrapSummary, StandardErrorBiasAndPercentileIntervalByHand) {
    Packing full;
    full.set_free_in_order({Parameter::ESW});
    full.value(Parameter::ESW) = 2;
    const struct {
        std::vector<ReplicateFit> fits;
        int used, failed, on_bound;
        double se, bias, low, high;
    } cases[] = {
        // mean 2.5, variance 5/3; quantiles at h = 0.075 and 2.925 of the sorted values
        {{replicate_with_esw(4), replicate_with_esw(1), replicate_with_esw(3), replicate_with_esw(2)},
         4,
         0,
         0,
         std::sqrt(5.0 / 3.0),
         0.5,
         1.075,
         3.925},
        // a failed fit is left out, one on a bound is kept
        {{replicate_with_esw(1), replicate_with_esw(100, 4), replicate_with_esw(3, 0, true)},
         2,
         1,
         1,
         std::sqrt(2.0),
         0.0,
         1.05,
         2.95},
        {{replicate_with_esw(5), replicate_with_esw(5)}, 2, 0, 0, 0.0, 3.0, 5.0, 5.0},
    };
    // The expected intervals interpolate the sorted kept values at h = (n - 1) * 0.025 and (n - 1)
    // * 0.975: for 1, 3 (n = 2) h = 0.025 gives 1 + 0.025 * 2 = 1.05 and h = 0.975 gives 2.95;
    // their variance (1 + 1) / 1 = 2 gives se sqrt(2). Two equal values give se 0 and a zero-width
    // interval.
    for (const auto& c : cases) {
        const BootstrapSummary s = summarise(c.fits, full);
        EXPECT_EQ(s.used, c.used);
        EXPECT_EQ(s.failed, c.failed);
        EXPECT_EQ(s.on_bound, c.on_bound);
        ASSERT_EQ(s.parameters.size(), 1u);
        const ParameterSummary& p = s.parameters[0];
        EXPECT_EQ(p.parameter, Parameter::ESW);
        EXPECT_DOUBLE_EQ(p.estimate, 2);
        EXPECT_NEAR(p.standard_error, c.se, 1e-12);
        EXPECT_NEAR(p.bias, c.bias, 1e-12);
        EXPECT_NEAR(p.low, c.low, 1e-12);
        EXPECT_NEAR(p.high, c.high, 1e-12);
    }
}

// After replicate, ifail, on_bound and F, the columns follow the free order, ENCP then ESW.
TEST(BootstrapSummary, CsvHasOneRowPerReplicateUnderTheFreeNames) {
    Packing full;
    full.set_free_in_order({Parameter::ENCP, Parameter::ESW});
    ReplicateFit bad;
    bad.error = "replicate.sig:3: field 1: x";
    ReplicateFit good = replicate_with_esw(0.25, 0, true);
    good.estimates[Parameter::ENCP] = 3;
    good.f = 12.5;
    // A replicate with an error is written with ifail -1, on_bound 0 and blank F and estimates;
    // the on-bound good fit shows 1.
    EXPECT_EQ(replicate_csv({good, bad}, full),
              "replicate,ifail,on_bound,F,ENCP,ESW\n"
              "1,0,1,12.5,3,0.25\n"
              "2,-1,0,,,\n");
}

// --- the command line -------------------------------------------------------

// The runs of a test share one folder; each estimation writes user.txt there
// and replaces the one of the run before.
ProcessRun quorvel(const QStringList& args, const TempDir& dir) {
    // Relative names in the arguments, such as small.strata, resolve in the test folder that is
    // the process's working folder.
    const bool writes_user_file = args.contains(QStringLiteral("--import"));
    return run_process(QStringLiteral(QUORVEL_PATH),
                       writes_user_file ? args + QStringList{QStringLiteral("--overwrite")} : args, dir.file(""));
}

// A missing or unparsable file yields an empty object, so the field checks fail rather than crash.
QJsonObject read_json(const std::string& path) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(read_file(path))).object();
}

// Writes the small survey into `dir` as small.leg and small.sig.
QString write_survey(const TempDir& dir, const SurveyUnits& u) {
    dir.write("small.leg", leg_text(u));
    dir.write("small.sig", sighting_text(u));
    return QString::fromStdString(dir.file("small"));
}

TEST(BootstrapCommand, SameOutputOnOneAndTwoThreadsWithCsvJsonAndHistogram) {
    TempDir dir;
    const QString survey = write_survey(dir, small_units(6, 3));
    const auto run = [&](const char* threads, const std::string& tag) {
        return quorvel(
            {QStringLiteral("--import"), survey, QStringLiteral("--bootstrap"), QStringLiteral("4"),
             QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--threads"), QString::fromLatin1(threads),
             QStringLiteral("--csv"), QString::fromStdString(dir.file(tag + ".csv")), QStringLiteral("--json"),
             QString::fromStdString(dir.file(tag + ".json")), QStringLiteral("--plots"),
             QString::fromStdString(dir.file(tag))},
            dir);
    };
    // The same arguments apart from threads and output names; stdout and the CSV must match byte
    // for byte.
    const ProcessRun one = run("1", "one"), two = run("2", "two");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(read_file(dir.file("one.csv")), read_file(dir.file("two.csv")));
    EXPECT_NE(one.out.find("4 replicates of 6 circle-back legs and 3 single legs, seed 3"), std::string::npos)
        << one.out;
    // Progress goes to stderr and ends at 4 of 4.
    EXPECT_NE(one.err.find("Quorvel: bootstrap 4/4 replicates"), std::string::npos) << one.err;

    std::istringstream csv(read_file(dir.file("one.csv")));
    std::vector<std::string> rows;
    for (std::string line; std::getline(csv, line);) rows.push_back(line);
    // One header row plus one row per replicate.
    ASSERT_EQ(rows.size(), 5u);
    // With no free list given, the command line frees these eight parameters, in this order.
    EXPECT_EQ(rows[0], "replicate,ifail,on_bound,F,ENCP,ESW,ESWMOD,ENCPSINGLE,DSD,SWIM,DELAY,ALERT");

    const QJsonObject json = read_json(dir.file("one.json"));
    EXPECT_EQ(json[QStringLiteral("replicates")].toInt(), 4);
    EXPECT_EQ(json[QStringLiteral("seed")].toInt(), 3);
    const QJsonArray parameters = json[QStringLiteral("parameters")].toArray();
    ASSERT_EQ(parameters.size(), 8);
    // Index 1 is ESW, the same order as the CSV columns.
    const QJsonObject esw = parameters[1].toObject();
    EXPECT_EQ(esw[QStringLiteral("name")].toString(), QStringLiteral("ESW"));
    EXPECT_LE(esw[QStringLiteral("low")].toDouble(), esw[QStringLiteral("high")].toDouble());
    EXPECT_GT(esw[QStringLiteral("se")].toDouble(), 0);

    // A histogram figure for every free parameter, as PNG and SVG.
    for (const char* stem : {"encp", "esw", "eswmod", "encpsingle", "dsd", "swim", "delay", "alert"}) {
        const std::string path = dir.file("one/bootstrap_" + std::string(stem));
        const QImage png(QString::fromStdString(path + ".png"));
        ASSERT_FALSE(png.isNull()) << stem;
        // Every PNG is 1600 by 1000 pixels and each SVG carries a title.
        EXPECT_EQ(png.size(), QSize(1600, 1000)) << stem;
        EXPECT_NE(read_file(path + ".svg").find("<title>"), std::string::npos) << stem;
    }
    EXPECT_NE(read_file(dir.file("one/bootstrap_esw.svg")).find("bootstrap of ESW, 4 replicates</title>"),
              std::string::npos);
}

TEST(BootstrapCommand, WithoutSeedTheSeedUsedIsPrintedAndRepeatsTheRun) {
    TempDir dir;
    const QString survey = write_survey(dir, small_units(5, 2));
    const QStringList base = {QStringLiteral("--import"),    survey,
                              QStringLiteral("--bootstrap"), QStringLiteral("2"),
                              QStringLiteral("--threads"),   QStringLiteral("1")};
    const ProcessRun first = quorvel(base, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string marker = "seed ";
    const std::size_t at = first.out.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The seed is the rest of the first stdout line after the first "seed ".
    const std::string seed = first.out.substr(at + marker.size(), first.out.find('\n', at) - at - marker.size());
    const ProcessRun again = quorvel(base + QStringList{QStringLiteral("--seed"), QString::fromStdString(seed)}, dir);
    // Rerunning with that seed must repeat stdout exactly.
    EXPECT_EQ(again.out, first.out);
}

TEST(BootstrapCommand, BadInputExitsWithTwoAndWritesNothing) {
    TempDir dir;
    // A survey with only 1 single leg, for the case that needs at least 2 to resample.
    const QString one_single = write_survey(dir, small_units(4, 1));
    const QString example = QString::fromStdString(EXAMPLE);
    const struct {
        QStringList args;
        std::string err;
    } cases[] = {
        {{QStringLiteral("--import"), example, QStringLiteral("--bootstrap"), QStringLiteral("1")},
         "Quorvel: --bootstrap 1: the number of replicates must be a whole number from 2 to 1000000\n"},
        {{QStringLiteral("--import"), example, QStringLiteral("--bootstrap"), QStringLiteral("ten")},
         "Quorvel: --bootstrap ten: the number of replicates must be a whole number from 2 to 1000000\n"},
        {{QStringLiteral("--import"), example, QStringLiteral("--bootstrap"), QStringLiteral("5"),
          QStringLiteral("--threads"), QStringLiteral("0")},
         "Quorvel: --threads 0: the number of threads must be a whole number from 1 to 256\n"},
        {{QStringLiteral("--import"), one_single, QStringLiteral("--bootstrap"), QStringLiteral("5")},
         "Quorvel: " + dir.file("small") +
             ".leg: the bootstrap needs at least 2 single legs to resample, the "
             "survey has 1\n"},
        {{QStringLiteral("--import"), example, QStringLiteral("--compare"), QStringLiteral("esw"),
          QStringLiteral("--compare"), QStringLiteral("esw,speed")},
         "Quorvel: --compare esw,speed: unknown parameter 'speed' (known: "
         "esw,eswmod,haza,hazb,dsd,swim,delay,alert,haza_redu)\n"},
        {{QStringLiteral("--import"), example, QStringLiteral("--threads"), QStringLiteral("2")},
         "Quorvel: --threads goes with --bootstrap\n"},
    };
    for (const auto& c : cases) {
        const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
        expect_refusal(quorvel(c.args, dir), c.err, args);
        // Neither user.txt nor bootstrap.csv may appear after any refusal.
        for (const char* written : {"user.txt", "bootstrap.csv"})
            EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file(written)))) << args << ": " << written;
    }
}

TEST(CompareCommand, SmallSurveyModelsSortedByAic) {
    TempDir dir;
    const QString survey = write_survey(dir, small_units(6, 3));
    const QStringList lists = {QStringLiteral("esw,eswmod"), QStringLiteral("esw,eswmod,dsd,swim,delay,alert"),
                               QStringLiteral("esw,eswmod,dsd")};
    QStringList args = {QStringLiteral("--import"), survey, QStringLiteral("--json"),
                        QString::fromStdString(dir.file("models.json"))};
    for (const QString& l : lists) args << QStringLiteral("--compare") << l;
    const ProcessRun r = quorvel(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonArray models = read_json(dir.file("models.json"))[QStringLiteral("models")].toArray();
    ASSERT_EQ(models.size(), 3);
    // In these expectations k is the length of the free list plus 2: 4 for two names, 8 for six, 5
    // for three.
    const std::map<QString, int> k = {{lists[0], 4}, {lists[1], 8}, {lists[2], 5}};
    double least = 0;
    std::set<QString> seen;
    for (int i = 0; i < models.size(); ++i) {
        const QJsonObject m = models[i].toObject();
        const QString list = m[QStringLiteral("free")].toString();
        seen.insert(list);
        ASSERT_TRUE(k.count(list)) << list.toStdString();
        EXPECT_EQ(m[QStringLiteral("k")].toInt(), k.at(list));
        const double f = m[QStringLiteral("F")].toDouble(), aic = m[QStringLiteral("AIC")].toDouble();
        // AIC = 2F + 2k, compared to within 1e-9 of its size.
        EXPECT_NEAR(aic, 2 * f + 2 * k.at(list), 1e-9 * std::fabs(aic));
        // Models come sorted by rising AIC, so the first holds the least and every dAIC is taken
        // from it.
        if (i == 0) least = aic;
        EXPECT_GE(aic, least);
        EXPECT_NEAR(m[QStringLiteral("dAIC")].toDouble(), aic - least, 1e-9 * std::fabs(aic));
        if (i > 0) {
            EXPECT_GE(aic, models[i - 1].toObject()[QStringLiteral("AIC")].toDouble());
        }
        EXPECT_EQ(m[QStringLiteral("ifail")].toInt(), 0);
    }
    EXPECT_EQ(seen.size(), 3u);
    // The text table lists them in the same order, a header first.
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    // The text table starts with a header line beginning "free list".
    EXPECT_EQ(line.rfind("free list", 0), 0u) << line;
    for (int i = 0; i < models.size(); ++i) {
        std::getline(out, line);
        // Each following line starts with a model's free list and a space, in the same order as
        // the JSON.
        EXPECT_EQ(line.rfind(models[i].toObject()[QStringLiteral("free")].toString().toStdString() + " ", 0), 0u)
            << line;
    }
}

}  // namespace
}  // namespace lumbrith::analysis
