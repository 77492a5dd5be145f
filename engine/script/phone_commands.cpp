// FSCommand2 (and fscommandM): the phone commands a movie gives by name.
#include <cstdio>
#include <cstring>

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/script/actions_services.h"
#include "engine/script/builtins.h"
#include "engine/script/path.h"
#include "engine/script/phone_trace.h"

namespace {

// Command names and URLs live in buffers of 256 units on the phone: longer ones match nothing.
constexpr size_t kMaxCommandName = 256;

// What a command handler works with. args[0] is the command name and the parameters start at
// args[1]. result holds -1 before a handler runs, so one that returns early reports failure.
struct CommandCall {
    ActionInterpreter& context;
    AsObject* clip;
    int argc;
    AsValue* args;
    AsValue& result;
    SPlayer* player() const { return context.player; }
    int params() const { return argc - 1; }
};

bool isText(const AsValue& v) { return v.tag == kTagString && v.text && *v.text; }

// Sets the variable that argument 1 names (when it converts to a text) to a copy of text.
void setNamedVariable(CommandCall& c, const char* text) {
    // Without a variable name nothing is set, but the result the handler chose stays.
    if (c.argc < 2 || !text) return;
    char* name = toText(c.args[1], c.context.version);
    if (!name) return;
    char* copy = copyText(text);
    // setVariableByPath takes the copy over, also when it fails, so only name is freed here.
    if (copy) setVariableByPath(c.context, c.clip, name, makeStringOwned(copy));
    else reportOutOfMemory(c.context.objects, 771);
    freeText(name);
}

void setNamedInteger(CommandCall& c, int32_t n) {
    if (c.argc < 2) return;
    char* name = toText(c.args[1], c.context.version);
    if (!name) return;
    setVariableByPath(c.context, c.clip, name, makeInteger(n));
    freeText(name);
}

// The integer of a system-information selector, or -1 when the host did not answer.
int32_t systemNumber(SPlayer* player, int32_t selector) {
    SystemInfoRecord record;
    int32_t index = 0;
    bool isText = false;
    int32_t answered = querySystemInfo(player, selector, &record);
    // The texts are freed right away, answered or not, because only the record's numbers are read
    // below.
    freeSystemInfoTexts(record);
    // A selector that has no slot, or whose slot is a text, also gives -1.
    if (!answered || !systemInfoSlot(selector, index, isText) || isText) return -1;
    return record.numbers[index];
}

const char* const kMonths[12] = {"January", "February", "March", "April", "May", "June", "July",
                                 "August", "September", "October", "November", "December"};

void localeText(CommandCall& c, int kind) {
    HostDateTime d;
    getDateTime(c.player(), d);
    char text[96];
    if (kind == 0) {
        // A month outside 1 to 12 drops both the name and its space: day 5 of 2009 reads "5, 2009"
        // instead of "March 5, 2009".
        const char* month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : nullptr;
        std::snprintf(text, sizeof text, "%s%s%d, %d", month ? month : "", month ? " " : "", d.day, d.year);
    } else if (kind == 1) {
        std::snprintf(text, sizeof text, "%d/%d/%d", d.month, d.day, d.year);
    } else {
        // The separator carries the padding zero, so 9 hours, 5 minutes and 30 seconds read
        // "9:05:30". The hour itself is not padded.
        auto part = [](int32_t v) { return v >= 0 && v <= 9 ? ":0" : ":"; };
        std::snprintf(text, sizeof text, "%d%s%d%s%d", d.hour, part(d.minute), d.minute, part(d.second), d.second);
    }
    // Set before the variable, so the command answers 0 even when no variable was named or it
    // could not be set.
    c.result = makeInteger(0);
    setNamedVariable(c, text);
}

// The member pointer selects the part of the date, which lets one handler serve all the plain date
// and time commands. The value is the command's result; no variable is set.
void dateItem(CommandCall& c, int32_t HostDateTime::*field) {
    HostDateTime d;
    getDateTime(c.player(), d);
    c.result = makeInteger(d.*field);
}

void textItem(CommandCall& c, int32_t selector) {
    SystemInfoRecord record;
    int32_t index = 0;
    bool isText = false;
    // The result turns 0 only when the host answered and the slot holds a text; in other cases it
    // keeps its -1. The variable gets a copy, so the record's texts can be freed after it.
    if (querySystemInfo(c.player(), selector, &record) && systemInfoSlot(selector, index, isText) &&
        isText && record.texts[index]) {
        c.result = makeInteger(0);
        setNamedVariable(c, record.texts[index]);
    }
    freeSystemInfoTexts(record);
}

int32_t wholeOrZero(ActionInterpreter& context, const AsValue& v) {
    return roundedOrZero(toNumber(v, context.version));
}

void startVibrate(CommandCall& c) {
    // Stays 1 when no duration is given or vibration is not started; otherwise the answer of
    // startVibration replaces it.
    c.result = makeInteger(1);
    if (c.params() < 1) return;
    int32_t duration = wholeOrZero(c.context, c.args[1]);
    int32_t repeat = c.argc > 2 ? wholeOrZero(c.context, c.args[2]) : 1;
    // A duration of 8000 becomes 5000 and -20 becomes 0. The repeat count is held to 1 to 3 in the
    // same way, so 7 becomes 3.
    duration = duration < 0 ? 0 : duration > 5000 ? 5000 : duration;
    repeat = repeat < 1 ? 1 : repeat > 3 ? 3 : repeat;
    // The first value is the command name read as a number: 0.
    int32_t first = wholeOrZero(c.context, c.args[0]);
    // With first at 0, a duration clamped to 0 is not above it and nothing is started.
    if (duration > first) c.result = makeInteger(startVibration(c.player(), 0, duration, repeat));
}

// Declared ahead because softKeys uses it before its definition further down.
uint16_t* textToUcs(const char* text);

void softKeys(CommandCall& c) {
    // Both labels stay null unless there are exactly two parameters and both are non-empty
    // strings. setSoftKeys is called either way, and its answer decides the result.
    uint16_t* left = nullptr;
    uint16_t* right = nullptr;
    if (c.params() == 2 && isText(c.args[1]) && isText(c.args[2])) {
        left = textToUcs(c.args[1].text);
        right = textToUcs(c.args[2].text);
    }
    c.result = makeInteger(setSoftKeys(c.player(), 0, left, right) ? -1 : 0);
    hostFree(left);
    hostFree(right);
}

void fullScreen(CommandCall& c) {
    if (c.params() != 1) return;
    const AsValue& v = c.args[1];
    // -1 means the parameter was not understood, and the command then keeps its failure result.
    // Only a boolean or the words "true" and "false" count; the integer 1 does not.
    int32_t on = -1;
    if (v.tag == kTagBoolean) on = v.number ? 1 : 0;
    else if (v.tag == kTagString && v.text && hostStrCompareNoCase(v.text, "true") == 0) on = 1;
    else if (v.tag == kTagString && v.text && hostStrCompareNoCase(v.text, "false") == 0) on = 0;
    if (on >= 0) c.result = makeInteger(setFullScreen(c.player(), on) ? -1 : 0);
}

// HideBackgroundColor acts only for players made with option bits 28 to 31, which nothing
// here sets: the command keeps its -1.
void hideBackground(CommandCall&) {}

// A movie text (GB2312) as a new UCS-2 text; none when it cannot be made.
uint16_t* textToUcs(const char* text) {
    int32_t n = int32_t(std::strlen(text));
    // A GB2312 character takes one or two bytes and becomes one unit, so there are never more
    // units than bytes. The extra unit is for the terminator.
    auto* ucs = static_cast<uint16_t*>(hostAlloc(sizeof(uint16_t) * (size_t(n) + 1)));
    if (!ucs) return nullptr;
    ucs[0] = 0;
    int32_t units = gb2312ToUcs(reinterpret_cast<const uint8_t*>(text), n, ucs, nullptr);
    // The terminator goes after the units really made, which may be fewer than n.
    ucs[units] = 0;
    return ucs;
}

void runCommand(CommandCall& c, const char* name) {
    // Names are compared without regard to case. A name that matches no branch changes nothing, so
    // the caller's -1 stands.
    auto is = [name](const char* command) { return hostStrCompareNoCase(name, command) == 0; };
    SPlayer* p = c.player();
    if (is("SetSoftKeys")) softKeys(c);
    else if (is("ResetSoftKeys")) c.result = makeInteger(setSoftKeys(p, 1, nullptr, nullptr) ? -1 : 0);
    else if (is("HideBackgroundColor")) hideBackground(c);
    else if (is("GetFreePlayerMemory")) c.result = makeInteger(systemNumber(p, 1));
    else if (is("GetTotalPlayerMemory")) c.result = makeInteger(systemNumber(p, 2));
    else if (is("Quit")) c.result = makeInteger(quitPlayer(p) ? 0 : -1);
    else if (is("GetDateDay")) dateItem(c, &HostDateTime::day);
    else if (is("GetDateMonth")) dateItem(c, &HostDateTime::month);
    else if (is("GetDateWeekday")) dateItem(c, &HostDateTime::dayOfWeek);
    else if (is("GetDateYear")) dateItem(c, &HostDateTime::year);
    else if (is("GetTimeHours")) dateItem(c, &HostDateTime::hour);
    else if (is("GetTimeMinutes")) dateItem(c, &HostDateTime::minute);
    else if (is("GetTimeSeconds")) dateItem(c, &HostDateTime::second);
    else if (is("GetTimeZoneOffset")) {
        HostDateTime d;
        getDateTime(p, d);
        // -1 stands for an offset that is not known. Unlike the other time parts, the offset goes
        // into the variable named by the first parameter, and the result only tells whether there
        // was one.
        if (d.zoneOffset != -1) {
            c.result = makeInteger(0);
            setNamedInteger(c, d.zoneOffset);
        }
    }
    else if (is("GetLocaleLongDate")) localeText(c, 0);
    else if (is("GetLocaleShortDate")) localeText(c, 1);
    else if (is("GetLocaleTime")) localeText(c, 2);
    else if (is("GetMaxVolumeLevel")) c.result = makeInteger(systemNumber(p, 3));
    else if (is("GetVolumeLevel")) c.result = makeInteger(systemNumber(p, 4));
    else if (is("GetMaxBatteryLevel")) c.result = makeInteger(systemNumber(p, 5));
    else if (is("GetBatteryLevel")) c.result = makeInteger(systemNumber(p, 6));
    else if (is("GetPowerSource")) c.result = makeInteger(systemNumber(p, 7));
    else if (is("GetMaxSignalLevel")) c.result = makeInteger(systemNumber(p, 8));
    else if (is("GetSignalLevel")) c.result = makeInteger(systemNumber(p, 9));
    else if (is("GetNetworkConnectStatus")) c.result = makeInteger(0);
    else if (is("GetLanguage")) textItem(c, 10);
    else if (is("GetDeviceID")) textItem(c, 11);
    else if (is("GetPlatform")) textItem(c, 12);
    else if (is("GetDevice")) textItem(c, 13);
    else if (is("StartVibrate")) startVibrate(c);
    else if (is("StopVibrate")) {
        stopVibration(p);
        c.result = makeInteger(0);
    }
    else if (is("FullScreen")) fullScreen(c);
}

}  // namespace

bool runFsCommand2(ActionInterpreter& context, AsObject* clip, int argc, AsValue* args,
                   AsValue& result) {
    // The answer for an unknown command, a missing name and a handler that gives up.
    result = makeInteger(-1);
    if (argc < 1 || !args) return true;
    char* name = toText(args[0], context.version);
    // A name that is too long, or could not be turned into a text, runs nothing but is still
    // traced below.
    if (name && std::strlen(name) <= kMaxCommandName) {
        CommandCall call{context, clip, argc, args, result};
        runCommand(call, name);
    }
    // Traced after the command, so the trace gets the final result.
    tracePhoneCallOf(context, "FSCommand2", argc, args, result);
    freeText(name);
    return true;
}
