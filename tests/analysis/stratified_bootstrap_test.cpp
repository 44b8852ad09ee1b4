// The bootstrap within strata: sampling units drawn whole and only from their
// own stratum, each replicate's density and abundance against a count made by
// hand from the legs it drew, the bootstrap's SE and percentile interval, and
// the command line's --bootstrap with --strata (the same output on one and two
// threads, the JSON's bootstrap SE against the replicate CSV).
#include "analysis/core/stratified_bootstrap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/core/state.h"
#include "tests/support/process_run.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using lumbrith::testing::ProcessRun;
using lumbrith::testing::read_file;
using lumbrith::testing::run_process;
using lumbrith::testing::TempDir;

const std::string EXAMPLE = EXAMPLES_DIR "/porpoise";

// A leg's records without its number, which a replicate changes.
std::string body(const LegUnit& u) {
    std::string s;
    for (std::size_t i = 1; i < u.leg.size(); ++i) s += u.leg[i] + " ";
    for (const auto& f : u.sightings) {
        s += "|";
        for (std::size_t i = 1; i < f.size(); ++i) s += f[i] + " ";
    }
    return s;
}

// The first `circles` circle-back and `singles` single legs of the example.
SurveyUnits small_units(std::size_t circles, std::size_t singles) {
    SurveyUnits all;
    std::string error;
    EXPECT_TRUE(read_survey_units(EXAMPLE, all, &error)) << error;
    SurveyUnits u;
    u.circle.assign(all.circle.begin(), all.circle.begin() + static_cast<long>(circles));
    u.single.assign(all.single.begin(), all.single.begin() + static_cast<long>(singles));
    return u;
}

// Two strata over circle-back legs 1..6 and single legs 1..3: A holds units
// U1 (C1, C2, S1) and U2 (C3); B holds U3 (C4, S2) and U4 (C5, C6, S3).
const char* const UNIT_STRATA =
    "C 1 A U1\nC 2 A U1\nS 1 A U1\nC 3 A U2\n"
    "C 4 B U3\nS 2 B U3\nC 5 B U4\nC 6 B U4\nS 3 B U4\n";
const char* const LEG_STRATA = "C 1 A\nC 2 A\nS 1 A\nC 3 A\nC 4 B\nS 2 B\nC 5 B\nC 6 B\nS 3 B\n";

struct Placed {
    SurveyUnits units;
    std::vector<SurveyLeg> legs;  // of the full survey's import
    Strata strata;
};

Placed placed(const char* strata_text) {
    Placed p;
    p.units = small_units(6, 3);
    auto tables = std::make_unique<SurveyTables>();
    std::string error;
    EXPECT_TRUE(build_tables(p.units, *tables, &error)) << error;
    p.legs = survey_legs(*tables);
    EXPECT_TRUE(read_strata_text(strata_text, "s.txt", p.legs, p.strata, &error)) << error;
    EXPECT_TRUE(draw_within_strata(p.units, p.strata, &error)) << error;
    return p;
}

// The original leg (kind, number) whose records a drawn leg copies.
std::pair<LegKind, int> source(const LegUnit& drawn, const SurveyUnits& from) {
    for (const auto& [legs, kind] : {std::pair{&from.circle, LegKind::CircleBack}, {&from.single, LegKind::Single}})
        for (const LegUnit& u : *legs)
            if (body(u) == body(drawn)) return {kind, leg_number(u.leg)};
    ADD_FAILURE() << "a drawn leg copies no leg of the survey";
    return {LegKind::CircleBack, 0};
}

TEST(StratifiedResampling, UnitsAreDrawnWholeWithinTheirStratum) {
    const Placed p = placed(UNIT_STRATA);
    ASSERT_EQ(p.units.pools.size(), 2u);
    EXPECT_EQ(p.units.pools[0].stratum, "A");
    EXPECT_EQ(p.units.pools[0].bundles.size(), 2u);
    EXPECT_EQ(p.units.pools[1].bundles.size(), 2u);
    const std::map<std::string, std::set<std::pair<LegKind, int>>> unit_legs = {
        {"U1", {{LegKind::CircleBack, 1}, {LegKind::CircleBack, 2}, {LegKind::Single, 1}}},
        {"U2", {{LegKind::CircleBack, 3}}},
        {"U3", {{LegKind::CircleBack, 4}, {LegKind::Single, 2}}},
        {"U4", {{LegKind::CircleBack, 5}, {LegKind::CircleBack, 6}, {LegKind::Single, 3}}}};
    std::set<std::string> drawn_units_seen;
    for (int replicate = 1; replicate <= 20; ++replicate) {
        SCOPED_TRACE(replicate);
        const SurveyUnits d = resample_legs(p.units, 7, replicate);
        // The legs of one draw, by the draw's unit label, and each draw's stratum.
        std::map<std::string, std::set<std::pair<LegKind, int>>> draws;
        std::map<std::string, std::string> stratum_of_draw;
        for (const auto* legs : {&d.circle, &d.single})
            for (std::size_t i = 0; i < legs->size(); ++i) {
                const LegUnit& u = (*legs)[i];
                EXPECT_EQ(leg_number(u.leg), static_cast<int>(i + 1));  // renumbered in the order drawn
                draws[u.unit].insert(source(u, p.units));
                stratum_of_draw[u.unit] = u.stratum;
            }
        int in_a = 0, in_b = 0;
        for (const auto& [label, legs] : draws) {
            bool whole_unit = false;
            for (const auto& [name, unit] : unit_legs)
                if (legs == unit) {
                    whole_unit = true;
                    drawn_units_seen.insert(name);
                    EXPECT_EQ(stratum_of_draw[label], name == "U1" || name == "U2" ? "A" : "B");
                }
            EXPECT_TRUE(whole_unit) << "draw " << label << " is not one whole unit";
            (stratum_of_draw[label] == "A" ? in_a : in_b) += 1;
        }
        EXPECT_EQ(in_a, 2);  // each stratum drawn as often as it has units
        EXPECT_EQ(in_b, 2);
    }
    EXPECT_EQ(drawn_units_seen.size(), 4u);
}

TEST(StratifiedResampling, WithoutUnitsEachKindIsDrawnWithinItsStratum) {
    const Placed p = placed(LEG_STRATA);
    ASSERT_EQ(p.units.pools.size(), 4u);  // A circle-back, A single, B circle-back, B single
    for (int replicate = 1; replicate <= 10; ++replicate) {
        const SurveyUnits d = resample_legs(p.units, 3, replicate);
        std::map<std::pair<std::string, LegKind>, int> count;
        for (const auto* legs : {&d.circle, &d.single})
            for (const LegUnit& u : *legs) {
                const auto [kind, number] = source(u, p.units);
                const bool in_a =
                    (kind == LegKind::CircleBack && number <= 3) || (kind == LegKind::Single && number == 1);
                EXPECT_EQ(u.stratum, in_a ? "A" : "B");
                ++count[{u.stratum, kind}];
            }
        EXPECT_EQ((count[{"A", LegKind::CircleBack}]), 3);
        EXPECT_EQ((count[{"A", LegKind::Single}]), 1);
        EXPECT_EQ((count[{"B", LegKind::CircleBack}]), 3);
        EXPECT_EQ((count[{"B", LegKind::Single}]), 2);
    }
}

TEST(StratifiedResampling, ALegWithoutAStratumIsRefused) {
    Placed p = placed(UNIT_STRATA);
    Strata partial = p.strata;
    partial.legs.pop_back();  // single leg 3
    std::string error;
    EXPECT_FALSE(draw_within_strata(p.units, partial, &error));
    EXPECT_EQ(error, "the strata file gives single leg 3 no stratum");
}

// A replicate's density and abundance: counted by hand from the legs it drew,
// each with the length, conditions and counted sightings of the leg it copies.
TEST(ReplicateAnswers, DensityAndAbundanceFromTheDrawnLegs) {
    const Placed p = placed(UNIT_STRATA);
    std::map<std::pair<LegKind, int>, SurveyLeg> original;
    for (const SurveyLeg& l : p.legs) original[{l.kind, l.number}] = l;
    const std::vector<StratumSize> sizes = {{"A", 1000}, {"B", 3000}};
    ReplicateFit fit;
    const std::pair<Parameter, double> estimates[] = {
        {Parameter::ENCP, 1.0},  {Parameter::ESW, 0.2},   {Parameter::ESWMOD, 0.1},   {Parameter::ENCPSINGLE, 1.0},
        {Parameter::HAZA, 0.23}, {Parameter::HAZB, 6.3},  {Parameter::DSD, 0.1},      {Parameter::SWIM, 0.5},
        {Parameter::DELAY, 0.1}, {Parameter::ALERT, 1.1}, {Parameter::HAZA_REDU, 0.8}};
    for (const auto& [parameter, value] : estimates) fit.estimates[parameter] = value;
    const double esw = 0.2, eswmod = 0.1;
    const auto half = [&](int code) { return code == 1 ? esw / 2 : code == 2 ? eswmod / 2 : 0.0; };
    for (int replicate = 1; replicate <= 5; ++replicate) {
        SCOPED_TRACE(replicate);
        const ReplicateAnswers a = replicate_answers(p.units, 9, replicate, fit, sizes);
        ASSERT_TRUE(a.ok);
        const SurveyUnits d = resample_legs(p.units, 9, replicate);
        std::map<std::string, double> covered, n;
        for (const auto* legs : {&d.circle, &d.single})
            for (const LegUnit& u : *legs) {
                const SurveyLeg& l = original.at(source(u, p.units));
                covered[u.stratum] += l.length_km * (half(l.left_code) + half(l.right_code));
                n[u.stratum] += l.n;
            }
        ASSERT_EQ(a.density.size(), 3u);
        const double d_a = n["A"] / covered["A"], d_b = n["B"] / covered["B"];
        EXPECT_NEAR(a.density[0], d_a, 1e-12 * d_a);
        EXPECT_NEAR(a.density[1], d_b, 1e-12 * d_b);
        EXPECT_NEAR(a.abundance[0], d_a * 1000, 1e-12 * d_a * 1000);
        EXPECT_NEAR(a.abundance[2], d_a * 1000 + d_b * 3000, 1e-12 * (d_a * 1000 + d_b * 3000));
        EXPECT_NEAR(a.density[2], a.abundance[2] / 4000, 1e-12 * a.density[2]);
        EXPECT_NEAR(a.mean_good, esw, 1e-12);  // g(0) below 1 at these values
    }
    fit.ifail = 4;
    EXPECT_FALSE(replicate_answers(p.units, 9, 1, fit, sizes).ok);
}

// SE with divisor n - 1 and the percentile interval, by hand; failed
// replicates are left out, and fewer than two leave the spread empty.
TEST(AnswersSummary, StandardErrorAndPercentileIntervalByHand) {
    std::vector<ReplicateAnswers> answers;
    for (const double v : {4.0, 1.0, 3.0, 5.0, 2.0}) {
        ReplicateAnswers a;
        a.ok = true;
        a.density = {v, 10 * v};
        a.abundance = {100 * v, 1000 * v};
        a.g0_good = v / 10;
        answers.push_back(a);
    }
    answers.push_back(ReplicateAnswers{});  // failed
    const AnswersSummary s = summarise_answers(answers, 1);
    EXPECT_EQ(s.used, 5);
    ASSERT_EQ(s.density.size(), 2u);
    // Values 1..5: mean 3, sum of squares 10, SE sqrt(10/4); quantiles at
    // (n-1)p = 0.1 and 3.9 between the order statistics.
    EXPECT_NEAR(*s.density[0].se, std::sqrt(2.5), 1e-15);
    EXPECT_NEAR(*s.density[0].low, 1.1, 1e-15);
    EXPECT_NEAR(*s.density[0].high, 4.9, 1e-15);
    EXPECT_NEAR(*s.abundance[1].se, 1000 * std::sqrt(2.5), 1e-9);
    EXPECT_NEAR(*s.g0_good.high, 0.49, 1e-15);
    const AnswersSummary one = summarise_answers({answers[0]}, 1);
    EXPECT_FALSE(one.density[0].se);
    EXPECT_FALSE(one.density[0].low);

    AbundanceTable table;
    table.strata.resize(1);
    add_bootstrap(table, s);
    EXPECT_EQ(table.bootstrap_used, 5);
    EXPECT_EQ(table.strata[0].boot_abundance_se, s.abundance[0].se);
    EXPECT_EQ(table.total.boot_density_ucl, s.density[1].high);
}

// --- the command line -------------------------------------------------------

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) rows.back().push_back(cell);
    }
    return rows;
}

TEST(StratifiedBootstrapCommand, SameOnOneAndTwoThreadsAndTheJsonSpreadIsTheCsvs) {
    TempDir dir;
    const SurveyUnits u = small_units(6, 3);
    dir.write("small.leg", leg_text(u));
    dir.write("small.sig", sighting_text(u));
    dir.write("small.strata", UNIT_STRATA);
    dir.write("small.areas", "A 1000\nB 3000\n");
    const auto run = [&](const char* threads, const std::string& tag) {
        return run_process(
            QStringLiteral(QUORVEL_PATH),
            {QStringLiteral("--import"), QString::fromStdString(dir.file("small")), QStringLiteral("--strata"),
             QStringLiteral("small.strata"), QStringLiteral("--areas"), QStringLiteral("small.areas"),
             QStringLiteral("--bootstrap"), QStringLiteral("6"), QStringLiteral("--seed"), QStringLiteral("21"),
             QStringLiteral("--overwrite"), QStringLiteral("--threads"), QString::fromLatin1(threads),
             QStringLiteral("--csv"), QString::fromStdString(tag + ".csv"), QStringLiteral("--json"),
             QString::fromStdString(tag + ".json")},
            dir.file(""));
    };
    const ProcessRun one = run("1", "one"), two = run("2", "two");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(read_file(dir.file("one.csv")), read_file(dir.file("two.csv")));
    EXPECT_EQ(read_file(dir.file("one.json")), read_file(dir.file("two.json")));
    EXPECT_NE(one.out.find("bootstrap: 6 replicates, sampling units resampled within strata"), std::string::npos)
        << one.out;

    const auto rows = csv_rows(read_file(dir.file("one.csv")));
    ASSERT_EQ(rows.size(), 7u);
    std::map<std::string, std::size_t> column;
    for (std::size_t c = 0; c < rows[0].size(); ++c) column[rows[0][c]] = c;
    for (const char* name : {"density_A", "abundance_A", "density_B", "abundance_B", "density_total", "abundance_total",
                             "g0_good", "g0_moderate", "mean_strip_good", "mean_strip_moderate"})
        ASSERT_TRUE(column.count(name)) << name;
    std::vector<double> total;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r][1] != "0") continue;  // failed fits are left out of the spread
        const auto at = [&](const char* name) { return std::stod(rows[r][column[name]]); };
        EXPECT_NEAR(at("abundance_A"), 1000 * at("density_A"), 1e-9 * at("abundance_A"));
        EXPECT_NEAR(at("abundance_total"), at("abundance_A") + at("abundance_B"), 1e-9 * at("abundance_total"));
        EXPECT_NEAR(at("mean_strip_good"), at("ESW"), 1e-12);
        total.push_back(at("abundance_total"));
    }
    ASSERT_GE(total.size(), 2u);
    double mean = 0, ss = 0;
    for (const double v : total) mean += v / static_cast<double>(total.size());
    for (const double v : total) ss += (v - mean) * (v - mean);
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(read_file(dir.file("one.json")))).object();
    const QJsonObject abundance = json[QStringLiteral("abundance")].toObject();
    const QJsonObject t = abundance[QStringLiteral("total")].toObject();
    const double se = std::sqrt(ss / static_cast<double>(total.size() - 1));
    EXPECT_NEAR(t[QStringLiteral("bootstrap_abundance_se")].toDouble(), se, 1e-9 * se);
    EXPECT_EQ(abundance[QStringLiteral("bootstrap_replicates")].toInt(), static_cast<int>(total.size()));
    EXPECT_EQ(abundance[QStringLiteral("strata")].toArray().size(), 2);
    EXPECT_TRUE(json[QStringLiteral("g0_bootstrap")].toObject().contains(QStringLiteral("g0_good")));
}

}  // namespace
}  // namespace lumbrith::analysis
