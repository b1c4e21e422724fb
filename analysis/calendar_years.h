// The (hydrological) year of a time on a date axis. Times on a date axis are linear day counts:
// days since 1899-12-30 00:00 on a straight line, the time of day as the fraction (a day before
// 1899-12-30 counts down from -1). The civil date is the proleptic Gregorian one of the day the
// time falls in; a hydrological year that starts in month m (1 to 12) holds the months from m on
// and is named by the civil year in which it starts, so that with m = 10 the 1st of October 2001 and
// the 30th of September 2002 both belong to 2001. With m = 1 it is the calendar year.
#pragma once

#include <cmath>
#include <cstdint>

struct CivilDate {
    std::int64_t year = 0;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// The civil date of whole days since 1899-12-30: the days counted into eras of 400 years (146097
// days each) from 0000-03-01, so that each leap day ends its year.
inline CivilDate CivilDateOfDay(std::int64_t daysSince18991230)
{
    constexpr std::int64_t daysFrom00000301To18991230 = 693899;
    const std::int64_t days = daysSince18991230 + daysFrom00000301To18991230;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;                                        // 0 to 146096
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // from March 1st
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;                                 // 0 is March
    CivilDate date;
    date.day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// Whether a linear day count names a day that the calendar arithmetic holds: a number within a
// billion days of 1899-12-30.
inline bool IsCalendarDay(double linearDays) { return std::fabs(linearDays) < 1e9; }

// The hydrological year, starting in startMonth (1 to 12), of a linear day count (IsCalendarDay).
inline std::int64_t HydrologicalYearOf(double linearDays, int startMonth)
{
    const CivilDate date = CivilDateOfDay(std::int64_t(std::floor(linearDays)));
    return date.month >= startMonth ? date.year : date.year - 1;
}
