// The plot run without the window: stretches with their colours, status and
// fixes, the day's preparation, and problems as data.
#include "review/core/plot_run.h"
#include "tests/review/scratch_db.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumbrith::review {
namespace {

using testing::s;

// Builds a UTC time on 5 June 2005, the day that `request.day` names in dd/MM/yyyy form, so every
// fix and effort record lands inside the requested day.
QDateTime when(int h, int m, int sec) { return QDateTime(QDate(2005, 6, 5), QTime(h, m, sec), Qt::UTC); }

// The cases of a table reach the fixture's helpers.
class PlotRun : public ::testing::Test {
public:
    // Every test starts from an empty schema and a request for the whole day from 05:00:00 to
    // 22:00:00 on computer "C", drawn on a 1000 × 650 surface.
    void SetUp() override {
        scratch.make();
        QString error;
        ASSERT_TRUE(SurveyDb::create_schema(scratch.name(), &error)) << s(error);
        // `raw` is emplaced only after the schema exists, because the helpers write straight into
        // its tables.
        raw.emplace(scratch.name());
        request.database = scratch.name();
        request.day = QStringLiteral("05/06/2005");
        request.time1 = QStringLiteral("05:00:00");
        request.time2 = QStringLiteral("22:00:00");
        request.computer = QStringLiteral("C");
        request.width = 1000;
        request.height = 650;
    }
    // One fix a second, eastward along 54° N, from `from` to `to`.
    void track(const QDateTime& from, const QDateTime& to) {
        // Wrapping the per-second inserts in one transaction commits a track of hundreds of fixes
        // together rather than one insert at a time.
        raw->exec(QStringLiteral("BEGIN"));
        // Longitude grows 0.0005° per second measured from 10:00:00, so 09:59:00 gives 6.97° and
        // 10:09:00 gives 7.27°; fixes before ten o'clock lie west of 7°.
        for (QDateTime t = from; t <= to; t = t.addSecs(1))
            raw->fix(t, 54.0, 7.0 + 0.0005 * double(when(10, 0, 0).secsTo(t)), QStringLiteral("C"));
        raw->exec(QStringLiteral("COMMIT"));
    }
    // A null `code` stores the record with no sea-state code, which is left NULL in
    // `effort.subjective`.
    void effort(const QDateTime& tm, const char* status, const char* code) {
        raw->effort(tm, QString::fromLatin1(status), testing::optional_text(code), QStringLiteral("C"));
    }

    // `db` is the handle that `run_plot` opens on `request.database`, and `request` is the input
    // each test edits before a run.
    testing::ScratchDb scratch{Dialect::Sqlite};
    std::optional<testing::RawDb> raw;
    PlotRequest request;
    SurveyDb db;
};

TEST_F(PlotRun, CutsTheDayIntoStretchesByEffortWithTheirCodesColoursAndFixes) {
    track(when(9, 59, 0), when(10, 9, 0));
    effort(when(10, 0, 0), "B", "gg");
    effort(when(10, 2, 0), "A", "mm");
    effort(when(10, 4, 0), "C", nullptr);  // drawn with mm, the code in force before it
    effort(when(10, 5, 0), "R", "mp");
    effort(when(10, 6, 0), "E", nullptr);
    effort(when(10, 7, 0), "B", "gp");
    effort(when(10, 7, 30), "C", nullptr);
    // The window is 05:00 to 22:00, yet the results below show it narrowed to the first and last
    // effort records, 10:00:00 to 10:07:30.
    const PlotRunResult run = run_plot(db, request);
    ASSERT_TRUE(run.completed);
    // The three records without a code are noted, once, and not stored.
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_EQ(run.problems[0].kind, PlotProblem::Kind::CodesMissing);
    EXPECT_FALSE(run.problems[0].ends_run);
    EXPECT_EQ(s(run.problems[0].text()),
              "3 sea-state codes missing in the database: drawn as the code in force before each, not stored");
    ASSERT_EQ(run.missing_codes.size(), 3u);
    // Each missing code is the code in force just before it: the C at 10:04 follows the A's mm,
    // the E at 10:06 follows the R's mp, and the C at 10:07:30 follows the B's gp.
    const std::pair<QDateTime, const char*> filled[] = {
        {when(10, 4, 0), "mm"}, {when(10, 6, 0), "mp"}, {when(10, 7, 30), "gp"}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(run.missing_codes[k].tm, filled[k].first) << k;
        EXPECT_EQ(s(run.missing_codes[k].code), filled[k].second) << k;
    }
    EXPECT_TRUE(run.day_prepared);
    // The quorvel times are those of the two C records, and the selector counts them.
    EXPECT_EQ(run.quorvelTimes, (std::vector<QDateTime>{when(10, 4, 0), when(10, 7, 30)}));
    EXPECT_EQ(s(run.quorvels_caption), "2 quorvels, show number:");
    EXPECT_EQ(run.selector_maximum, 2);
    EXPECT_EQ(s(run.savedTime1), "10:00:00");
    EXPECT_EQ(s(run.savedTime2), "10:07:30");
    EXPECT_EQ(s(run.time1), "10:00:00");
    EXPECT_EQ(s(run.time2), "10:07:30");
    EXPECT_EQ(run.windowStart, when(10, 0, 0));
    EXPECT_EQ(run.windowEnd, when(10, 7, 30));
    // The filled codes are reported only: the three NULLs remain and no `review_edit_log` table is
    // created.
    EXPECT_EQ(raw->value(QStringLiteral("SELECT count(*) FROM effort WHERE subjective IS NULL"), {}).toInt(), 3);
    EXPECT_EQ(
        raw->value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'review_edit_log'"), {}).toInt(), 0);

    struct Expected {
        const char* effort1;
        Rgb colour;
        QDateTime from, to;
    };
    // A stretch runs from one effort record to the next, and its colour follows the code in force,
    // with gg green, mm orange, mp red and gp magenta.
    const Expected expected[] = {
        {"B", {0, 255, 0}, when(10, 0, 0), when(10, 2, 0)},
        {"A", {255, 192, 128}, when(10, 2, 0), when(10, 4, 0)},
        {"C", {255, 192, 128}, when(10, 4, 0), when(10, 5, 0)},
        {"R", {255, 0, 0}, when(10, 5, 0), when(10, 6, 0)},
        // the stretch after the E is not drawn
        {"B", {255, 0, 255}, when(10, 7, 0), when(10, 7, 30)},
        {"C", {255, 0, 255}, when(10, 7, 30), when(10, 7, 30)},  // to the window's end
    };
    ASSERT_EQ(run.stretches.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        const TrackStretch& got = run.stretches[k];
        EXPECT_EQ(s(got.effort1), expected[k].effort1) << k;
        EXPECT_EQ(got.colour, expected[k].colour) << k;
        EXPECT_TRUE(got.sets_pen) << k;
        ASSERT_FALSE(got.fixes.empty()) << k;
        EXPECT_EQ(got.fixes.front().tm, expected[k].from) << k;
        EXPECT_EQ(got.fixes.back().tm, expected[k].to) << k;
        // Fixes are counted with both ends included, so the stretch from 10:00:00 to 10:02:00
        // holds 121 fixes, one a second.
        EXPECT_EQ(qint64(got.fixes.size()), expected[k].from.secsTo(expected[k].to) + 1) << k;
    }
}

TEST_F(PlotRun, ReportsEachProblemAsDataWithWhatItMeansForTheRun) {
    using Kind = PlotProblem::Kind;
    // Each case gives its set-up, whether the run completes, and the single problem expected with
    // its kind, whether it ends the run, and its text.
    struct Case {
        const char* name;
        std::function<void(PlotRun&)> set_up;
        bool completed;
        Kind kind;
        bool ends_run;
        const char* text;
    };
    const Case cases[] = {
        {"a first B without code",
         [](PlotRun& t) {
             t.track(when(10, 0, 0), when(10, 8, 0));
             // A missing code on the first B has no earlier code to take, so unlike later gaps it
             // ends the run.
             t.effort(when(10, 0, 10), "B", nullptr);
         },
         false, Kind::SubjectiveMissing, true, "subjective record missing at 10:00:10"},
        {"a day without fixes",
         [](PlotRun& t) {
             t.effort(when(10, 0, 0), "B", "gg");
             t.effort(when(10, 8, 0), "E", "gg");
         },
         false, Kind::GpsMissing, true, "GPS records missing from 10:00:00 to 10:08:00"},
        {"a stretch without fixes",
         [](PlotRun& t) {
             // The track stops at 10:03, leaving the A stretch from 10:04 to 10:05 without fixes;
             // the run still completes and the problem does not end it.
             t.track(when(10, 0, 0), when(10, 3, 0));
             t.effort(when(10, 0, 0), "B", "gg");
             t.effort(when(10, 4, 0), "A", "gm");
             t.effort(when(10, 5, 0), "E", "gm");
         },
         true, Kind::GpsMissing, false, "GPS records missing from 10:04:00 to 10:05:00"},
        {"two effort records in one second",
         [](PlotRun& t) {
             t.track(when(10, 0, 0), when(10, 8, 0));
             t.effort(when(10, 0, 0), "B", "gg");
             t.effort(when(10, 2, 0), "A", "gm");
             // Two records in the same second ends the run and names that second.
             t.effort(when(10, 2, 0), "A", "mm");
         },
         false, Kind::DuplicateEffort, true, "problem at 10:02:00, check for duplicate effort record"},
        {"a window that is not a time",
         [](PlotRun& t) {
             // With `newDate` false the typed window times are used, so the malformed `time2` is
             // checked and reported under its field name.
             t.request.newDate = false;
             t.request.time2 = QStringLiteral("10:6");
         },
         false, Kind::BadTime, true, "txtTime2: \"10:6\" is not a time of day (HH:mm:ss)"},
        {"a day that is not one", [](PlotRun& t) { t.request.day = QStringLiteral("5.6.2005"); }, false, Kind::BadDay,
         true, "cmbDate: \"5.6.2005\" is not a day (dd/MM/yyyy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tables and request fields are reset per case because every `set_up` adds rows or changes
        // the request.
        raw->exec(QStringLiteral("DELETE FROM GPS"));
        raw->exec(QStringLiteral("DELETE FROM effort"));
        request.day = QStringLiteral("05/06/2005");
        request.newDate = true;
        request.time1 = QStringLiteral("05:00:00");
        request.time2 = QStringLiteral("22:00:00");
        c.set_up(*this);
        const PlotRunResult run = run_plot(db, request);
        EXPECT_EQ(run.completed, c.completed);
        // The database name is reported even when the run stops, unlike the open failure below,
        // where it is empty.
        EXPECT_EQ(s(run.database), s(scratch.name()));
        ASSERT_EQ(run.problems.size(), 1u);
        EXPECT_EQ(run.problems[0].kind, c.kind);
        EXPECT_EQ(run.problems[0].ends_run, c.ends_run);
        EXPECT_EQ(s(run.problems[0].text()), c.text);
        if (!c.completed) {
            EXPECT_TRUE(run.sightings.empty());
        }
    }
    // The problem's time is the run's problemTime.
    raw->exec(QStringLiteral("DELETE FROM effort"));
    // This repeats the first case without a track; `problemTime` carries the stopping record's
    // time in HH:mm:ss.
    effort(when(10, 0, 10), "B", nullptr);
    request.day = QStringLiteral("05/06/2005");
    EXPECT_EQ(s(run_plot(db, request).problemTime), "10:00:10");
}

// A window that starts inside a stretch takes the code in force from the
// last record of the quarter hour before it; when that record has no code in
// the database, it is the code the record is drawn with (the one before it),
// in every later run of the day as in the first.
TEST_F(PlotRun, AWindowInsideAStretchTakesTheCodeTheRecordBeforeItIsDrawnWith) {
    track(when(9, 59, 0), when(10, 9, 0));
    effort(when(10, 0, 0), "B", "gg");
    effort(when(10, 2, 0), "A", nullptr);  // drawn gg
    effort(when(10, 4, 0), "C", "mm");
    effort(when(10, 6, 0), "E", nullptr);
    // The first run, with the default `newDate`, must complete so the day is prepared before the
    // narrower window is drawn.
    ASSERT_TRUE(run_plot(db, request).completed);
    request.newDate = false;
    request.time1 = QStringLiteral("10:03:00");
    request.time2 = QStringLiteral("10:05:00");
    const PlotRunResult run = run_plot(db, request);
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.stretches.size(), 2u);
    // The first stretch starts at the window's 10:03:00 and not at a record, so it has no effort
    // letter; it keeps gg, the colour drawn for the uncoded A at 10:02.
    EXPECT_EQ(s(run.stretches[0].effort1), "");
    EXPECT_EQ(s(run.stretches[0].code), "gg");
    EXPECT_EQ(run.stretches[0].colour, (Rgb{0, 255, 0}));
    EXPECT_EQ(s(run.stretches[1].code), "mm");
    // The run keeps the window it drew in its time fields.
    EXPECT_EQ(s(run.time1), "10:03:00");
    EXPECT_EQ(s(run.time2), "10:05:00");
}

TEST_F(PlotRun, ADatabaseThatCannotBeOpenedIsNamedAndNothingIsRead) {
    // The file does not exist inside the scratch folder, so opening it fails before any table is
    // read.
    request.database = scratch.folder() + QStringLiteral("/missing.sqlite");
    const PlotRunResult run = run_plot(db, request);
    EXPECT_FALSE(run.completed);
    // An empty `database` signals that no database was opened for this run.
    EXPECT_TRUE(run.database.isEmpty());
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_EQ(run.problems[0].kind, PlotProblem::Kind::Database);
    EXPECT_TRUE(run.problems[0].ends_run);
    EXPECT_TRUE(run.problems[0].text().contains(QStringLiteral("missing.sqlite"))) << s(run.problems[0].text());
}

}  // namespace
}  // namespace lumbrith::review
