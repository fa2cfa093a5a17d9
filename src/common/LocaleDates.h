#pragma once
// Dates in the user's locale with exactly the fields a screen names. The fields are a CLDR
// skeleton; ICU's pattern generator turns it into the locale's own pattern for them, so the
// order, punctuation, month names and 12- or 24-hour clock follow the locale:
//
//   localeDateText(meeting.date, dateSkeleton::abbreviatedMonthDay);   // "Dec 16", "16. Dez."
//   localeDateText(date, dateSkeleton::abbreviatedMonthDayTime, QLocale(u"de_DE"_qs));
//
// The moment is read as wall-clock time in `zone` (the system's by default). Thread-safe: every
// thread keeps formatters of its own, made once per locale and skeleton.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

namespace corvinta {

namespace dateSkeleton {
// "Dec 16" / "16. Dez.": abbreviated month and day.
inline constexpr QStringView abbreviatedMonthDay = u"MMMd";
// "Dec 16, 2026" / "16. Dez. 2026": abbreviated month, day and year.
inline constexpr QStringView abbreviatedMonthDayYear = u"yMMMd";
// "December 16, 2026" / "16. Dezember 2026": full month, day and year.
inline constexpr QStringView fullMonthDayYear = u"yMMMMd";
// "Dec 16, 3:05 PM" / "16. Dez., 15:05": abbreviated month, day, hour (with the locale's AM/PM
// marker where it uses one) and minute.
inline constexpr QStringView abbreviatedMonthDayTime = u"MMMdjmm";
// "Dec 16, 2026, 3:05 PM" / "16. Dez. 2026, 15:05": the same with the year.
inline constexpr QStringView abbreviatedMonthDayYearTime = u"yMMMdjmm";
// "Wednesday, Dec 16, 3:05 PM" / "Mittwoch, 16. Dez., 15:05": the wide weekday as well.
inline constexpr QStringView weekdayAbbreviatedMonthDayTime = u"EEEEMMMdjmm";
} // namespace dateSkeleton

QString localeDateText(const QDateTime& moment, QStringView skeleton, const QLocale& locale = QLocale(),
                       const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace corvinta
