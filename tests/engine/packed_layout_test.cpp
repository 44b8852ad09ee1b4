// The packed layout of IUSER/USER: the named places, the survey tables packed
// and read back, and the table of the parameters the layout holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/packing.h"
#include "engine/parameters.h"

namespace {

using namespace lumbrith;

// Tables of the engine's shape, small enough for the stack of a test.
struct SmallTables {
    int NL = 0, NT = 0, NGROUP = 0, NSINGLE = 0;
    Table<double, 8, 8> DL;
    Table<double, 8, 6> DT;
    Table<int, 8, 4> IT;
    Table<int, 8, 14> IGROUP;
    Table<int, 8, 6> ISINGLE;
};

// Every cell a different value, so that a row or column packed in the wrong
// place reads back as a different value.
SmallTables filled(int nl, int nt, int ngroup, int nsingle) {
    SmallTables t;
    t.NL = nl;
    t.NT = nt;
    t.NGROUP = ngroup;
    t.NSINGLE = nsingle;
    for (int r = 1; r <= 8; ++r) {
        for (int c = 1; c <= 8; ++c) t.DL(r, c) = 1000 + 10 * r + c + 0.5;
        for (int c = 1; c <= 6; ++c) t.DT(r, c) = 2000 + 10 * r + c + 0.25;
        for (int c = 1; c <= 4; ++c) t.IT(r, c) = 3000 + 10 * r + c;
        for (int c = 1; c <= 14; ++c) t.IGROUP(r, c) = 4000 + 100 * r + c;
        for (int c = 1; c <= 6; ++c) t.ISINGLE(r, c) = 5000 + 10 * r + c;
    }
    return t;
}

TEST(PackedLayout, TablesComeBackThroughAPackingForEveryShape) {
    const struct {
        int nl, nt, ngroup, nsingle;
    } shapes[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {3, 2, 1, 2}, {8, 8, 8, 8}, {5, 1, 3, 0}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(testing::Message() << "NL " << shape.nl << " NT " << shape.nt << " NGROUP " << shape.ngroup
                                        << " NSINGLE " << shape.nsingle);
        const SmallTables in = filled(shape.nl, shape.nt, shape.ngroup, shape.nsingle);
        std::vector<int> iuser(packed::PLACES, -7);
        std::vector<double> user(packed::PLACES, -7.0);
        pack_tables(in, iuser.data(), user.data());

        // Nothing is written beyond the places the counts occupy (the covariate
        // values and the parameters are not the tables' to write).
        const int ni = packed_ints(shape.ngroup, shape.nt, shape.nsingle);
        const int nu = packed_doubles(shape.nl, shape.nt) - packed::COVARIATES;
        for (int k = ni + 1; k <= ni + 20; ++k) EXPECT_EQ(iuser[k - 1], -7) << "IUSER(" << k << ")";
        for (int k = nu + 1; k <= nu + 20; ++k) EXPECT_EQ(user[k - 1], -7.0) << "USER(" << k << ")";
        for (int k = 1; k <= packed::N; ++k) EXPECT_EQ(iuser[k - 1], -7) << "free list IUSER(" << k << ")";
        for (int k = 1; k <= packed::DOUBLE_HEAD; ++k) EXPECT_EQ(user[k - 1], -7.0) << "USER(" << k << ")";

        SmallTables out;
        for (int r = 1; r <= 8; ++r) out.IT(r, 1) = -1;
        unpack_tables(iuser.data(), user.data(), out);
        EXPECT_EQ(out.NL, in.NL);
        EXPECT_EQ(out.NT, in.NT);
        EXPECT_EQ(out.NGROUP, in.NGROUP);
        EXPECT_EQ(out.NSINGLE, in.NSINGLE);
        for (int r = 1; r <= in.NL; ++r)
            for (int c = 1; c <= 8; ++c) EXPECT_EQ(out.DL(r, c), in.DL(r, c)) << "DL " << r << "," << c;
        for (int r = 1; r <= in.NT; ++r) {
            for (int c = 1; c <= 6; ++c) EXPECT_EQ(out.DT(r, c), in.DT(r, c)) << "DT " << r << "," << c;
            for (int c = 2; c <= 4; ++c) EXPECT_EQ(out.IT(r, c), in.IT(r, c)) << "IT " << r << "," << c;
            EXPECT_EQ(out.IT(r, 1), -1) << "IT column 1 is not packed";
        }
        for (int r = 1; r <= in.NGROUP; ++r)
            for (int c = 1; c <= 14; ++c) EXPECT_EQ(out.IGROUP(r, c), in.IGROUP(r, c)) << "IGROUP " << r << "," << c;
        for (int r = 1; r <= in.NSINGLE; ++r)
            for (int c = 1; c <= 6; ++c) EXPECT_EQ(out.ISINGLE(r, c), in.ISINGLE(r, c)) << "ISINGLE " << r << "," << c;
    }
}

// The places as the layout numbers them, worked out by hand for a packing of
// 2 leading, 3 trailing sightings, 2 circles and 1 single leg.
TEST(PackedLayout, PlacesAreWhereTheLayoutPutsThem) {
    const SmallTables t = filled(2, 3, 2, 1);
    std::vector<int> iuser(packed::PLACES, 0);
    std::vector<double> user(packed::PLACES, 0.0);
    pack_tables(t, iuser.data(), user.data());

    const struct {
        int place, expected;
    } ints[] = {{13, 2},
                {14, 3},
                {15, 2},
                {16, 1},
                {17, t.IGROUP(1, 1)},
                {30, t.IGROUP(1, 14)},
                {31, t.IGROUP(2, 1)},
                {44, t.IGROUP(2, 14)},
                {45, t.IT(1, 2)},
                {47, t.IT(1, 4)},
                {48, t.IT(2, 2)},
                {53, t.IT(3, 4)},
                {54, t.ISINGLE(1, 1)},
                {59, t.ISINGLE(1, 6)}};
    for (const auto& c : ints) EXPECT_EQ(iuser[c.place - 1], c.expected) << "IUSER(" << c.place << ")";
    EXPECT_EQ(packed_ints(2, 3, 1), 59);

    const struct {
        int place;
        double expected;
    } doubles[] = {{47, t.DL(1, 1)}, {54, t.DL(1, 8)}, {55, t.DL(2, 1)}, {62, t.DL(2, 8)},
                   {63, t.DT(1, 1)}, {68, t.DT(1, 6)}, {80, t.DT(3, 6)}};
    for (const auto& c : doubles) EXPECT_EQ(user[c.place - 1], c.expected) << "USER(" << c.place << ")";
    EXPECT_EQ(packed::covariate_place(2, 3, 1), 81);
    EXPECT_EQ(packed_doubles(2, 3), 85);

    // Parameter k: start value, scale, lower and upper bound from USER(3).
    EXPECT_EQ(packed::parm_place(1, packed::Parm::start), 3);
    EXPECT_EQ(packed::parm_place(1, packed::Parm::upper), 6);
    EXPECT_EQ(packed::parm_place(11, packed::Parm::start), 43);
    EXPECT_EQ(packed::parm_place(11, packed::Parm::upper), packed::DOUBLE_HEAD);
}

// Each row of the parameter table is the parameter of its number, under the
// engine's name for it, and starts inside its own bounds (a start outside them
// is a fit the minimiser refuses before its first step).
TEST(ParameterTable, RowsAreNumberedNamedAndStartInsideTheirBounds) {
    ASSERT_EQ(MODEL_PARAMETERS.size(), static_cast<std::size_t>(PARAMETER_COUNT));
    for (int k = 1; k <= PARAMETER_COUNT; ++k) {
        const ModelParameter& p = model_parameter(k);
        SCOPED_TRACE(PARAMETER_NAMES[k]);
        EXPECT_EQ(p.k, k);
        EXPECT_EQ(std::string(p.name), PARAMETER_NAMES[k]);
        EXPECT_LT(p.lower, p.upper);
        EXPECT_GE(p.start, p.lower);
        EXPECT_LE(p.start, p.upper);
    }
}

// The full estimation and the hazard-rate pre-estimation between them set every
// parameter free exactly once, each list ascending as IFREE must be.
TEST(ParameterTable, TheTwoFitsFreeEveryParameterOnce) {
    std::vector<int> times(PARAMETER_COUNT + 1, 0);
    auto count = [&](const auto& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_GE(list[i], 1);
            ASSERT_LE(list[i], PARAMETER_COUNT);
            if (i > 0) {
                EXPECT_LT(list[i - 1], list[i]);
            }
            ++times[static_cast<std::size_t>(list[i])];
        }
    };
    count(FULL_FREE_LIST);
    count(HAZARD_FREE_LIST);
    for (int k = 1; k <= PARAMETER_COUNT; ++k) {
        EXPECT_EQ(times[static_cast<std::size_t>(k)], 1) << PARAMETER_NAMES[k];
    }
    for (int k : HAZARD_FREE_LIST) {
        EXPECT_EQ(std::string(PARAMETER_NAMES[k]).rfind("HAZ", 0), 0u) << k;
    }
}

}  // namespace
