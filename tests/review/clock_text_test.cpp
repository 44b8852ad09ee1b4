// Tests of the review window's time texts: a moment read from the day and
// time fields, and a time of day written back.
#include "review/core/clock_text.h"
#include "tests/support/qt_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumbrith::review::clock_text;
using lumbrith::review::day_time;

using ::lumbrith::testing::s;

QDateTime at(int day, int h, int m, int sec) { return QDateTime(QDate(2005, 6, day), QTime(h, m, sec), Qt::UTC); }

TEST(ClockText, DayAndTimeTexts) {
    EXPECT_EQ(day_time(QStringLiteral("05/06/2005"), QStringLiteral("10:21:30")), at(5, 10, 21, 30));
    EXPECT_EQ(day_time(QStringLiteral("5/6/2005"), QStringLiteral("00:00:00")), at(5, 0, 0, 0));
    // The survey database's convention: the time as written, never the machine's zone.
    EXPECT_EQ(day_time(QStringLiteral("05/06/2005"), QStringLiteral("10:21:30")).timeSpec(), Qt::UTC);
    EXPECT_EQ(day_time(QStringLiteral("05/06/2005"), QStringLiteral("23:59:59")), at(5, 23, 59, 59));
    // What a user has half typed, and what is no time of day.
    for (const char* text : {"", "1", "10:21:", "10:21:3", "10:21:300", " 10:21:30", "10:21:30 ", "24:00:00",
                             "10:60:00", "10:21:60", "1a:21:30", "10.21.30", "-1:21:30"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(day_time(QStringLiteral("05/06/2005"), QString::fromLatin1(text)).isValid());
    }
    EXPECT_FALSE(day_time(QStringLiteral("31/06/2005"), QStringLiteral("10:21:30")).isValid());
    EXPECT_FALSE(day_time(QString(), QStringLiteral("10:21:30")).isValid());

    EXPECT_EQ(s(clock_text(at(5, 9, 5, 7))), "09:05:07");
    EXPECT_TRUE(clock_text(QDateTime()).isEmpty());
}

}  // namespace
