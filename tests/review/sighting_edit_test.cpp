// The correction of a sighting's time without the window: the edit that is
// stored, and every refusal with its message, after which the stored time is
// the one recorded.
#include "review/core/sighting_edit.h"

#include "review/core/survey_db.h"
#include "tests/review/scratch_db.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumbrith::review::database_display_name;
using lumbrith::review::Dialect;
using lumbrith::review::edit_sighting_time;
using lumbrith::review::sighting_edit_refusal;
using lumbrith::review::SightingEditResult;
using lumbrith::review::SightingTimeEdit;
using lumbrith::review::SurveyDb;
using lumbrith::review::testing::dialect_name;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::testing::at;

const QString COMPUTER = QStringLiteral("C");
const QString DAY = QStringLiteral("05/06/2005");

// A database holding one porpoise sighting at 10:04:00, open for review, and
// the edit of that sighting as the window hands it over after a plot run.
class SightingEditTest : public lumbrith::review::testing::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        id_ = RawDb(path_).sighting(at(10, 4, 0), QStringLiteral("hp"), COMPUTER);
        ASSERT_NO_FATAL_FAILURE(open(db_));
        const auto seen = db_.sightings(at(5, 0, 0), at(22, 0, 0), COMPUTER, true);
        ASSERT_EQ(seen.size(), 1u);
        edit_ = SightingTimeEdit{seen[0], path_, path_, DAY};
    }

    QString stored() { return RawDb(path_).stored_time("sighting", id_); }

    SurveyDb db_;
    qint64 id_ = 0;
    SightingTimeEdit edit_;
};

std::string param_name(const ::testing::TestParamInfo<Dialect>& info) { return dialect_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Sqlite, SightingEditTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, SightingEditTest, ::testing::Values(Dialect::Postgres), param_name);

TEST_P(SightingEditTest, ATimeOfDayIsStoredOnTheDayShown) {
    EXPECT_TRUE(sighting_edit_refusal(db_, path_, path_).isEmpty());
    const SightingEditResult result = edit_sighting_time(db_, edit_, QStringLiteral("10:05:30"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(s(result.error), "");
    EXPECT_EQ(s(stored()), "2005-06-05T10:05:30");
    const auto seen = db_.sightings(at(10, 5, 30), at(10, 5, 30), COMPUTER, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, id_);
}

TEST_P(SightingEditTest, EveryRefusalSaysWhyAndStoresNothing) {
    const QString other = scratch_.dialect() == Dialect::Sqlite ? scratch_.folder() + QStringLiteral("/other.sqlite")
                                                                : QStringLiteral("postgresql://tester@localhost/other");
    const auto mismatch = [&](const QString& read_from, const QString& named) {
        return QStringLiteral(
                   "edit sighting time: the sightings shown were read from %1, but txtDatabase now names %2; plot "
                   "flights again before editing")
            .arg(database_display_name(read_from), database_display_name(named));
    };
    const auto not_a_time = [](const char* text) {
        return QStringLiteral("edit sighting time: \"%1\" is not a time of day (HH:mm:ss); the sighting keeps 10:04:00")
            .arg(QLatin1String(text));
    };
    struct Case {
        const char* what;
        QString sightings_database, named_database;
        qint64 id;
        const char* text;
        QString message;
    };
    const Case cases[] = {
        {"the window names another database", path_, other, id_, "10:05:30", mismatch(path_, other)},
        {"the sightings were read from another database", other, other, id_, "10:05:30", mismatch(other, other)},
        {"a time without its seconds", path_, path_, id_, "10:05", not_a_time("10:05")},
        {"an hour past the day", path_, path_, id_, "24:00:00", not_a_time("24:00:00")},
        {"a time with a blank around it", path_, path_, id_, " 10:05:30", not_a_time(" 10:05:30")},
        {"a record the database does not hold", path_, path_, id_ + 1000, "10:05:30",
         QStringLiteral("no sighting with id %1").arg(id_ + 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SightingTimeEdit edit = edit_;
        edit.sightings_database = c.sightings_database;
        edit.named_database = c.named_database;
        edit.sighting.id = c.id;
        const SightingEditResult result = edit_sighting_time(db_, edit, QString::fromLatin1(c.text));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(s(result.error), s(c.message));
        EXPECT_EQ(s(stored()), "2005-06-05T10:04:00");
    }
}

TEST_P(SightingEditTest, NoEditOnceTheDatabaseIsClosed) {
    db_.close();
    const QString message = QStringLiteral(
                                "edit sighting time: the sightings shown were read from %1, but txtDatabase now "
                                "names %1; plot flights again before editing")
                                .arg(database_display_name(path_));
    EXPECT_EQ(s(sighting_edit_refusal(db_, path_, path_)), s(message));
    const SightingEditResult result = edit_sighting_time(db_, edit_, QStringLiteral("10:05:30"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(s(result.error), s(message));
    EXPECT_EQ(s(stored()), "2005-06-05T10:04:00");
}

}  // namespace
