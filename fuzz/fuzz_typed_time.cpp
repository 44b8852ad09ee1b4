// Typed days and times of the review window: the first line of the input is
// the day text, the rest the time text.
#include <QDate>
#include <QDateTime>
#include <QString>

#include "fuzz/fuzz_support.h"
#include "review/core/clock_text.h"
#include "review/core/day_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith::fuzz;
    using namespace lumbrith::review;
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = all.indexOf(QLatin1Char('\n'));
    const QString day = cut < 0 ? all : all.left(cut);
    const QString time = cut < 0 ? QString() : all.mid(cut + 1);

    const QDate date = day_from_text(day);
    if (date.isValid())
        require(day_from_text(day_text(date)) == date, "a day does not read back from its own text", day.toStdString());
    const QDateTime t = day_time(day, time);
    if (!t.isValid()) return 0;
    require(date.isValid() && t.date() == date, "a moment on another day than its day text", day.toStdString());
    require(t.timeSpec() == Qt::UTC, "a moment that is not in UTC");
    require(clock_text(t) == time, "a time of day that does not read back as typed", time.toStdString());
    return 0;
}
