// Quorvel's report figures: what each shows, from hand-made tables and from
// the example survey, and that its texts are whole and apart when rendered.
#include "analysis/render/figures.h"

#include <gtest/gtest.h>

#include <numeric>

#include "analysis/core/detection.h"
#include "analysis/core/survey_import.h"
#include "analysis/render/offset_plot.h"
#include "tests/support/figure_check.h"

namespace lumbrith::analysis {
namespace {

using figures::Figure;
using figures::PlacedText;
using figures::SeriesKind;

// Path prefix of the example survey files; survey_name turns it into "porpoise", as the last test
// asserts.
const std::string EXAMPLE = EXAMPLES_DIR "/porpoise";
// The same five detection numbers, in the same order, that the histogram test passes to
// scale_detection_functions, so the figure's curve can be compared with those curves point by
// point.
const double DETECTION[5] = {0.2, 0.1, 0.23, 6.3, 0.8};

// Renders `f` and checks what every figure needs: 1600 pixels wide, the
// survey in the title, texts whole and apart, a legend exactly with two or
// more series.
void expect_report_ready(const Figure& f, const QString& survey) {
    // Failures in the shared checks below are reported under the figure's title, so a failing
    // caller can be told apart.
    SCOPED_TRACE(f.title.toStdString());
    figures::FigureLayout layout;
    // Rendering fills the layout with each placed text and its kind; the later checks count and
    // inspect those texts rather than the figure's own fields.
    const QImage image = figures::figure_image(f, &layout);
    EXPECT_GE(image.width(), 1600);
    EXPECT_TRUE(f.title.startsWith(survey + QStringLiteral(": ")));
    EXPECT_FALSE(f.x.title.isEmpty());
    EXPECT_FALSE(f.y.title.isEmpty());
    const std::size_t legend = figure_check::texts_of(layout, PlacedText::Legend).size();
    // A legend appears only with two or more series: one series gives 0 legend texts, three give
    // 3.
    EXPECT_EQ(legend, f.series.size() >= 2 ? f.series.size() : 0u);
    EXPECT_GE(figure_check::texts_of(layout, PlacedText::TickNumber).size(), 4u);
    // Each fault is a text found cut off or overlapping another in the rendered image; only the
    // count and the first one are reported.
    const std::vector<std::string> faults = figure_check::text_faults(image, layout);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << (faults.empty() ? "" : faults.front());
}

SurveyTables example_tables() {
    SurveyTables tables;
    std::string error;
    // The callback returns true for every string it is given; the second argument is empty.
    const ImportStatus status = import_survey_files(
        EXAMPLE, "", tables, [](const std::string&) { return true; }, &error);
    // EXPECT rather than ASSERT, so the tables are returned and the caller's own checks still run
    // after a failed import.
    EXPECT_EQ(status, ImportStatus::Ok) << error;
    return tables;
}

TEST(Figures, TheSurveyIsNamedByThePrefixsBaseName) {
    const struct {
        const char* prefix;
        const char* name;
    } cases[] = {{"", "simulation"},          {"north", "north"},          {"data/2026/north", "north"},
                 {"data/north.leg", "north"}, {"data/north.sig", "north"}, {"data/north.2026", "north.2026"}};
    for (const auto& c : cases) EXPECT_EQ(survey_name(c.prefix), QString::fromLatin1(c.name)) << c.prefix;
}

// Each parameter's histogram file and axis: its command-line name (or engine
// name when it has none) and its unit.
TEST(Figures, BootstrapFilesAndAxesAreNamedByTheParameter) {
    const struct {
        Parameter parameter;
        const char* stem;
        const char* axis;
    } cases[] = {
        {Parameter::ENCP, "bootstrap_encp", "ENCP (animals per km\u00b2)"},
        {Parameter::ESW, "bootstrap_esw", "ESW (km)"},
        {Parameter::ESWMOD, "bootstrap_eswmod", "ESWMOD (km)"},
        {Parameter::ENCPSINGLE, "bootstrap_encpsingle", "ENCPSINGLE (animals per km\u00b2)"},
        {Parameter::HAZA, "bootstrap_haza", "HAZA (km)"},
        {Parameter::HAZB, "bootstrap_hazb", "HAZB"},
        {Parameter::DSD, "bootstrap_dsd", "DSD (km)"},
        {Parameter::SWIM, "bootstrap_swim", "SWIM (m/s)"},
        {Parameter::DELAY, "bootstrap_delay", "DELAY (km)"},
        {Parameter::ALERT, "bootstrap_alert", "ALERT"},
        {Parameter::HAZA_REDU, "bootstrap_haza_redu", "HAZA_REDU"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bootstrap_stem(c.parameter), QString::fromLatin1(c.stem));
        // Any replicates, estimate and interval serve here, since only the x axis title is
        // compared.
        EXPECT_EQ(bootstrap_figure(QStringLiteral("north"), c.parameter, {1, 2}, 1.5, 1, 2).x.title,
                  QString::fromUtf8(c.axis));
    }
}

// The histograms are on the curves' scale: each integrates over the strip to
// the strip width of its condition, as the fitted curve does.
TEST(Figures, DetectionHistogramsIntegrateToTheStripWidth) {
    SurveyTables t;
    // The side picks the condition's digit: 0.12 km right with code 12 is
    // moderate, so 4 good and 2 moderate sightings.
    const struct {
        double y, code;
    } sightings[] = {{-0.31, 11}, {-0.02, 11}, {0.04, 11}, {0.04, 11}, {0.12, 12}, {-0.2, 22}};
    for (const auto& s : sightings) {
        // Rows are added one by one: NL is raised first, so each sighting lands in the new last
        // row, with its distance in column 2 and its condition code in column 5.
        ++t.NL;
        t.DL(t.NL, 2) = s.y;
        t.DL(t.NL, 5) = s.code;
    }
    const Figure f = detection_figure(QStringLiteral("north"), t, DETECTION);
    const DetectionCurves c = scale_detection_functions(0.2, 0.1, 0.23, 6.3, 0.8);
    ASSERT_EQ(f.series.size(), 4u);
    EXPECT_EQ(f.x.title, QStringLiteral("perpendicular distance (km)"));
    // The curve runs over 101 points, and its point 60 must match the scaled good-conditions curve
    // exactly.
    EXPECT_EQ(f.series[0].points.size(), 101u);
    EXPECT_DOUBLE_EQ(f.series[0].points[60].y(), c.good[60]);
    EXPECT_EQ(f.series[2].name, QStringLiteral("good conditions: 4 sightings"));
    EXPECT_EQ(f.series[3].name, QStringLiteral("moderate conditions: 2 sightings"));
    const struct {
        std::size_t series;
        double area;
    } histograms[] = {{2, c.area_good}, {3, c.area_moderate}};
    for (const auto& h : histograms) {
        const auto& s = f.series[h.series];
        EXPECT_EQ(s.kind, SeriesKind::Steps);
        EXPECT_DOUBLE_EQ(s.bar_width, 0.05);
        // The area of a step histogram is the sum of its heights times the 0.05 km bin width.
        const double integral =
            std::accumulate(s.points.begin(), s.points.end(), 0.0, [](double a, QPointF p) { return a + p.y(); }) *
            0.05;
        EXPECT_NEAR(integral, h.area, 1e-12);
    }
    // The two sightings at 0.04 km are in the bin 0.0..0.05 km, centred on 0.025.
    EXPECT_NEAR(f.series[2].points[10].x(), 0.025, 1e-12);
    // Two of the four good sightings fall in this bin: the fraction 0.5, divided by the 0.05 km
    // width, gives 10 per km, and scaled by the good strip width this makes the histogram
    // integrate to that width.
    EXPECT_NEAR(f.series[2].points[10].y(), 2.0 / 4 * 20 * c.area_good, 1e-12);
}

TEST(Figures, OffsetHistogramBinsAreFiftyMetres) {
    std::array<int, 61> counts{};
    // Index k + 30 holds bin k, which covers 50k to 50(k + 1) m, so its bar is drawn at the centre
    // 50k + 25.
    counts[30] = 3;  // bin 0: 0 to 50 m
    counts[0] = 1;   // bin -30: -1500 to -1450 m
    const Figure f = offset_histogram_figure(QStringLiteral("north"), counts);
    ASSERT_EQ(f.series.size(), 1u);
    const auto& bars = f.series[0];
    EXPECT_EQ(bars.kind, SeriesKind::Bars);
    EXPECT_DOUBLE_EQ(bars.bar_width, 50);
    EXPECT_EQ(bars.points[30], QPointF(25, 3));
    EXPECT_EQ(bars.points[0], QPointF(-1475, 1));
    EXPECT_EQ(f.x.title, QStringLiteral("along-track offset (m)"));
    expect_report_ready(f, QStringLiteral("north"));
}

TEST(Figures, BootstrapHistogramMarksTheEstimateAndTheInterval) {
    const std::vector<double> replicates = {0.18, 0.19, 0.2, 0.2, 0.21, 0.23, 0.24};
    const Figure f = bootstrap_figure(QStringLiteral("north"), Parameter::ESW, replicates, 0.205, 0.182, 0.238);
    EXPECT_EQ(f.x.title, QStringLiteral("ESW (km)"));
    EXPECT_EQ(f.title, QStringLiteral("north: bootstrap of ESW, 7 replicates"));
    ASSERT_EQ(f.series.size(), 3u);
    double counted = 0;
    // Heights are counts, so the 30 bins together hold all 7 replicates.
    for (QPointF p : f.series[0].points) counted += p.y();
    EXPECT_EQ(counted, 7);
    EXPECT_EQ(f.series[0].points.size(), 30u);
    // The second series marks the estimate and the third spans the interval from its lower to its
    // upper limit.
    EXPECT_EQ(f.series[1].points.front().x(), 0.205);
    EXPECT_EQ(f.series[2].points.front().x(), 0.182);
    EXPECT_EQ(f.series[2].points.back().x(), 0.238);
    expect_report_ready(f, QStringLiteral("north"));
}

TEST(Figures, AbundanceShowsEachStratumAndTheTotalWithIntervalsWhereFormed) {
    AbundanceTable table;
    table.strata.resize(2);
    table.strata[0].stratum = "West";
    table.strata[0].abundance = 4800;
    table.strata[0].abundance_lcl = 2400;
    table.strata[0].abundance_ucl = 9600;
    table.strata[1].stratum = "East";
    // East sets no limits, so it is drawn on its own as a plain point at x 2 while West and the
    // total share the interval series.
    table.strata[1].abundance = 6800;  // no interval: a single unit
    table.total.stratum = "total";
    table.total.abundance = 11600;
    table.total.abundance_lcl = 5900;
    table.total.abundance_ucl = 22800;
    const Figure f = abundance_figure(QStringLiteral("porpoise"), table);
    ASSERT_EQ(f.x.labels.size(), 3u);
    EXPECT_EQ(f.x.labels[0], std::make_pair(1.0, QStringLiteral("West")));
    EXPECT_EQ(f.x.labels[1], std::make_pair(2.0, QStringLiteral("East")));
    EXPECT_EQ(f.x.labels[2], std::make_pair(3.0, QStringLiteral("total")));
    ASSERT_EQ(f.series.size(), 2u);
    EXPECT_EQ(f.series[0].kind, SeriesKind::Intervals);
    EXPECT_EQ(f.series[0].points, (std::vector<QPointF>{{1, 4800}, {3, 11600}}));
    EXPECT_EQ(f.series[0].low, (std::vector<double>{2400, 5900}));
    EXPECT_EQ(f.series[0].high, (std::vector<double>{9600, 22800}));
    EXPECT_EQ(f.series[1].points, (std::vector<QPointF>{{2, 6800}}));
    EXPECT_EQ(f.y.title, QStringLiteral("abundance (animals)"));
    expect_report_ready(f, QStringLiteral("porpoise"));
}

TEST(Figures, TimelineNumbersWholeSegments) {
    // Each mark is a kind, a segment number and a time; sightings and circle-backs are plotted at
    // (time, segment).
    const std::vector<TimelineMark> marks = {{TimelineMark::Segment, 0, 0},    {TimelineMark::Segment, 1, 0},
                                             {TimelineMark::Sighting, 1, 120}, {TimelineMark::CircleBack, 1, 130},
                                             {TimelineMark::Segment, 2, 0},    {TimelineMark::Sighting, 2, 599}};
    const Figure f = timeline_figure(QStringLiteral("simulation"), marks);
    ASSERT_EQ(f.series.size(), 3u);
    EXPECT_EQ(f.series[1].points, (std::vector<QPointF>{{120, 1}, {599, 2}}));
    EXPECT_EQ(f.series[2].points, (std::vector<QPointF>{{130, 1}}));
    figures::FigureLayout layout;
    figures::figure_image(f, &layout);
    // The y axis steps by 1, so segments are labelled only with whole numbers.
    EXPECT_DOUBLE_EQ(layout.y.step, 1);
    expect_report_ready(f, QStringLiteral("simulation"));
}

// The Q–Q plot: each sighting at (empirical, fitted) distribution function,
// the line of a perfect fit over the unit square.
TEST(Figures, QqPlotsFittedAgainstEmpiricalDistributionWithTheDiagonal) {
    GoodnessOfFit g;
    g.valid = true;
    // Each pair holds the fitted value first and the empirical one second; the figure swaps them,
    // putting the empirical value on x.
    g.qq = {{0.1, 1.0 / 6}, {0.45, 0.5}, {0.9, 5.0 / 6}};
    const Figure f = qq_figure(QStringLiteral("porpoise"), g);
    ASSERT_EQ(f.series.size(), 2u);
    EXPECT_EQ(f.series[0].kind, SeriesKind::Points);
    EXPECT_EQ(f.series[0].points, (std::vector<QPointF>{{1.0 / 6, 0.1}, {0.5, 0.45}, {5.0 / 6, 0.9}}));
    EXPECT_EQ(f.series[1].kind, SeriesKind::Line);
    EXPECT_EQ(f.series[1].points.front(), QPointF(0, 0));
    EXPECT_EQ(f.series[1].points.back(), QPointF(1, 1));
    EXPECT_EQ(f.x.title, QStringLiteral("empirical distribution function"));
    EXPECT_EQ(f.y.title, QStringLiteral("fitted distribution function"));
    // Both axes are fixed to the unit square rather than fitted to the points.
    EXPECT_EQ(*f.x.from, 0);
    EXPECT_EQ(*f.y.to, 1);
    expect_report_ready(f, QStringLiteral("porpoise"));
}

// The example survey's figures as --plots draws them.
TEST(Figures, TheExampleSurveysFiguresAreReadyForAReport) {
    const SurveyTables t = example_tables();
    const QString survey = survey_name(EXAMPLE);
    ASSERT_EQ(survey, QStringLiteral("porpoise"));
    // Offsets are pairs formed from the example tables with the argument 0.4; more than ten are
    // needed for the figures to show a spread.
    const std::vector<std::pair<double, double>> offsets = circle_offsets(t, 0.4);
    ASSERT_GT(offsets.size(), 10u);
    std::array<int, 61> counts{};
    for (const auto& [d, e] : offsets)
        if (const auto k = offset_bin(d)) ++counts[static_cast<std::size_t>(*k + 30)];
    expect_report_ready(detection_figure(survey, t, DETECTION), survey);
    expect_report_ready(offsets_figure(survey, offsets), survey);
    expect_report_ready(offset_histogram_figure(survey, counts), survey);
}

}  // namespace
}  // namespace lumbrith::analysis
