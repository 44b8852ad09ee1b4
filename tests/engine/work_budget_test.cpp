// The work of one evaluation, told from the candidate ranges before a fit, and
// the refusal of surveys whose circles an estimation cannot afford to sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/ifail.h"
#include "engine/packing.h"
#include "tests/support/survey.h"

namespace lumbrith {
namespace {

testing::Survey empty_survey() {
    testing::Survey s;
    s.ifree = testing::full_free_list();
    return s;
}

// The last circle of s, with its trailing sightings' candidate ranges replaced by
// `ranges` (rows counted from the circle's first leading row, 1-based).
void set_ranges(testing::Survey& s, const std::vector<std::pair<int, int>>& ranges) {
    const auto& row = s.igroup.back();
    const int lfirst = row[3], tfirst = row[1];
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        s.it[tfirst - 1 + i][0] = lfirst - 1 + ranges[i].first;
        s.it[tfirst - 1 + i][1] = lfirst - 1 + ranges[i].second;
    }
}

std::vector<std::pair<int, int>> all_rows(int leading, int trailing) {
    return std::vector<std::pair<int, int>>(static_cast<std::size_t>(trailing), {1, leading});
}

// Every leading and trailing sighting of the last circle of s repeated `times`
// times, as a sighting file with repeated lines imports it: each trailing
// sighting's candidates run from the circle's first leading row to its last.
void repeat_last_circle(testing::Survey& s, int times) {
    auto& row = s.igroup.back();
    const std::vector<std::array<double, 8>> dl(s.dl.begin() + (row[3] - 1), s.dl.end());
    const std::vector<std::array<double, 6>> dt(s.dt.begin() + (row[1] - 1), s.dt.end());
    for (int k = 1; k < times; ++k) {
        s.dl.insert(s.dl.end(), dl.begin(), dl.end());
        s.dt.insert(s.dt.end(), dt.begin(), dt.end());
        for (std::size_t i = 0; i < dt.size(); ++i) s.it.push_back({0, 0, 0});
    }
    row[2] = static_cast<int>(s.dt.size());
    row[4] = static_cast<int>(s.dl.size());
    for (int t = row[1]; t <= row[2]; ++t) s.it[t - 1] = {row[3], row[4], 0};
}

CircleWork work_of_last_circle(const testing::Survey& s) {
    const testing::Survey::Packed p = s.pack();
    return circle_work(p.iuser.data(), static_cast<int>(s.igroup.size()));
}

// The cost of a circle in the order the engine takes, worked out by hand: the
// trailing order costs 2^(rows tracked) × (candidates + 1) per trailing sighting,
// the leading order 2^(sightings tracked) × (covering ranges + 1) per row; a
// circle that either way tracks more than 16 is enumerated, each matching
// costing one step per sighting.
TEST(CircleWork, CostsTheWayTheEngineSumsTheCircle) {
    struct Case {
        const char* what;
        int leading, trailing;
        std::vector<std::pair<int, int>> ranges;
        double steps;
        bool enumerated;
    } cases[] = {
        {"one row each", 3, 3, {{1, 1}, {2, 2}, {3, 3}}, 3 * 2 * 2, false},
        {"three ranges over the same two rows", 2, 3, {{1, 2}, {1, 2}, {1, 2}}, 3 * 4 * 3, false},
        {"20 x 16, every range the whole circle: 16 sightings tracked over 20 rows", 20, 16, all_rows(20, 16),
         20 * 65536.0 * 17, false},
        {"17 x 17, every range the whole circle: 17 tracked either way", 17, 17, all_rows(17, 17),
         std::pow(18.0, 17) * 34, true},
        {"28 x 24, every range the whole circle", 28, 24, all_rows(28, 24), std::pow(29.0, 24) * 52, true},
    };
    for (const Case& c : cases) {
        testing::Survey s = empty_survey();
        testing::add_dense_circle(s, c.leading, c.trailing, 0, false, 3);
        set_ranges(s, c.ranges);
        const CircleWork w = work_of_last_circle(s);
        EXPECT_EQ(w.leading, c.leading) << c.what;
        EXPECT_EQ(w.trailing, c.trailing) << c.what;
        EXPECT_DOUBLE_EQ(w.steps, c.steps) << c.what;
        EXPECT_EQ(w.enumerated, c.enumerated) << c.what;
    }
}

// More candidate pairs than the engine keeps: the circle is enumerated literally.
TEST(CircleWork, MoreCandidatePairsThanKeptCountAsEnumerated) {
    testing::Survey s = empty_survey();
    testing::add_dense_circle(s, 250, 900, 0, false, 4);
    const CircleWork w = work_of_last_circle(s);
    EXPECT_TRUE(w.enumerated);
    EXPECT_GT(w.steps, WORK_BUDGET);
}

// The library entry on a packing: refused surveys come back at once, with
// nothing evaluated and the start point untouched.
struct Entry {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    testing::Survey::Packed p;
    int ifail = -1;
    int iw[20]{};
    double w[500]{};
    double f = 0;

    explicit Entry(const testing::Survey& s) : p(s.pack()) {}
    void run() {
        int n = p.n, ibound = 0, liw = 20, lw = 500;
        ifail = 1;
        N2_E04JYF(*engine, n, ibound, p.bl.data(), p.bu.data(), p.x.data(), f, iw, liw, w, lw, p.iuser.data(),
                  p.user.data(), ifail);
    }
};

struct Refusal {
    int code = 0, circle = 0;
    std::string why;
};

Refusal check(const testing::Survey& s) {
    const testing::Survey::Packed p = s.pack();
    Refusal r;
    r.code = check_packing(p.n, p.iuser.data(), p.user.data(), &r.why, &r.circle);
    return r;
}

// Inputs measured to run for hours before the work was bounded: a circle whose
// candidate ranges were widened, one whose sightings were repeated, a large
// imported circle. Each is accepted in its plain form and refused once spoilt,
// with the circle and its size named, and the entry returns without evaluating.
TEST(WorkBudget, RefusesCirclesTooLargeToSumBeforeTheFit) {
    struct Case {
        const char* what;
        int leading, trailing, range_rows;
        void (*spoil)(testing::Survey&);
        const char* size;
    } cases[] = {
        {"candidate ranges widened to the whole circle", 40, 30, 4,
         [](testing::Survey& s) { set_ranges(s, all_rows(40, 30)); }, "(40 x 30 sightings, leading x trailing)"},
        {"sightings of both passes repeated three times", 12, 10, 0,
         [](testing::Survey& s) { repeat_last_circle(s, 3); }, "(36 x 30 sightings, leading x trailing)"},
        {"an imported 20 x 16 circle grown to 28 x 24", 20, 16, 0,
         [](testing::Survey& s) {
             s.igroup.pop_back();
             s.it.resize(s.it.size() - 16);
             s.dt.resize(s.dt.size() - 16);
             s.dl.resize(s.dl.size() - 20);
             testing::add_dense_circle(s, 28, 24, 0, false, 8);
         },
         "(28 x 24 sightings, leading x trailing)"},
    };
    for (const Case& c : cases) {
        testing::Survey s = testing::generate_survey({6, 30, 10, 1, false}, 5);
        testing::add_dense_circle(s, c.leading, c.trailing, c.range_rows, false, 6);
        const int g = static_cast<int>(s.igroup.size());
        EXPECT_EQ(check(s).code, 0) << c.what << ": before it was spoilt";

        c.spoil(s);
        const Refusal r = check(s);
        EXPECT_EQ(r.code, IFAIL_WORK) << c.what;
        EXPECT_EQ(r.circle, g) << c.what;
        EXPECT_EQ(r.why.rfind("circle " + std::to_string(g) + " " + c.size + " needs about ", 0), 0u)
            << c.what << ": " << r.why;

        Entry entry(s);
        const std::vector<double> start = entry.p.x;
        entry.run();
        EXPECT_EQ(entry.ifail, IFAIL_WORK) << c.what;
        EXPECT_EQ(entry.iw[0], 0) << c.what << ": evaluations made";
        EXPECT_EQ(entry.p.x, start) << c.what;
    }
}

// The budget holds for all circles of an evaluation together: twelve imported
// 20 x 16 circles fit in it, a thirteenth does not, and the message names the
// total and the largest circle.
TEST(WorkBudget, CountsAllCirclesOfAnEvaluationTogether) {
    testing::Survey s = empty_survey();
    for (int g = 1; g <= 12; ++g) testing::add_dense_circle(s, 20, 16, 0, false, 20 + g);
    EXPECT_EQ(check(s).code, 0);
    testing::add_dense_circle(s, 20, 16, 0, false, 40);
    const Refusal r = check(s);
    EXPECT_EQ(r.code, IFAIL_WORK);
    EXPECT_EQ(r.circle, 1);
    EXPECT_EQ(r.why,
              "the circles together need about 2.9e+08 steps per evaluation, more than the 2.7e+08 an "
              "estimation can afford; the largest is circle 1 (20 x 16 sightings, leading x trailing)");
}

}  // namespace
}  // namespace lumbrith
