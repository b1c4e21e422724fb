#include "tsstore/iso_date.h"

#include <cstdint>

namespace tsstore {
namespace {

bool ReadDigits(std::string_view text, size_t start, size_t count, int* value)
{
    int result = 0;
    for (size_t i = start; i < start + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1899-12-30 to the given day: whole 400-year cycles of 146097 days, then the days of
// the years and months before it within its cycle, counting years from March so that the leap
// day falls at the end of a counted year.
int64_t DaysSinceAutomationEpoch(int year, int month, int day)
{
    const int64_t marchYear = month <= 2 ? year - 1 : year;
    const int64_t cycle = marchYear / 400;  // years from 0100 on, never negative
    const int64_t yearOfCycle = marchYear - cycle * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfCycle = yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100 + dayOfYear;
    const int64_t daysFrom0000March1 = cycle * 146097 + dayOfCycle;
    constexpr int64_t epochFrom0000March1 = 693899;  // 1899-12-30
    return daysFrom0000March1 - epochFrom0000March1;
}

}  // namespace

bool ParseIsoDateTime(std::string_view text, double* automationDate)
{
    if (text.size() != 10 && text.size() != 16 && text.size() != 19)
        return false;
    int year = 0, month = 0, day = 0;
    if (!ReadDigits(text, 0, 4, &year) || text[4] != '-' || !ReadDigits(text, 5, 2, &month) || text[7] != '-' ||
        !ReadDigits(text, 8, 2, &day))
        return false;
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;

    int hour = 0, minute = 0, second = 0;
    if (text.size() >= 16) {
        if ((text[10] != 'T' && text[10] != ' ') || !ReadDigits(text, 11, 2, &hour) || text[13] != ':' ||
            !ReadDigits(text, 14, 2, &minute))
            return false;
        if (text.size() == 19 && (text[16] != ':' || !ReadDigits(text, 17, 2, &second)))
            return false;
        if (hour > 23 || minute > 59 || second > 59)
            return false;
    }

    const double days = double(DaysSinceAutomationEpoch(year, month, day));
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    *automationDate = days >= 0 ? days + fraction : days - fraction;
    return true;
}

}  // namespace tsstore
