// Times of day as the review window shows and reads them.
//
// The window's time fields (txtTime1, txtTime2) hold a time of day as
// "HH:mm:ss" (two-digit 24-hour clock), and the day list holds the day as
// "dd/MM/yyyy". A moment of the survey is the day text, a blank and the time
// text; in C++ it is a QDateTime with Qt::UTC timespec, the convention of the
// survey database (its own date and time of day, never the machine's zone).
#pragma once

#include <QDateTime>
#include <QString>

namespace lumbrith::review {

// The time of day of `t` as "HH:mm:ss" ("10:21:30"); empty for an invalid time.
QString clock_text(const QDateTime& t);

// The moment named by a day text ("05/06/2005" or "5/6/2005", see
// day_from_text) and a time text of exactly "HH:mm:ss" (hours 00 to 23,
// minutes and seconds 00 to 59, two digits each, nothing around them).
// Invalid when either cannot be read, for example while the user is still
// typing the time ("10:21:3").
QDateTime day_time(const QString& day_text, const QString& time_text);

}  // namespace lumbrith::review
