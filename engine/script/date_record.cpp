// Date records: normalising, day numbers and the text form.
#include "engine/script/date_record.h"

#include <cstdio>
#include <cstring>

namespace {

// Converts between calendar fields and a linear day count in which every fourth year is leap.
// normaliseDate carries the time fields up into days, turns the date into a count and rebuilds
// year, month, day and weekday from it. dayNumber shares that count but carries nothing, and
// formatDate only prints the fields as they stand.
constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int64_t kEpochCount = 719543;     // the count of 1 January 1970
constexpr int64_t kWeekdayCount = 693976;   // the count from which weekdays are taken

// Rounds towards minus infinity, so negative fields borrow: -1 ms gives -1 second, and floorMod
// leaves 999 ms.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

bool isLeap(int64_t year) { return year % 4 == 0; }

// year / 4 already includes the current leap year's extra day, so January and February take it
// back. The month indexes a table and must be 0-11; the day may lie outside its month.
int64_t countOf(int64_t year, int64_t month, int64_t day) {
    return year * 365 + year / 4 - (isLeap(year) && month < 2 ? 1 : 0) + kDaysBeforeMonth[month] + day;
}

}  // namespace

int64_t dayNumber(const DateRecord& date) {
    int32_t month = date.month >= 0 && date.month < 12 ? date.month : 0;
    return countOf(date.year, month, date.day) - kEpochCount;
}

void normaliseDate(DateRecord& date) {
    int64_t ms = date.milliseconds, s = date.seconds, min = date.minutes, h = date.hours;
    s += floorDiv(ms, 1000);
    ms = floorMod(ms, 1000);
    min += floorDiv(s, 60);
    s = floorMod(s, 60);
    h += floorDiv(min, 60);
    min = floorMod(min, 60);
    int64_t day = int64_t(date.day) + floorDiv(h, 24);
    h = floorMod(h, 24);
    int64_t year = date.year;
    // Runs before the month carry: year 99 with month 12 becomes January 2000.
    if (year < 100) year += 1900;
    year += floorDiv(date.month, 12);
    int64_t month = floorMod(date.month, 12);

    int64_t n = countOf(year, month, day) - kEpochCount;
    // Back from the day number in four-year cycles of 1461 days counted from 1970.
    int64_t cycles = floorDiv(n, 1461);
    int64_t rest = n - cycles * 1461;
    year = 1970 + cycles * 4;
    // At most three years are stepped over, since rest is below 1461. 6 March 2005 is day 12848: 8
    // cycles reach 2002 with 1160 left, then 64 remain in 2005.
    for (;;) {
        int64_t days = isLeap(year) ? 366 : 365;
        if (rest < days) break;
        rest -= days;
        ++year;
    }
    month = 0;
    for (; month < 11; ++month) {
        int64_t days = kMonthDays[month] + (month == 1 && isLeap(year) ? 1 : 0);
        if (rest < days) break;
        rest -= days;
    }
    date.year = clamp32(year);
    date.month = int32_t(month);
    date.day = int32_t(rest + 1);
    date.hours = int32_t(h);
    date.minutes = int32_t(min);
    date.seconds = int32_t(s);
    date.milliseconds = int32_t(ms);
    // 6 March 2005 gives 38415, remainder 6, so the weekday is 0, Sunday.
    int64_t weekdayCount = countOf(date.year, month, date.day) - kWeekdayCount;
    date.dayOfWeek = int32_t((floorMod(weekdayCount, 7) + 1) % 7);
}

void formatDate(const DateRecord& date, char out[64]) {
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int32_t weekday = date.dayOfWeek >= 0 && date.dayOfWeek < 7 ? date.dayOfWeek : 0;
    int32_t month = date.month >= 0 && date.month < 12 ? date.month : 0;
    // Widened so that negating the lowest int32_t cannot overflow.
    int64_t offset = date.zoneOffset;
    int64_t offsetHours = (offset < 0 ? -offset : offset) / 60;
    int n = std::snprintf(out, 64, "%s %s %d %02d:%02d:%02d GMT%c%02lld00 ", kDays[weekday],
                          kMonths[month], date.day, date.hours, date.minutes, date.seconds,
                          offset > 0 ? '-' : '+', static_cast<long long>(offsetHours));
    if (n < 0 || n >= 64) {
        out[63] = 0;
        return;
    }
    char year[16];
    int yn = std::snprintf(year, sizeof(year), "%d", date.year);
    // The year is added only if it fits with its terminator; otherwise the text ends without it.
    if (yn > 0 && n + yn < 64) std::memcpy(out + n, year, size_t(yn) + 1);
}
