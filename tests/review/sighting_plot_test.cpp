// Tests of the sighting placement: the fixes around the sighting, the
// aircraft between them, the animal beside the track, pixels, label and
// messages.
#include "review/core/sighting_plot.h"
#include "tests/support/qt_text.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using lumbrith::review::Fix;
using lumbrith::review::nearest_sighting;
using lumbrith::review::place_sighting;
using lumbrith::review::PlotFit;
using lumbrith::review::PlotPoint;
using lumbrith::review::Rgb;
using lumbrith::review::Sighting;
using lumbrith::review::sighting_fix_window;
using lumbrith::review::sighting_label_colour;
using lumbrith::review::SightingPlacement;
using lumbrith::review::transect_caption;

using ::lumbrith::testing::at;
using ::lumbrith::testing::s;

// On the equator a plot unit is lat × 60 north and lon × 60 east exactly, so
// positions are given here in plot units.
Fix fix_at(int h, int m, int sec, double x, double y) { return Fix{at(h, m, sec), y / 60.0, x / 60.0}; }

Sighting sighting_at(const QDateTime& t, std::optional<double> dec_angle = 45.0,
                     const QString& side = QStringLiteral("L"), const QString& species = QStringLiteral("hp"),
                     const QString& LT = QStringLiteral("L")) {
    Sighting sg;
    sg.tm = t;
    sg.dec_angle = dec_angle;
    sg.side = side;
    sg.species = species;
    sg.LT = LT;
    sg.transect_no = QStringLiteral("7");
    return sg;
}

// 100 pixels per plot unit, plot origin at the centre of a 200 × 100 surface:
// X = 100 x + 100, Y = 50 − 100 y.
PlotFit test_fit() {
    PlotFit fit;
    fit.xCentre = 0.0f;
    fit.yCentre = 0.0f;
    fit.plotScale = 100.0f;
    return fit;
}
constexpr int W = 200;
constexpr int H = 100;

SightingPlacement place(const Sighting& sg, const std::vector<Fix>& fixes) {
    return place_sighting(sg, fixes, test_fit(), W, H);
}

// Flying east along the equator, one plot unit per 30 s, with a turn north
// after 10:00:30, so that a wrong pair of fixes gives another aircraft.
const std::vector<Fix> EAST_THEN_NORTH = {
    fix_at(9, 59, 30, -1.0, 0.0),
    fix_at(10, 0, 0, 0.0, 0.0),
    fix_at(10, 0, 30, 3.0, 0.0),
    fix_at(10, 1, 0, 3.0, 3.0),
};

// ---------------------------------------------------------------------------
// The fixes around the sighting and the aircraft

TEST(SightingAircraft, InterpolatesBetweenTheFixesAroundTheSighting) {
    // 10 s after the fix at 10:00:00 and 20 s before the one at 10:00:30.
    const SightingPlacement p = place(sighting_at(at(10, 0, 10)), EAST_THEN_NORTH);
    ASSERT_TRUE(p.drawn);
    EXPECT_EQ(p.t1, at(10, 0, 0));
    EXPECT_EQ(p.t2, at(10, 0, 30));
    EXPECT_EQ(p.f, static_cast<float>(1.0 / 3.0));
    EXPECT_NEAR(p.aircraft.x, 1.0, 1e-6);
    EXPECT_EQ(p.aircraft.y, 0.0f);
}

TEST(SightingAircraft, SightingAtAFixTakesThatFixAsTheLaterOne) {
    const SightingPlacement p = place(sighting_at(at(10, 0, 30)), EAST_THEN_NORTH);
    ASSERT_TRUE(p.drawn);
    EXPECT_EQ(p.t1, at(10, 0, 0));
    EXPECT_EQ(p.t2, at(10, 0, 30));
    EXPECT_EQ(p.f, 1.0f);
    EXPECT_EQ(p.aircraft, (PlotPoint{3.0f, 0.0f}));
    // The offset is across the leg that ends at the fix (eastwards, so L is north).
    EXPECT_NEAR(p.animal.x, 3.0, 1e-6);
    EXPECT_NEAR(p.animal.y, 0.183, 1e-6);
}

TEST(SightingAircraft, UsesPlotUnitsOfTheFixes) {
    // At 54°N, 8°E and 8.01°E, flying east; sighting a third of the way.
    // x = lon × 60 × cos(54° with pi as 3.14159): 282.137216 at 8°E, and
    // x grows in proportion to lon, so 282.489888 at 8.01°E; the aircraft is at
    // 282.137216 + 0.352672 / 3 = 282.254773. Seen at 45° on the left, the
    // animal is 0.183 north of it.
    const std::vector<Fix> fixes = {{at(10, 0, 0), 54.0, 8.0}, {at(10, 0, 30), 54.0, 8.01}};
    const SightingPlacement p = place(sighting_at(at(10, 0, 10)), fixes);
    ASSERT_TRUE(p.drawn);
    EXPECT_NEAR(p.aircraft.x, 282.254773, 1e-4);
    EXPECT_EQ(p.aircraft.y, 3240.0f);
    EXPECT_NEAR(p.animal.x, 282.254773, 1e-4);
    EXPECT_NEAR(p.animal.y, 3240.183, 5e-4);
}

// ---------------------------------------------------------------------------
// Distance and side

TEST(SightingDistance, FromTheDeclinationAngle) {
    struct Case {
        double angle;
        double d;  // 0.183 / tan(angle), worked out by hand
        double tol;
    };
    // tan 45° = 1 (with pi as 3.14159 it is short by 5e-6 relative);
    // tan 60° = 1.7320508, 0.183 / 1.7320508 = 0.1056553; tan 80° = 5.6712818,
    // 0.183 / 5.6712818 = 0.0322679.
    const Case cases[] = {{45.0, 0.183, 2e-6}, {60.0, 0.1056553, 1e-6}, {80.0, 0.0322679, 1e-6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const SightingPlacement p = place(sighting_at(at(10, 0, 10), c.angle), EAST_THEN_NORTH);
        ASSERT_TRUE(p.drawn);
        EXPECT_NEAR(p.d, c.d, c.tol);
        // The animal lies d from the aircraft, at right angles to the track (north of it).
        EXPECT_NEAR(p.animal.x, p.aircraft.x, 1e-6);
        EXPECT_NEAR(p.animal.y - p.aircraft.y, c.d, c.tol);
    }
}

TEST(SightingDistance, SideTurnsTheDirectionOfFlightAQuarterTurn) {
    struct Case {
        const char* name;
        double x2, y2;  // second fix; the first is at the origin
        const char* side;
        double ex, ey;  // expected offset of the animal from the aircraft, unit length
    };
    const Case cases[] = {
        {"north, L: west", 0.0, 2.0, "L", -1.0, 0.0},
        {"north, R: east", 0.0, 2.0, "R", 1.0, 0.0},
        {"east, L: north", 2.0, 0.0, "L", 0.0, 1.0},
        {"east, R: south", 2.0, 0.0, "R", 0.0, -1.0},
        {"south, L: east", 0.0, -2.0, "L", 1.0, 0.0},
        {"west, L: south", -2.0, 0.0, "L", 0.0, -1.0},
        {"north, empty side: east", 0.0, 2.0, "", 1.0, 0.0},
        {"north-east, L: north-west", 2.0, 2.0, "L", -M_SQRT1_2, M_SQRT1_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Fix> fixes = {fix_at(10, 0, 0, 0.0, 0.0), fix_at(10, 0, 20, c.x2, c.y2)};
        const SightingPlacement p = place(sighting_at(at(10, 0, 10), 45.0, QString::fromLatin1(c.side)), fixes);
        ASSERT_TRUE(p.drawn);
        EXPECT_NEAR(p.aircraft.x, c.x2 / 2, 1e-6);
        EXPECT_NEAR(p.aircraft.y, c.y2 / 2, 1e-6);
        EXPECT_NEAR(p.animal.x - p.aircraft.x, 0.183 * c.ex, 1e-6);
        EXPECT_NEAR(p.animal.y - p.aircraft.y, 0.183 * c.ey, 1e-6);
    }
}

TEST(SightingDistance, NullAngleDrawsOnTheTrackAndWarnsOnlyForHp) {
    const SightingPlacement other = place(sighting_at(at(10, 0, 10), std::nullopt, "L", "P"), EAST_THEN_NORTH);
    ASSERT_TRUE(other.drawn);
    EXPECT_TRUE(other.dec_angle_message.isEmpty());
    EXPECT_EQ(other.d, 0.0f);
    EXPECT_EQ(other.animal, other.aircraft);

    const SightingPlacement hp = place(sighting_at(at(10, 0, 10), std::nullopt, "L", "hp"), EAST_THEN_NORTH);
    ASSERT_TRUE(hp.drawn);
    EXPECT_EQ(s(hp.dec_angle_message), "porpoise dec angle missing at 10:00:10, zero distance assumed");
    EXPECT_EQ(hp.d, 0.0f);
    EXPECT_EQ(hp.animal, hp.aircraft);
    EXPECT_EQ(s(hp.label), "hp10:00:10");

    // A recorded angle gives no message, whatever the species.
    EXPECT_TRUE(place(sighting_at(at(10, 0, 10), 30.0), EAST_THEN_NORTH).dec_angle_message.isEmpty());
}

// ---------------------------------------------------------------------------
// Open geometry: fixes on one side, no direction, no distance

TEST(SightingOpenGeometry, FixesOnOneSideDrawAtTheNearestFix) {
    // Flying north, 1 plot unit per 10 s; the sighting is outside the fixes.
    const std::vector<Fix> before = {fix_at(10, 0, 0, 0.0, 0.0), fix_at(10, 0, 10, 0.0, 1.0)};
    const std::vector<Fix> after = {fix_at(10, 1, 0, 0.0, 5.0), fix_at(10, 1, 10, 0.0, 6.0)};

    const SightingPlacement late = place(sighting_at(at(10, 0, 50)), before);
    ASSERT_TRUE(late.drawn);
    EXPECT_EQ(late.f, 1.0f);
    EXPECT_EQ(late.aircraft, (PlotPoint{0.0f, 1.0f}));
    EXPECT_NEAR(late.animal.x, -0.183, 1e-6);  // still west of a northbound track
    EXPECT_EQ(late.animal.y, 1.0f);

    const SightingPlacement early = place(sighting_at(at(10, 0, 50)), after);
    ASSERT_TRUE(early.drawn);
    EXPECT_EQ(early.f, 0.0f);
    EXPECT_EQ(early.aircraft, (PlotPoint{0.0f, 5.0f}));
    EXPECT_NEAR(early.animal.x, -0.183, 1e-6);

    // The first fix exactly at the sighting, none before it.
    const SightingPlacement on_first = place(sighting_at(at(10, 1, 0)), after);
    ASSERT_TRUE(on_first.drawn);
    EXPECT_EQ(on_first.aircraft, (PlotPoint{0.0f, 5.0f}));
}

TEST(SightingOpenGeometry, NoDirectionOrNoDistanceDrawsTheAnimalAtTheAircraft) {
    struct Case {
        const char* name;
        std::vector<Fix> fixes;
        double angle;
    };
    const Case cases[] = {
        {"P1 and P2 at one place", {fix_at(10, 0, 0, 2.0, 1.0), fix_at(10, 0, 30, 2.0, 1.0)}, 45.0},
        {"a single fix before", {fix_at(10, 0, 0, 2.0, 1.0)}, 45.0},
        {"a single fix after", {fix_at(10, 0, 40, 2.0, 1.0)}, 45.0},
        {"angle 0", {fix_at(10, 0, 0, 0.0, 0.0), fix_at(10, 0, 20, 2.0, 0.0)}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SightingPlacement p = place(sighting_at(at(10, 0, 10), c.angle), c.fixes);
        ASSERT_TRUE(p.drawn);
        EXPECT_TRUE(std::isfinite(p.d));
        EXPECT_EQ(p.animal, p.aircraft);
        EXPECT_TRUE(std::isfinite(p.animal_pixel.x) && std::isfinite(p.animal_pixel.y));
        EXPECT_EQ(p.animal_pixel, p.aircraft_pixel);
    }
}

TEST(SightingOpenGeometry, NoFixDrawsNothingAndNamesTheWindow) {
    const SightingPlacement p = place(sighting_at(at(10, 21, 30)), {});
    EXPECT_FALSE(p.drawn);
    EXPECT_EQ(s(p.gps_missing_message), "GPS records missing from 10:19:30 to 10:23:30");
    EXPECT_TRUE(p.label.isEmpty());

    // Near midnight the window reaches into the next day; the texts wrap.
    const SightingPlacement late = place(sighting_at(at(23, 59, 0)), {});
    EXPECT_EQ(s(late.gps_missing_message), "GPS records missing from 23:57:00 to 00:01:00");
}

TEST(SightingOpenGeometry, FixWindowIsTwoMinutesEachSide) {
    const auto w = sighting_fix_window(at(0, 1, 0, 5));
    EXPECT_EQ(w.from, at(23, 59, 0, 4));
    EXPECT_EQ(w.to, at(0, 3, 0, 5));
}

// ---------------------------------------------------------------------------
// Pixels, label and caption

TEST(SightingLabel, PixelsAndLabelPosition) {
    // Flying north from (0, 0) to (0, 2); at 10:00:10 the aircraft is at
    // (0, 1); seen on the left at 45° the animal is at (−0.183, 1).
    // Pixels: X = 100 x + 100, Y = 50 − 100 y.
    const std::vector<Fix> fixes = {fix_at(10, 0, 0, 0.0, 0.0), fix_at(10, 0, 20, 0.0, 2.0)};
    const SightingPlacement p = place(sighting_at(at(10, 0, 10)), fixes);
    ASSERT_TRUE(p.drawn);
    EXPECT_NEAR(p.aircraft_pixel.x, 100.0, 1e-4);
    EXPECT_NEAR(p.aircraft_pixel.y, -50.0, 1e-4);
    EXPECT_NEAR(p.animal_pixel.x, 81.7, 1e-4);
    EXPECT_NEAR(p.animal_pixel.y, -50.0, 1e-4);
    EXPECT_NEAR(p.label_position.x, 77.7, 1e-4);
    EXPECT_NEAR(p.label_position.y, -55.0, 1e-4);
    EXPECT_EQ(s(p.label), "hp10:00:10");
    EXPECT_EQ(p.label_colour, (Rgb{255, 0, 0}));
}

TEST(SightingLabel, ColourByLeadingTrailingOrSingle) {
    struct Case {
        const char* LT;
        Rgb colour;
    };
    const Case cases[] = {
        {"L", {255, 0, 0}}, {"T", {0, 0, 192}}, {"", {0, 0, 0}}, {"S", {0, 0, 0}}, {"l", {0, 0, 0}}, {"LT", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LT);
        EXPECT_EQ(sighting_label_colour(QString::fromLatin1(c.LT)), c.colour);
    }
    const SightingPlacement p = place(sighting_at(at(10, 0, 10), 45.0, "L", "P", "T"), EAST_THEN_NORTH);
    EXPECT_EQ(p.label_colour, (Rgb{0, 0, 192}));
    EXPECT_EQ(s(p.label), "P10:00:10");
}

TEST(SightingLabel, TransectCaption) {
    Sighting sg = sighting_at(at(10, 0, 10));
    sg.transect_no = QStringLiteral("12");
    EXPECT_EQ(s(transect_caption(sg)), "transect 12");
    sg.transect_no = QString();  // Null
    EXPECT_EQ(s(transect_caption(sg)), "transect ");
}

// The nearest sighting to a click, by the recorded positions: on the equator
// with the plot unit at 10 pixels about (0, 0) on a 200 × 100 surface, a
// position (x, y) in plot units lies at pixel (100 + 10x, 50 − 10y).
TEST(NearestSighting, ByRecordedPositionEarlierOnTiesNoneBeyondAThousandPixels) {
    PlotFit fit;
    fit.plotScale = 10.0f;
    const auto placed = [](double x, double y) {
        Sighting s = sighting_at(at(10, 0, 0));
        s.lat = y / 60.0;
        s.lon = x / 60.0;
        return s;
    };
    const std::vector<Sighting> sightings{placed(0, 0), placed(3, 0), placed(-3, 0), placed(3, 0)};
    struct Case {
        float x, y;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {101, 51, 0},               // next to the first
        {128, 50, 1},               // nearer the second than the first; the fourth ties and comes later
        {70, 50, 2},                // exactly on the third
        {115, 50, 0},               // halfway between first and second: the earlier
        {130, 1049, 1},             // 999 pixels below the second: within reach
        {130, 1050, std::nullopt},  // 1000 pixels: out of reach
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearest_sighting(sightings, fit, 200, 100, c.x, c.y), c.index) << c.x << "," << c.y;
    EXPECT_EQ(nearest_sighting({}, fit, 200, 100, 100, 50), std::nullopt);
}

}  // namespace
