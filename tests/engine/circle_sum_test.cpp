// The exact sum over a circle's matchings, computed by states, against the
// literal enumeration: every matching listed as RECUR lists them and weighed by
// GROUPLIK.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/moving_engine.h"
#include "tests/engine/oracle.h"
#include "tests/support/survey.h"

namespace lumbrith {
namespace {

struct Enumerated {
    double sum = 0, abs_sum = 0;
    long count = 0;
};

// The literal enumeration: each trailing sighting takes every row of its range
// in ascending order and then no match; GROUPLIK weighs each matching.
void enumerate_literally(Engine& e, int t, int tfirst, int tlast, int lfirst, int llast, Enumerated& out) {
    auto next = [&]() {
        if (tlast > t) {
            enumerate_literally(e, t + 1, tfirst, tlast, lfirst, llast, out);
            return;
        }
        const double v = e.GROUPLIK(tfirst, tlast, lfirst, llast);
        out.sum += v;
        out.abs_sum += std::fabs(v);
        ++out.count;
    };
    for (int l = e.IT(t, 2); l <= e.IT(t, 3); ++l) {
        e.IT(t, 4) = l;
        next();
    }
    e.IT(t, 4) = 0;
    next();
}

Enumerated enumerate_circle(Engine& e, int tfirst, int tlast, int lfirst, int llast) {
    Enumerated out;
    if (tfirst > 0) {
        enumerate_literally(e, tfirst, tfirst, tlast, lfirst, llast, out);
    } else {
        e.SUMGROUPLIK = 0;
        e.RECUR(tfirst, tfirst, tlast, lfirst, llast);
        out.sum = e.SUMGROUPLIK;
        out.abs_sum = std::fabs(out.sum);
        out.count = 1;
    }
    return out;
}

// An engine with movement tables and side values in force, and sightings in
// leading rows 1..1100 and trailing rows 1..40 drawn like those of a circle.
std::unique_ptr<Engine> sighting_engine(double alert, double height, std::uint64_t seed) {
    auto e = testing::moving_engine(alert, 0.2, 0.23, height, 0.9 * height);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int l = 1; l <= 1100; ++l) {
        const double heading = 6.283185307179586 * u(rng);
        const double row[8] = {0.1 * (l % 20) + 0.1 * u(rng),
                               0.5 * (u(rng) - 0.5),
                               0.02 * (u(rng) - 0.5),
                               0.02 * (u(rng) - 0.5),
                               11,
                               1,
                               std::cos(heading),
                               std::sin(heading)};
        for (int c = 1; c <= 8; ++c) e->DL(l, c) = row[c - 1];
    }
    for (int t = 1; t <= 40; ++t) {
        const double heading = 6.283185307179586 * u(rng);
        const double row[6] = {0.1 * (t % 20) + 0.1 * u(rng), 0.5 * (u(rng) - 0.5), 0.02 * (u(rng) - 0.5),
                               0.02 * (u(rng) - 0.5),         std::cos(heading),    std::sin(heading)};
        for (int c = 1; c <= 6; ++c) e->DT(t, c) = row[c - 1];
    }
    return e;
}

// A circle: its leading rows, and the candidate range of each trailing sighting
// (trailing rows 1, 2, ...).
struct Circle {
    int lfirst = 1, llast = 0;
    std::vector<std::pair<int, int>> ranges;
};

void install(Engine& e, const Circle& c) {
    for (std::size_t k = 0; k < c.ranges.size(); ++k) {
        const int t = static_cast<int>(k) + 1;
        e.IT(t, 2) = c.ranges[k].first;
        e.IT(t, 3) = c.ranges[k].second;
        e.IT(t, 4) = 99;  // a packed value: never read before it is written
    }
}

struct Compared {
    Enumerated literal;
    double summed = 0;
};

Compared compare(Engine& e, const Circle& c) {
    install(e, c);
    const int tlast = static_cast<int>(c.ranges.size());
    const int tfirst = tlast > 0 ? 1 : 0;
    Compared r;
    r.summed = e.circle_sum(tfirst, tlast, c.lfirst, c.llast);
    r.literal = enumerate_circle(e, tfirst, tlast, c.lfirst, c.llast);
    return r;
}

void expect_same_sum(const Compared& r, const std::string& what) {
    ASSERT_GT(r.literal.abs_sum, 0) << what;
    EXPECT_NEAR(r.summed, r.literal.sum, 1e-12 * r.literal.abs_sum) << what;
}

// The factor of a leading row seen on the leading pass only.
double alone_leading(const Engine& e, int l) {
    const double ex = e.DL(l, 3) + e.DL(l, 2) - e.DL(l, 4) + e.DL(l, 8) * (e.SWIM * e.DELT / 1000);
    return e.ENCP * e.HAZ(e.DL(l, 2)) * (1 - e.ALERT * e.H(ex));
}

struct CircleCase {
    const char* name;
    double alert, height;
    Circle circle;
    friend void PrintTo(const CircleCase& c, std::ostream* os) { *os << c.name; }
};

class CircleSumCases : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CircleSumCases, EqualsTheEnumerationToRounding) {
    const CircleCase& c = GetParam();
    auto e = sighting_engine(c.alert, c.height, 3);
    const Compared r = compare(*e, c.circle);
    expect_same_sum(r, c.name);
    for (std::size_t t = 1; t <= c.circle.ranges.size(); ++t) EXPECT_EQ(e->IT(static_cast<int>(t), 4), 0);
}

const CircleCase circle_cases[] = {
    {"no_trailing_sightings", 1.1, 0.4, {3, 7, {}}},
    {"one_pair", 1.1, 0.4, {1, 1, {{1, 1}}}},
    {"all_ranges_cover_the_circle", 1.1, 0.4, {1, 6, {{1, 6}, {1, 6}, {1, 6}, {1, 6}, {1, 6}}}},
    {"overlapping_windows", 1.1, 0.4, {1, 9, {{1, 3}, {2, 5}, {3, 6}, {5, 8}, {6, 9}, {7, 9}}}},
    {"empty_ranges", 1.1, 0.4, {1, 5, {{3, 2}, {1, 4}, {5, 1}, {2, 5}, {4, 3}}}},
    {"only_empty_ranges", 1.1, 0.4, {1, 3, {{2, 1}, {9, 0}}}},
    {"range_0_0_offers_no_match_twice", 1.1, 0.4, {1, 3, {{0, 0}, {1, 3}, {0, 0}}}},
    {"range_from_below_row_1", 1.1, 0.4, {1, 4, {{-2, 2}, {1, 4}, {0, 3}}}},
    {"candidates_outside_the_circle", 1.1, 0.4, {4, 7, {{2, 5}, {6, 9}, {1, 8}}}},
    {"rows_above_1000", 1.1, 0.4, {1001, 1008, {{1001, 1006}, {1003, 1008}, {1001, 1008}, {1005, 1008}}}},
    {"rows_across_1000", 1.1, 0.4, {996, 1005, {{996, 1001}, {999, 1005}, {1000, 1004}}}},
    {"alert_above_1_makes_lone_leading_factors_negative", 2.0, 1.0, {1, 7, {{1, 4}, {2, 6}, {3, 7}, {1, 7}}}},
    {"more_trailing_than_leading", 1.1, 0.4, {1, 3, {{1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {2, 3}}}},
};

INSTANTIATE_TEST_SUITE_P(Circles, CircleSumCases, ::testing::ValuesIn(circle_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CircleSum, NegativeLoneLeadingFactorsAreReallyNegative) {
    // The case above is only a test of signed terms if some factors are < 0.
    auto e = sighting_engine(2.0, 1.0, 3);
    int negative = 0;
    for (int l = 1; l <= 7; ++l) negative += alone_leading(*e, l) < 0;
    EXPECT_GT(negative, 0);
}

TEST(CircleSum, SumsThatAreNotPositiveAreReproduced) {
    // With ALERT 2 a lone leading sighting near the track has a negative factor;
    // a circle of such a row and a trailing sighting without candidates sums to
    // below 0, and one without any leading row of that kind to above 0.
    auto e = sighting_engine(2.0, 1.0, 3);
    int negative_row = 0;
    for (int l = 1; l <= 100 && negative_row == 0; ++l)
        if (alone_leading(*e, l) < 0) negative_row = l;
    ASSERT_GT(negative_row, 0);
    const Circle circles[] = {{negative_row, negative_row, {{2, 1}}},
                              {negative_row, negative_row, {{negative_row, negative_row}, {2, 1}}},
                              {negative_row, negative_row + 2, {{negative_row, negative_row + 1}}}};
    int not_positive = 0;
    for (const Circle& c : circles) {
        const Compared r = compare(*e, c);
        expect_same_sum(r, "circle at row " + std::to_string(c.lfirst));
        not_positive += r.literal.sum <= 0;
        EXPECT_EQ(r.summed <= 0, r.literal.sum <= 0);
    }
    EXPECT_GT(not_positive, 0);
}

// Random circles of up to 10 leading rows and 8 trailing sightings with every
// kind of range, and between `least` and `most` matchings.
Circle random_circle(std::mt19937_64& rng, double least, double most) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int starts[] = {1, 3, 40, 997, 1040};
    for (;;) {
        Circle c;
        c.lfirst = starts[pick(0, 4)];
        c.llast = c.lfirst + pick(-1, 9);
        const int nt = pick(0, 8);
        const int top = std::max(c.lfirst, c.llast);  // a row to start windows from, even in an empty circle
        double matchings = 1;
        for (int t = 0; t < nt; ++t) {
            int a = 0, b = 0;
            switch (pick(0, 5)) {
                case 0:
                    a = c.lfirst, b = c.llast;
                    break;  // the whole circle
                case 1:
                    a = pick(c.lfirst, top), b = a + pick(0, 3);
                    break;  // a window
                case 2:
                    a = pick(c.lfirst, top), b = a - pick(1, 3);
                    break;  // empty
                case 3:
                    a = c.lfirst - pick(0, 3), b = c.llast + pick(0, 3);
                    break;  // beyond the circle
                case 4:
                    a = pick(-2, 0), b = pick(-1, 3);
                    break;  // rows 0 and below
                default:
                    a = pick(c.lfirst, top), b = a;
                    break;  // one row
            }
            c.ranges.emplace_back(a, b);
            matchings *= std::max(b - a + 1, 0) + 1;
        }
        if (matchings >= least && matchings <= most) return c;
    }
}

TEST(CircleSum, RandomCirclesEqualTheEnumeration) {
    std::mt19937_64 rng(11);
    long by_trailing = 0, by_leading = 0, largest = 0;
    // Many small circles, and a few as large as the enumeration reaches.
    for (int k = 0; k < 300; ++k) {
        const double alert = k % 3 == 0 ? 1.9 : 1.1;
        auto e = sighting_engine(alert, k % 3 == 0 ? 1.0 : 0.4, 100 + k % 7);
        const Circle c = k < 4 ? random_circle(rng, 2e4, 1e5) : random_circle(rng, 1, 3000);
        const Compared r = compare(*e, c);
        expect_same_sum(r, "random circle " + std::to_string(k));
        largest = std::max(largest, r.literal.count);
        by_trailing += e->circle_counts.by_trailing;
        by_leading += e->circle_counts.by_leading;
        EXPECT_EQ(e->circle_counts.enumerated, 0);
    }
    // Both orders of the state sum were exercised, on circles up to what the
    // enumeration reaches.
    EXPECT_GT(by_trailing, 0);
    EXPECT_GT(by_leading, 0);
    EXPECT_GT(largest, 10000);
}

TEST(CircleSum, BeyondTheStateCapTheCircleIsEnumerated) {
    auto e = sighting_engine(1.1, 0.4, 5);
    const Circle c = {1, 8, {{1, 8}, {1, 8}, {2, 7}, {1, 8}}};
    const Compared summed = compare(*e, c);
    EXPECT_EQ(e->circle_counts.enumerated, 0);
    for (int cap : {0, 3}) {
        e->tracked_cap = cap;
        e->circle_counts = {};
        const Compared enumerated = compare(*e, c);
        EXPECT_EQ(e->circle_counts.enumerated, 1) << cap;
        EXPECT_EQ(e->circle_counts.by_trailing + e->circle_counts.by_leading, 0) << cap;
        expect_same_sum(enumerated, "cap " + std::to_string(cap));
        EXPECT_NEAR(enumerated.summed, summed.summed, 1e-12 * summed.literal.abs_sum) << cap;
    }
}

// The objective on surveys with dense circles, against the plain transcription
// (whose circles are enumerated literally).
TEST(CircleSum, ObjectiveWithDenseCirclesMatchesTheOracle) {
    struct Dense {
        int leading, trailing, range;
        bool own_values;
    };
    const Dense shapes[] = {{6, 4, 0, true}, {10, 6, 3, true}, {5, 5, 0, false}, {0, 3, 0, true}, {4, 0, 0, true}};
    std::mt19937_64 rng(5);
    for (const Dense& d : shapes) {
        testing::Survey s = testing::generate_survey({4, 10, 4, 1, d.own_values}, 2);
        testing::add_dense_circle(s, d.leading, d.trailing, d.range, d.own_values, 9);
        const testing::Survey::Packed p = s.pack();
        Engine e;
        std::vector<double> x = p.x;
        for (int point = 0; point < 3; ++point) {
            const double fast = [&] {
                double fc = 0;
                e.FUNCT1(p.n, x.data(), fc, p.iuser.data(), p.user.data());
                return fc;
            }();
            const double slow = oracle::funct1(p.n, x.data(), p.iuser.data(), p.user.data());
            EXPECT_NEAR(fast, slow, 1e-12 * std::max(1.0, std::fabs(slow)))
                << d.leading << "x" << d.trailing << " point " << point;
            // Next: ALERT at its upper bound, then a random point.
            for (int i = 0; i < p.n; ++i) {
                std::uniform_real_distribution<double> u(p.bl[i], p.bu[i]);
                x[i] = point == 0 ? (p.iuser[i] == 10 ? p.bu[i] : x[i]) : u(rng);
            }
        }
        EXPECT_EQ(e.circle_counts.enumerated, 0);
        EXPECT_GT(e.circle_counts.by_trailing + e.circle_counts.by_leading, 0);
    }
}

}  // namespace
}  // namespace lumbrith
