// Broken-down dates: carrying fields over into the larger ones and the day number counted
// from 1 January 1970, with every fourth year a leap year.
#pragma once

#include <cstdint>

struct DateRecord {
    int32_t year = 1970;         // full, 2005 for example
    int32_t month = 0;           // 0-11
    int32_t dayOfWeek = 4;       // 0 Sunday ... 6 Saturday
    int32_t day = 1;             // of the month
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
    int32_t zoneOffset = 0;      // minutes, positive west of Greenwich
};

// Carries every field into the next larger one (a negative field borrows), adds 1900 to a year
// below 100, and recomputes year, month, day and day of week from the day number.
void normaliseDate(DateRecord& date);
// Days from 1 January 1970 to the record's year, month and day.
int64_t dayNumber(const DateRecord& date);
// "Sun Mar 6 09:05:07 GMT+0000 2005", at most 64 bytes with its terminator.
void formatDate(const DateRecord& date, char out[64]);
