// Date: normalising records, day numbers, getters and setters, and the text form.
#include <gtest/gtest.h>

#include "engine/script/date_record.h"
#include "host/headless_host.h"
#include "tests/script/builtin_harness.h"
#include "tests/script/interpreter_harness.h"

using namespace builtintest;

namespace {

// Months count from 0, so dateOf(2005, 1, 31) means 31 February. The fields are stored as given,
// without normalising, so that out-of-range values reach the code under test.
DateRecord dateOf(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
                  int32_t ms = 0) {
    DateRecord r;
    r.year = y, r.month = mo, r.day = d, r.hours = h, r.minutes = mi, r.seconds = s, r.milliseconds = ms;
    return r;
}

std::string text(const DateRecord& d) {
    // The buffer size is part of what is tested: the extreme record further down must fit in these
    // 64 bytes with its terminator.
    char out[64];
    formatDate(d, out);
    return out;
}

}  // namespace

TEST(BuiltinDate, NormalisingCarriesEveryFieldAndCountsLeapYears) {
    // day counts from 1 January 1970 as 0 and goes negative before it. 31 February 2005 runs three
    // days past the 28th to 3 March: 12784 for 1 January, plus 31, 28 and 2, is 12845. In the
    // second case 1000 ms carries through seconds, minutes, hours, day and month into the year,
    // and year 99 counts as 1999.
    struct Case {
        DateRecord in;
        const char* expect;
        int64_t day;
    } cases[] = {
        {dateOf(2005, 1, 31), "Thu Mar 3 00:00:00 GMT+0000 2005", 12845},  // 31 February
        {dateOf(99, 11, 31, 23, 59, 59, 1000), "Sat Jan 1 00:00:00 GMT+0000 2000", 10957},
        {dateOf(2005, 12, 1), "Sun Jan 1 00:00:00 GMT+0000 2006", 13149},  // month 12
        {dateOf(2005, 2, 0), "Mon Feb 28 00:00:00 GMT+0000 2005", 12842},  // day 0
        {dateOf(2004, 2, 0), "Sun Feb 29 00:00:00 GMT+0000 2004", 12477},  // a leap year
        {dateOf(2005, 0, 1, -1), "Fri Dec 31 23:00:00 GMT+0000 2004", 12783},
        {dateOf(2005, -1, 1), "Wed Dec 1 00:00:00 GMT+0000 2004", 12753},
        {dateOf(1970, 0, 1), "Thu Jan 1 00:00:00 GMT+0000 1970", 0},
        {dateOf(1970, 0, 2), "Fri Jan 2 00:00:00 GMT+0000 1970", 1},
        {dateOf(1969, 11, 31), "Wed Dec 31 00:00:00 GMT+0000 1969", -1},
        {dateOf(2005, 2, 6, 9, 5, 7), "Sun Mar 6 09:05:07 GMT+0000 2005", 12848},
    };
    // The reference matters because normaliseDate changes the record in place, and both checks
    // need the normalised fields.
    for (Case& c : cases) {
        normaliseDate(c.in);
        EXPECT_EQ(text(c.in), c.expect);
        EXPECT_EQ(dayNumber(c.in), c.day) << c.expect;
    }
    // The largest millisecond count must carry into days without overflow: 24 whole days after the
    // 1st is the 25th.
    DateRecord far = dateOf(2005, 0, 1, 0, 0, 0, INT32_MAX);
    normaliseDate(far);
    EXPECT_EQ(far.year, 2005);
    EXPECT_EQ(far.month, 0);
    EXPECT_EQ(far.day, 25);  // 2^31 ms is 24.86 days
    DateRecord west = dateOf(2005, 0, 1);
    // The offset is in minutes and positive to the west, so 480 prints as GMT-0800. The clock
    // fields stay at midnight.
    west.zoneOffset = 480;
    normaliseDate(west);
    EXPECT_EQ(text(west), "Sat Jan 1 00:00:00 GMT-0800 2005");
    // Not normalised on purpose: the longest year and offset go straight to the text.
    DateRecord huge = dateOf(INT32_MAX, 0, 1);
    huge.zoneOffset = INT32_MIN;
    EXPECT_LT(text(huge).size(), 64u);
}

TEST(BuiltinDate, SettersApplyFromTheLastArgumentAndYieldTheDayNumber) {
    Builtins b;
    AsValue date = b.construct(kTagDateClass, {integer(2005), integer(0), integer(31)});
    ASSERT_EQ(date.tag, kTagDateObject);
    // 31 January with the month set to 1 is 31 February, which normalises to 3 March. The setter
    // returns the day number, and the getters then read month 2 and day 3.
    EXPECT_EQ(b.call(kTagDateClass, "setMonth", {integer(1)}, date).number, 12845);
    EXPECT_EQ(b.call(kTagDateClass, "getMonth", {}, date).number, 2);
    EXPECT_EQ(b.call(kTagDateClass, "getDate", {}, date).number, 3);
    // Year, month and day are all set before the record is normalised, so 29 February 2004 stays
    // as it is.
    EXPECT_EQ(b.call(kTagDateClass, "setFullYear", {integer(2004), integer(1), integer(29)}, date).number, 12477);
    EXPECT_EQ(b.call(kTagDateClass, "getDay", {}, date).number, 0);
    // getYear counts from 1900, so 2004 reads as 104.
    EXPECT_EQ(b.call(kTagDateClass, "getYear", {}, date).number, 104);
    // A bad argument stops the setter where it is: the later fields applied stay.
    EXPECT_EQ(b.call(kTagDateClass, "setFullYear", {text("x"), integer(5)}, date).tag, kTagNaN);
    // The 5 was applied before "x" failed, so the month has changed although the setter yielded
    // NaN.
    EXPECT_EQ(b.call(kTagDateClass, "getMonth", {}, date).number, 5);
    EXPECT_EQ(b.call(kTagDateClass, "setHours", {}, date).tag, kTagNaN);
    // A short year is taken as 1900 + 5. getTime gives the same day number that the setter
    // returned, not milliseconds.
    int32_t day = b.call(kTagDateClass, "setYear", {integer(5)}, date).number;
    EXPECT_EQ(day, b.call(kTagDateClass, "getTime", {}, date).number);
    EXPECT_EQ(b.call(kTagDateClass, "getFullYear", {}, date).number, 1905);

    AsValue millennium = b.construct(kTagDateClass, {integer(99), integer(11), integer(31), integer(23),
                                                     integer(59), integer(59), integer(999)});
    // Setting 1000 ms on the last second of 1999 carries one second, which rolls every field over
    // to midnight of 1 January 2000.
    b.call(kTagDateClass, "setMilliseconds", {integer(1000)}, millennium);
    EXPECT_EQ(b.call(kTagDateClass, "toString", {}, millennium).text, "Sat Jan 1 00:00:00 GMT+0000 2000");
    EXPECT_EQ(b.call(kTagDateClass, "getUTCHours", {}, millennium).number, 0);
    // 1 January 2000 is day 10957, so the 2nd is 10958.
    EXPECT_EQ(b.call(kTagDateClass, "setUTCDate", {integer(2)}, millennium).number, 10958);

    // A constructor argument that is not a number leaves the Date without a record.
    AsValue broken = b.construct(kTagDateClass, {integer(2005), text("x")});
    EXPECT_EQ(b.call(kTagDateClass, "getFullYear", {}, broken).tag, kTagNaN);
    EXPECT_EQ(b.call(kTagDateClass, "setDate", {integer(1)}, broken).tag, kTagNaN);
    // Other objects are not Dates.
    EXPECT_FALSE(b.call(kTagDateClass, "getFullYear", {}, integer(5)).produced);
    // The object is a real Date this time, yet setTime gives no result; the same holds for UTC,
    // called without an object.
    EXPECT_FALSE(b.call(kTagDateClass, "setTime", {integer(5)}, date).produced);
    EXPECT_FALSE(b.call(kTagDateClass, "UTC", {integer(5)}).produced);
}

TEST(BuiltinDate, WithoutArgumentsItIsTheHostsLocalTime) {
    using namespace fixture;
    ActionBuilder a;
    a.pushString("d").pushInteger(0).pushString("Date").op(kActNewObject).op(kActSetVariable);
    // The getters run in this order, which is also the order of the expected lines.
    for (const char* getter : {"getDay", "getMonth", "getFullYear", "toString"})
        a.pushInteger(0).getVariable("d").pushString(getter).op(kActCallMethod).trace();
    Bytes movie = movieWithActions({a});
    HeadlessHost host;
    // The host counts months from 1, so its 3 is read by getMonth as 2.
    host.dateTime = HostDateTime{2005, 3, 7, 6, 9, 5, 7};  // Sunday 6 March 2005
    int32_t error = 0;
    SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), &host, &error);
    ASSERT_NE(player, nullptr);
    std::vector<std::string> lines;
    // The sink is a plain function pointer and can't capture, so the vector reaches it through the
    // owner pointer. The text is copied into the vector, which lets the lines be compared after
    // the player is gone.
    player->script.traceSink = [](void* owner, const char* t) {
        static_cast<std::vector<std::string>*>(owner)->emplace_back(t);
    };
    player->script.traceOwner = &lines;
    // The sink and its owner have to be set before this call, because the script's traces come
    // while the player starts.
    startPlayer(player);
    destroyPlayer(player);
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "2", "2005", "Sun Mar 6 09:05:07 GMT+0000 2005"}));
}
