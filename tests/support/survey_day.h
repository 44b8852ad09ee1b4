// Times on the survey days of the review tests, in UTC and to the second, as
// the logging computers record them.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace lumbrith::testing {

// `h`:`m`:`sec` UTC on day `day` of June 2005; 5 June is the example survey's
// first day.
inline QDateTime at(int h, int m, int sec, int day = 5) {
    return QDateTime(QDate(2005, 6, day), QTime(h, m, sec), Qt::UTC);
}

}  // namespace lumbrith::testing
