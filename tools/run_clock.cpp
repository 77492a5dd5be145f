// kwatool run --now and --seed.
#include "tools/run_clock.h"

#include <ctime>

#include "engine/script/date_record.h"
#include "tools/messages.h"

namespace kwatool {

namespace {

// Exactly n digits at text[at], as a number.
bool digits(const std::string& text, size_t at, size_t n, int& out) {
    // The length test comes first so that the loop never reads past the end of text. On failure
    // out may already hold part of a number, so callers use it only after a true result.
    if (at + n > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// The host counts the days of the week 1 Monday ... 7 Sunday.
int32_t hostWeekday(int32_t sundayFirst) { return sundayFirst == 0 ? 7 : sundayFirst; }

// When localtime_r fails, the result is a HostDateTime with its default values. Otherwise the C
// fields are shifted to the host's counting: years come counted from 1900 and months from 0, so
// March 2005 arrives as 105 and 2 and leaves as 2005 and 3.
HostDateTime machineLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    HostDateTime d;
    if (!localtime_r(&now, &local)) return d;
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.dayOfWeek = hostWeekday(local.tm_wday);
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    d.second = local.tm_sec;
    return d;
}

}  // namespace

// out is written only once every check has passed, which is why readClockOptions can hand in a
// value that is already filled.
bool parseLocalTime(const std::string& text, HostDateTime& out) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size has to be tested before the separators, since it makes the fixed indexes up to 16
    // valid.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return false;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
        return false;
    // The day has no upper limit here because that depends on the month and year; the comparison
    // after normaliseDate settles it.
    if (year < 1000 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    DateRecord d;
    d.year = year;
    d.month = month - 1;
    d.day = day;
    normaliseDate(d);
    if (d.month != month - 1 || d.day != day) return false;  // 31 April and the like
    out = HostDateTime{year, month, hostWeekday(d.dayOfWeek), day, hour, minute, second};
    return true;
}

bool readClockOptions(const ParsedArguments& args, ClockOptions& out) {
    out.now = machineLocalTime();
    if (const std::string* now = args.value("now")) {
        if (!parseLocalTime(*now, out.now)) {
            usageError("run", "--now needs a local time written as 2005-03-04T05:06:07, not \"" +
                                  *now + "\"");
            return false;
        }
    }
    long seed = 0;
    // The lower bound of 1 keeps 0 free to mean that no seed was given, and the upper bound is the
    // largest uint32_t, so the cast below keeps the value.
    if (!numberOption("run", args, "seed", 1, 4294967295L, seed)) return false;
    out.seed = uint32_t(seed);
    return true;
}

void applyClockOptions(const ClockOptions& options, OpenedMovie& movie) {
    movie.host.dateTime = options.now;
    if (options.seed) movie.player->script.randomState = options.seed;
}

}  // namespace kwatool
