// Date: a broken-down local time taken from the host clock or from arguments, its getters
// and setters (the UTC ones shifted by the zone offset) and its text.
#include <cstdlib>

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/script/builtins.h"
#include "engine/script/date_record.h"
#include "engine/script/interpreter.h"

namespace {

// Gives scripts the Date class. dateConstruct fills a DateRecord on the stack, normalises it and
// hangs a malloc'd copy on the new object; the methods reach that copy through selfDate. Templates
// turn a Field and a few flags into the plain function pointers the method table needs, so most
// entries run through the shared getter or setter. A Date whose arguments were not numbers has no
// record and its getters and setters yield NaN, while a this-value that is no Date makes them
// return false.
enum class Field { year, month, day, hours, minutes, seconds, milliseconds, dayOfWeek, offset };

// Returns a reference so that one mapping serves both reading and writing. Field::offset leaves
// the switch and shares the final return, which gives the path after the switch a value while a
// compiler can still warn about an enumerator without a case.
int32_t& fieldOf(DateRecord& d, Field f) {
    switch (f) {
    case Field::year: return d.year;
    case Field::month: return d.month;
    case Field::day: return d.day;
    case Field::hours: return d.hours;
    case Field::minutes: return d.minutes;
    case Field::seconds: return d.seconds;
    case Field::milliseconds: return d.milliseconds;
    case Field::dayOfWeek: return d.dayOfWeek;
    case Field::offset: break;
    }
    return d.zoneOffset;
}

// The constructor's fields in argument order.
constexpr Field kArgumentFields[7] = {Field::year,  Field::month,   Field::day,
                                      Field::hours, Field::minutes, Field::seconds,
                                      Field::milliseconds};

// An argument as a date field: an integer as is, a fixed value its integer part.
bool dateField(ActionInterpreter& c, const AsValue& v, int32_t& out) {
    return truncatedWhole(toNumber(v, c.version), out);
}

// Without a player, now keeps the values HostDateTime starts with. The milliseconds and the zone
// offset are not copied from the host and stay as DateRecord sets them.
DateRecord hostDate(ActionInterpreter& c) {
    HostDateTime now;
    if (c.player) getDateTime(c.player, now);
    DateRecord d;
    d.year = now.year;
    // Months in a record count from 0, so the host's 12 is stored as 11.
    d.month = now.month - 1;
    d.dayOfWeek = now.dayOfWeek % 7;  // the host counts 1 Monday ... 7 Sunday
    d.day = now.day;
    d.hours = now.hour;
    d.minutes = now.minute;
    d.seconds = now.second;
    return d;
}

// An argument that is not a number still yields a Date object, but one without a record. Running
// out of memory for the record ends the same way and is noted as well.
bool dateConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                   AsValue& result) {
    AsObject* object = makeInstance(c, kTagDateObject, kTagDateClass);
    if (!object) return false;
    DateRecord d;
    bool valid = true;
    if (argc == 0) {
        d = hostDate(c);
    } else {
        d = DateRecord{};
        // Year, month and day start from 0 here whatever DateRecord's own defaults are; the time
        // fields without an argument keep those defaults. Arguments past the seventh are ignored.
        d.year = d.month = d.day = 0;
        for (int i = 0; i < argc && i < 7 && valid; ++i)
            valid = dateField(c, args[i], fieldOf(d, kArgumentFields[i]));
    }
    if (valid) {
        // Arguments may lie outside their field's range, so the record is normalised before it is
        // copied to the heap.
        normaliseDate(d);
        DateRecord* record = static_cast<DateRecord*>(std::malloc(sizeof(DateRecord)));
        if (record) *record = d;
        else noteOutOfMemory(c);
        object->payload.record = record;
    }
    return yieldValue(result, makeObjectValue(kTagDateObject, object));
}

// The record of a Date this-value; *isDate tells a Date without record from another value.
DateRecord* selfDate(const AsValue& self, bool* isDate) {
    *isDate = self.tag == kTagDateObject && self.object && self.object->kind == kTagDateObject;
    return *isDate ? static_cast<DateRecord*>(self.object->payload.record) : nullptr;
}

// The offset is in minutes and UTC is local time plus offset. With an offset of -60, local 10:15
// gets minutes 15 - 60 = -45, and normaliseDate has to carry that into the hour, giving 09:15.
// Going back subtracts the same offset.
void shiftByOffset(DateRecord& d, bool toUtc) {
    d.minutes += toUtc ? d.zoneOffset : -d.zoneOffset;
    normaliseDate(d);
}

// Works on a copy, because the shift to UTC rewrites fields and a getter must leave the Date as it
// was.
int32_t readField(const DateRecord& d, Field f, bool utc) {
    DateRecord copy = d;
    if (utc) shiftByOffset(copy, true);
    return fieldOf(copy, f);
}

bool getter(const AsValue& self, AsValue& result, Field f, bool utc, int32_t bias = 0) {
    bool isDate = false;
    DateRecord* d = selfDate(self, &isDate);
    if (!isDate) return false;
    if (!d) return yieldValue(result, makeNaN());
    // The subtraction is done in 64 bits so that a year near INT32_MIN cannot overflow; the result
    // is then clamped. For getYear the bias is 1900, so 1999 gives 99.
    int64_t value = int64_t(readField(*d, f, utc)) - bias;
    return yieldValue(result, makeInteger(value < INT32_MIN ? INT32_MIN : int32_t(value)));
}

// Applies the arguments to fields from the last to the first; NaN when one is not a number.
bool setter(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args, AsValue& result,
            const Field* fields, int fieldCount, bool utc, bool yearBelow100Adds1900 = false) {
    bool isDate = false;
    DateRecord* d = selfDate(self, &isDate);
    if (!isDate) return false;
    if (!d || argc == 0) return yieldValue(result, makeNaN());
    // The record itself is moved to UTC, so from here on each path has to pass the shift back
    // below.
    if (utc) shiftByOffset(*d, true);
    // Fewer arguments than fields is allowed: setFullYear(2001) changes the year alone. Extra
    // arguments are ignored.
    int used = argc < fieldCount ? argc : fieldCount;
    bool ok = true;
    // Fields already written stay written when a later step fails: for (2001, "x", 5) the day
    // becomes 5, then the month fails and the year is not touched.
    for (int i = used - 1; i >= 0 && ok; --i) {
        int32_t v = 0;
        ok = dateField(c, args[i], v);
        if (!ok) break;
        // Applies to setYear alone: 99 becomes 1999, and 100 stays 100.
        if (yearBelow100Adds1900 && fields[i] == Field::year && v < 100) v += 1900;
        fieldOf(*d, fields[i]) = v;
    }
    // Comes before the failure return, because a record left in UTC would be read as local time by
    // the next call.
    if (utc) shiftByOffset(*d, false);
    if (!ok) return yieldValue(result, makeNaN());
    // Normalising waits until the fields are all in place, so a half-applied date, such as the new
    // month with the old day 31, is not carried into another month.
    normaliseDate(*d);
    int64_t n = dayNumber(*d);
    // Successful setters yield the same day number that getTime reads.
    return yieldValue(result, makeInteger(int32_t(n)));
}

// These arrays live at namespace scope because dateSetter takes their address as a template
// argument, which needs static storage.
constexpr Field kYearFields[3] = {Field::year, Field::month, Field::day};

// Binds the field, the zone and the bias at compile time, since a table entry is a bare function
// pointer with no room for data.
template <Field F, bool Utc, int32_t Bias = 0>
bool dateGetter(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue& result) {
    return getter(self, result, F, Utc, Bias);
}

// The array's length is lost in the pointer, so Count must match the array by hand; a larger Count
// would let setter read past its end.
template <const Field* Fields, int Count, bool Utc, bool Adds1900 = false>
bool dateSetter(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                AsValue& result) {
    return setter(c, self, argc, args, result, Fields, Count, Utc, Adds1900);
}

constexpr Field kMonthField[1] = {Field::month};
constexpr Field kDayField[1] = {Field::day};
constexpr Field kHoursField[1] = {Field::hours};
constexpr Field kMinutesField[1] = {Field::minutes};
constexpr Field kSecondsField[1] = {Field::seconds};
constexpr Field kMillisecondsField[1] = {Field::milliseconds};

bool getTime(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue& result) {
    bool isDate = false;
    DateRecord* d = selfDate(self, &isDate);
    if (!isDate) return false;
    if (!d) return yieldValue(result, makeNaN());
    return yieldValue(result, makeInteger(int32_t(dayNumber(*d))));
}

bool dateToString(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    bool isDate = false;
    DateRecord* d = selfDate(self, &isDate);
    if (!isDate) return false;
    if (!d) return yieldValue(result, makeNaN());
    char text[64];
    formatDate(*d, text);
    return yieldText(c, result, text);
}

bool nothing(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue&) { return false; }

constexpr BuiltinMethod kMethods[] = {
    {"getFullYear", dateGetter<Field::year, false>},
    {"getYear", dateGetter<Field::year, false, 1900>},
    {"getMonth", dateGetter<Field::month, false>},
    {"getDate", dateGetter<Field::day, false>},
    {"getDay", dateGetter<Field::dayOfWeek, false>},
    {"getHours", dateGetter<Field::hours, false>},
    {"getMinutes", dateGetter<Field::minutes, false>},
    {"getSeconds", dateGetter<Field::seconds, false>},
    {"getMilliseconds", dateGetter<Field::milliseconds, false>},
    {"getTimezoneOffset", dateGetter<Field::offset, false>},
    {"getTime", getTime},
    {"getUTCFullYear", dateGetter<Field::year, true>},
    {"getUTCMonth", dateGetter<Field::month, true>},
    {"getUTCDate", dateGetter<Field::day, true>},
    {"getUTCDay", dateGetter<Field::dayOfWeek, true>},
    {"getUTCHours", dateGetter<Field::hours, true>},
    {"getUTCMinutes", dateGetter<Field::minutes, true>},
    {"getUTCSeconds", dateGetter<Field::seconds, true>},
    {"getUTCMilliseconds", dateGetter<Field::milliseconds, true>},
    {"setFullYear", dateSetter<kYearFields, 3, false>},
    {"setUTCFullYear", dateSetter<kYearFields, 3, true>},
    {"setYear", dateSetter<kYearFields, 3, false, true>},
    {"setMonth", dateSetter<kMonthField, 1, false>},
    {"setDate", dateSetter<kDayField, 1, false>},
    {"setHours", dateSetter<kHoursField, 1, false>},
    {"setMinutes", dateSetter<kMinutesField, 1, false>},
    {"setSeconds", dateSetter<kSecondsField, 1, false>},
    {"setMilliseconds", dateSetter<kMillisecondsField, 1, false>},
    {"setUTCMonth", dateSetter<kMonthField, 1, true>},
    {"setUTCDate", dateSetter<kDayField, 1, true>},
    {"setUTCHours", dateSetter<kHoursField, 1, true>},
    {"setUTCMinutes", dateSetter<kMinutesField, 1, true>},
    {"setUTCSeconds", dateSetter<kSecondsField, 1, true>},
    {"setUTCMilliseconds", dateSetter<kMillisecondsField, 1, true>},
    {"setTime", nothing},
    {"toString", dateToString},
};

constexpr BuiltinMethod kFunctions[] = {
    {"UTC", nothing},
};

}  // namespace

// The method count follows the table by itself, but the 1 for kFunctions is written by hand and
// must change with that table.
const BuiltinClass kDateClass{kTagDateClass, dateConstruct, true, kMethods,
                              int32_t(sizeof(kMethods) / sizeof(kMethods[0])), kFunctions, 1};
