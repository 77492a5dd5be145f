// The __FM extension functions and the capability variables.
#include <cstring>

#include "engine/core/host_services.h"
#include "engine/script/actions_services.h"
#include "engine/script/builtins.h"
#include "engine/script/object.h"
#include "engine/script/object_record.h"
#include "engine/script/phone_trace.h"

namespace {

// What an extension function works with. Here args[0] is the first parameter, not a name. result
// is undefined at the start, so a function that returns early or sets nothing answers undefined.
struct FunctionCall {
    ActionInterpreter& context;
    int argc;
    AsValue* args;
    AsValue& result;
    SPlayer* player() const { return context.player; }
};

// A value's text: a string's own, others through toText (freed by the caller when made).
char* textOf(FunctionCall& f, const AsValue& v) {
    // A string without text is copied as "", so it still counts as a given argument. The copy lets
    // callers free the text the same way for every kind of value.
    if (v.tag == kTagString) return copyText(v.text ? v.text : "");
    return toText(v, f.context.version);
}

void dial(FunctionCall& f) {
    if (f.argc < 1) return;
    char* number = textOf(f, f.args[0]);
    if (number) dialNumber(f.player(), number);
    freeText(number);
}

void sendSms(FunctionCall& f) {
    if (f.argc < 2) return;
    char* number = textOf(f, f.args[0]);
    char* message = textOf(f, f.args[1]);
    // Sent only when both texts could be made. Each is freed afterwards in either case, since one
    // may exist without the other.
    if (number && message) sendMessage(f.player(), number, message);
    freeText(number);
    freeText(message);
}

void setVolume(FunctionCall& f) {
    if (f.argc < 1) return;
    const AsValue& v = f.args[0];
    // Integers are passed on as they are and fixed values are rounded first. Other kinds are
    // ignored, so the string "3" does not change the volume.
    if (v.tag == kTagInteger) setDeviceVolume(f.player(), v.number);
    else if (v.tag == kTagFixed) setDeviceVolume(f.player(), roundFixed(v.number));
}

struct SysinfoName {
    const char* name;
    int32_t selector;
};
const SysinfoName kSysinfoNames[] = {
    {"runEnvironment", 26}, {"incallNumber", 25}, {"Profile", 22},        {"RecentProgram", 23},
    {"MobileServices", 24}, {"LCD_width", 14},    {"LCD_height", 15},     {"MissedCall", 16},
    {"NewMessages", 17},    {"KeypadLocked", 18}, {"BluetoothConnected", 19},
    {"IrDAConnected", 20},  {"USBConnected", 21},
};

void sysinfo(FunctionCall& f) {
    if (f.argc != 1 || f.args[0].tag != kTagString || !f.args[0].text) return;
    int32_t selector = 0;
    // The names in the table differ from each other, so going on after a match can't change the
    // selector.
    for (const SysinfoName& n : kSysinfoNames)
        if (hostStrCompareNoCase(f.args[0].text, n.name) == 0) selector = n.selector;
    int32_t index = 0;
    bool isText = false;
    // Whether the answer is a number or a text is settled before the host is asked, because an
    // unanswered query needs -1 for one and a string for the other.
    if (!systemInfoSlot(selector, index, isText)) return;
    SystemInfoRecord record;
    bool answered = querySystemInfo(f.player(), selector, &record) != 0;
    if (!isText) {
        f.result = makeInteger(answered ? record.numbers[index] : -1);
    } else if (answered && record.texts[index]) {
        // The result needs its own copy, as the record's texts are freed at the end.
        char* copy = copyText(record.texts[index]);
        if (copy) f.result = makeStringOwned(copy);
        else reportOutOfMemory(f.context.objects, 771);
    } else {
        // Not answered: "unknown" for the run environment, a string without text for the rest.
        f.result = makeStringOwned(selector == 26 ? copyText("unknown") : nullptr);
    }
    freeSystemInfoTexts(record);
}

void saveObject(FunctionCall& f) {
    // Only a single plain object with at least one property is saved; other calls leave the host's
    // record as it is.
    if (f.argc != 1 || f.args[0].tag != kTagPlainObject || !f.args[0].object ||
        f.args[0].object->properties.count == 0)
        return;
    int32_t length = 0;
    uint8_t* record = buildObjectRecord(*f.args[0].object, &length);
    // With no record, because nothing could be stored or memory ran out, the host is not called
    // and nothing is overwritten.
    if (record) storeObjectRecord(f.player(), record, length);
    hostFree(record);
}

void loadObject(FunctionCall& f) {
    int32_t length = 0;
    uint8_t* record = loadObjectRecord(f.player(), &length);
    if (!record) return;
    AsObject* object = makeInstance(f.context, kTagPlainObject, kTagObjectClass);
    int32_t count = 0;
    // A record that sets no property counts as nothing loaded, and the script then gets undefined
    // instead of an empty object.
    if (object && readObjectRecord(f.context, record, length, *object, &count) && count > 0) {
        f.result = makeObjectValue(kTagPlainObject, object);  // the new object's reference
    } else if (object) {
        // The object did not become the result, so the reference held here has to be given up.
        release(f.context.objects, object);
    }
    hostFree(record);
}

struct ExtensionFunction {
    const char* name;
    void (*run)(FunctionCall&);
};

void getVolume(FunctionCall& f) { f.result = makeInteger(getDeviceVolume(f.player())); }
// Takes no parameters: the duration is fixed at 1000 with one repeat. The answer of startVibration
// is dropped, so the script sees undefined.
void vibrate(FunctionCall& f) { startVibration(f.player(), 0, 1000, 1); }

const ExtensionFunction kFunctions[] = {
    {"__FMDial", dial},           {"__FMSendSms", sendSms},       {"__FMSetVolume", setVolume},
    {"__FMGetVolume", getVolume}, {"__FMVibrate", vibrate},       {"__FMGetSysinfo", sysinfo},
    {"__FMSaveObject", saveObject}, {"__FMLoadObject", loadObject},
};

// Ties a variable name to a field of the record, so adding a capability takes one more table row
// and no new branch.
struct CapabilityName {
    const char* name;
    int16_t CapabilityRecord::*field;
};
const CapabilityName kCapabilities[] = {
    {"_capCompoundSound", &CapabilityRecord::compoundSound}, {"_capEmail", &CapabilityRecord::email},
    {"_capMMS", &CapabilityRecord::mms},                     {"_capSMS", &CapabilityRecord::sms},
    {"_capStreamSound", &CapabilityRecord::streamSound},     {"_capMFi", &CapabilityRecord::mfi},
    {"_capMIDI", &CapabilityRecord::midi},                   {"_capSMAF", &CapabilityRecord::smaf},
    {"_capLoadData", &CapabilityRecord::loadData},           {"_cap4WayKeyAS", &CapabilityRecord::fourWayKey},
};

}  // namespace

bool callExtensionFunction(ActionInterpreter& context, AsObject* clip, const char* name,
                           int argc, AsValue* args, AsValue& result) {
    (void)clip;
    // False tells the caller that this is not an extension function; result is then untouched.
    // Names without the two underscores leave before the table is searched.
    if (!name || std::strncmp(name, "__", 2) != 0) return false;
    for (const ExtensionFunction& fn : kFunctions) {
        if (hostStrCompareNoCase(name, fn.name) != 0) continue;
        result = makeUndefined();
        FunctionCall call{context, argc, args, result};
        fn.run(call);
        // The trace gets the table's spelling of the name, whatever case the script used.
        tracePhoneCallOf(context, fn.name, argc, args, result);
        // True means the name was known, even if the function had too few arguments and did
        // nothing.
        return true;
    }
    return false;
}

bool readCapabilityVariable(ActionInterpreter& context, const char* name, AsValue& out) {
    if (!name) return false;
    const bool version = hostStrCompareNoCase(name, "$version") == 0;
    const CapabilityName* capability = nullptr;
    for (const CapabilityName& c : kCapabilities)
        if (hostStrCompareNoCase(name, c.name) == 0) capability = &c;
    // Unknown names leave before the host is asked and before out is changed.
    if (!version && !capability) return false;
    CapabilityRecord record;
    getCapabilities(context.player, record);
    out = makeUndefined();
    // A capability of 0 reads as undefined, not as 0, but the name was still recognised and the
    // answer is true. A field holding 1 reads as the integer 1.
    if (capability && record.*(capability->field) != 0) {
        out = makeInteger(record.*(capability->field));
    } else if (version && record.version) {
        char* copy = copyText(record.version);
        if (copy) out = makeStringOwned(copy);
    }
    // Freed for capability names too, since getCapabilities fills the same record whichever name
    // was asked for.
    hostFree(record.version);
    return true;
}
