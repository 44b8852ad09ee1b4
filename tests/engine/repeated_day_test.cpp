// The example survey day copied K times into one survey (legs renumbered) is K
// independent days: the negative log-likelihood at any point is K times the
// day's, so the fit ends at the day's estimates with K times its minimum. A
// circle that cannot happen at some point (probability 0) makes the survey's
// likelihood 0 there however many days the survey holds, and the fit never
// settles on such a point.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/core/survey_import.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/ifail.h"
#include "engine/packing.h"
#include "engine/parameters.h"

namespace lumbrith {
namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \r") != std::string::npos) lines.push_back(line);
    return lines;
}

// The leg number in front of a line and the rest of the line after it.
int leg_number(const std::string& line, std::string& rest) {
    const std::size_t start = line.find_first_not_of(' ');
    const std::size_t end = line.find(' ', start);
    rest = line.substr(end);
    return std::stoi(line.substr(start, end - start));
}

// The example day's leg and sighting files copied `copies` times one after the
// other. Circle-back and single legs are numbered separately; the legs of copy
// c follow those of copy c - 1 in both numberings.
struct DayTexts {
    std::string leg, sig;
};
DayTexts repeated_day(int copies) {
    const auto legs = lines_of(LUMBRITH_SOURCE_DIR "/examples/porpoise.leg");
    const auto sightings = lines_of(LUMBRITH_SOURCE_DIR "/examples/porpoise.sig");
    EXPECT_FALSE(legs.empty() || sightings.empty()) << "example survey not found";
    int circle_legs = 0, single_legs = 0;
    std::string rest;
    for (const std::string& line : legs) {
        std::istringstream fields(line);
        std::string field;
        for (int k = 1; k <= 32; ++k) fields >> field;  // field 32: the leg type
        int& last = field == "2" ? circle_legs : single_legs;
        last = std::max(last, leg_number(line, rest));
    }
    DayTexts t;
    for (int c = 0; c < copies; ++c) {
        for (const std::string& line : legs) {
            const int leg = leg_number(line, rest);
            std::istringstream fields(line);
            std::string field;
            for (int k = 1; k <= 32; ++k) fields >> field;
            t.leg += std::to_string(leg + c * (field == "2" ? circle_legs : single_legs)) + rest + "\n";
        }
        for (const std::string& line : sightings) {
            const int leg = leg_number(line, rest);
            const bool single = rest.find("'S'") != std::string::npos;
            t.sig += std::to_string(leg + c * (single ? single_legs : circle_legs)) + rest + "\n";
        }
    }
    return t;
}

// ENCP and ENCPSINGLE start, as the analysis program starts them for an
// imported survey with the panel's defaults: 20 times the encounter rate of
// its default survey hours with the default detection function.
constexpr double USUAL_ENCOUNTER_START = 0.476184012136116;

// The example day `copies` times, packed with the free list of the usual fit
// (ENCP, ESW, ESWMOD, ENCPSINGLE, DSD, SWIM, DELAY, ALERT) and its start values.
struct Packed {
    std::vector<int> iuser = std::vector<int>(packed::PLACES, 0);
    std::vector<double> user = std::vector<double>(packed::PLACES, 0.0);
    int n = 0, nl = 0, ngroup = 0;
    double x[12]{}, bl[12]{}, bu[12]{};
};
std::unique_ptr<Packed> pack_days(int copies) {
    const DayTexts texts = repeated_day(copies);
    auto tables = std::make_unique<analysis::SurveyTables>();
    std::string error;
    const auto status = analysis::import_survey_texts(
        texts.leg, texts.sig, "days", *tables, [](const std::string&) { return false; }, &error);
    EXPECT_EQ(status, analysis::ImportStatus::Ok) << error;
    auto p = std::make_unique<Packed>();
    p->nl = tables->NL;
    p->ngroup = tables->NGROUP;
    EXPECT_LE(packed_ints(tables->NGROUP, tables->NT, tables->NSINGLE), packed::PLACES);
    EXPECT_LE(packed_doubles(tables->NL, tables->NT), packed::PLACES);
    if (::testing::Test::HasFailure()) return p;
    pack_tables(*tables, p->iuser.data(), p->user.data());
    for (const ModelParameter& m : MODEL_PARAMETERS) {
        const bool encounter = m.k == 1 || m.k == 4;
        p->user[packed::parm_place(m.k, packed::Parm::start) - 1] = encounter ? USUAL_ENCOUNTER_START : m.start;
        p->user[packed::parm_place(m.k, packed::Parm::scale) - 1] = 1.0;
        p->user[packed::parm_place(m.k, packed::Parm::lower) - 1] = m.lower;
        p->user[packed::parm_place(m.k, packed::Parm::upper) - 1] = m.upper;
    }
    p->n = static_cast<int>(FULL_FREE_LIST.size());
    for (int i = 0; i < p->n; ++i) {
        const ModelParameter& m = model_parameter(FULL_FREE_LIST[static_cast<std::size_t>(i)]);
        p->iuser[packed::IFREE + i - 1] = m.k;
        p->x[i] = p->user[packed::parm_place(m.k, packed::Parm::start) - 1];
        p->bl[i] = m.lower;
        p->bu[i] = m.upper;
    }
    p->iuser[packed::N - 1] = p->n;
    return p;
}

struct FitResult {
    double x[12]{};
    double f = 0;
    int ifail = -1;
};
FitResult fit(Engine& engine, Packed& p) {
    FitResult r;
    std::copy(p.x, p.x + 12, r.x);
    double bl[12], bu[12], w[500]{};
    std::copy(p.bl, p.bl + 12, bl);
    std::copy(p.bu, p.bu + 12, bu);
    int n = p.n, ibound = 0, liw = 20, lw = 500, iw[20]{};
    N2_E04JYF(engine, n, ibound, bl, bu, r.x, r.f, iw, liw, w, lw, p.iuser.data(), p.user.data(), r.ifail);
    return r;
}

double objective(Engine& engine, Packed& p, const double* x) {
    double f = 0;
    engine.FUNCT1(p.n, x, f, p.iuser.data(), p.user.data());
    return f;
}

// A point where some circle of the day cannot happen: detection heights cut
// back to 1 by wide strips, and animals alerted by the leading pass so much
// more likely to be seen again that one seen near the track on the leading pass
// is missed on the trailing pass with a probability 1 − ALERT·H below 0. Every
// other term of the likelihood is plausible there: the densities, the movement
// and the effort fit the day's sightings as well as they can with such strips.
constexpr double IMPOSSIBLE_POINT[8] = {10.53, 0.349, 0.2068, 0.8428, 0.0154, 2.557, 0.6495, 1.578};

struct Copies {
    int k;
    bool fit;  // fitted from the usual start as well (the counts where a fit went wrong)
    friend void PrintTo(const Copies& c, std::ostream* os) { *os << c.k << (c.k == 1 ? " copy" : " copies"); }
};

class RepeatedDay : public ::testing::TestWithParam<Copies> {
protected:
    // The day on its own, fitted once for the whole table.
    static void SetUpTestSuite() {
        day_ = pack_days(1).release();
        engine_ = new Engine;
        day_fit_ = new FitResult(fit(*engine_, *day_));
        objective(*engine_, *day_, IMPOSSIBLE_POINT);
        day_impossible_circle_ = new int(engine_->impossible_circle());
    }
    static void TearDownTestSuite() {
        delete day_;
        delete engine_;
        delete day_fit_;
        delete day_impossible_circle_;
    }
    static Packed* day_;
    static Engine* engine_;
    static FitResult* day_fit_;
    static int* day_impossible_circle_;  // the first circle of the day that cannot happen at IMPOSSIBLE_POINT
};
Packed* RepeatedDay::day_ = nullptr;
Engine* RepeatedDay::engine_ = nullptr;
FitResult* RepeatedDay::day_fit_ = nullptr;
int* RepeatedDay::day_impossible_circle_ = nullptr;

TEST_P(RepeatedDay, IsThatManyIndependentDays) {
    const Copies c = GetParam();
    ASSERT_EQ(day_fit_->ifail, IFAIL_OK);
    ASSERT_GT(*day_impossible_circle_, 0);
    const std::unique_ptr<Packed> days = pack_days(c.k);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(days->nl, c.k * day_->nl);
    ASSERT_EQ(days->ngroup, c.k * day_->ngroup);

    // The objective at the day's optimum is that many times the day's minimum.
    const double at_optimum = objective(*engine_, *days, day_fit_->x);
    EXPECT_NEAR(at_optimum, c.k * day_fit_->f, 1e-9 * c.k * day_fit_->f);

    // Where a circle cannot happen no number of days makes the survey likelier
    // than at the optimum: the likelihood is 0, and the circle at fault is the
    // same one of the first day.
    EXPECT_EQ(objective(*engine_, *days, IMPOSSIBLE_POINT), IMPOSSIBLE_OBJECTIVE);
    EXPECT_EQ(engine_->impossible_circle(), *day_impossible_circle_);

    if (!c.fit) return;
    Engine engine;
    const FitResult r = fit(engine, *days);
    EXPECT_EQ(r.ifail, IFAIL_OK);
    EXPECT_NEAR(r.f, c.k * day_fit_->f, 1e-9 * c.k * day_fit_->f);
    for (int i = 0; i < days->n; ++i)
        EXPECT_NEAR(r.x[i], day_fit_->x[i], 1e-4 * std::fabs(day_fit_->x[i]))
            << PARAMETER_NAMES[FULL_FREE_LIST[static_cast<std::size_t>(i)]];
}

// Nine copies fill the engine's tables: ten days would need 2050 leading rows
// (the tables hold 2000) and 21491 places of USER (the packing has 20000).
INSTANTIATE_TEST_SUITE_P(Copies, RepeatedDay,
                         ::testing::Values(Copies{1, false}, Copies{2, false}, Copies{3, false}, Copies{4, false},
                                           Copies{5, false}, Copies{6, false}, Copies{7, true}, Copies{8, true},
                                           Copies{9, true}),
                         [](const auto& info) { return std::to_string(info.param.k); });

}  // namespace
}  // namespace lumbrith
