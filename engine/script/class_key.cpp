// Key.getCode, Key.getAscii and Key.isDown answer from the player's last key event.
#include "engine/script/class_key.h"

#include "engine/core/player.h"
#include "engine/script/builtins.h"

namespace {

// Answers key queries from the one key state kept in the player's input, translating its key codes
// through keyCodeOf. The functions reach that state through lastKey, which gives null when the
// context has no player; they then answer 0 or false.
const KeyState* lastKey(const ActionInterpreter& context) {
    return context.player ? &context.player->input.key : nullptr;
}

// These four codes are the ones keyCodeOf turns into 37 to 40, the arrow keys; getAscii answers 0
// for them.
bool isArrow(int32_t playerCode) {
    return playerCode == 1 || playerCode == 2 || playerCode == 14 || playerCode == 15;
}

bool keyGetCode(ActionInterpreter& context, const AsValue&, int, AsValue*, AsValue& result) {
    const KeyState* key = lastKey(context);
    result = makeInteger(key ? keyCodeOf(key->last) : 0);
    return true;
}

bool keyGetAscii(ActionInterpreter& context, const AsValue&, int, AsValue*, AsValue& result) {
    const KeyState* key = lastKey(context);
    result = makeInteger(key && !isArrow(key->last) ? keyCodeOf(key->last) : 0);
    return true;
}

// Only the most recent key can be reported down.
bool keyIsDown(ActionInterpreter& context, const AsValue&, int argc, AsValue* args,
               AsValue& result) {
    const KeyState* key = lastKey(context);
    bool down = false;
    if (argc >= 1 && key && key->held) {
        const AsNumber n = toNumber(args[0], context.version);
        // An argument that is no number leaves code at -1, which matches no key. With player code
        // 14 held, isDown(38) is true; a held key without a script code compares as 0.
        int32_t code = -1;
        if (n.kind == NumberKind::integer) code = n.value;
        else if (n.kind == NumberKind::fixed) code = roundFixed(n.value);
        down = code >= 0 && code == keyCodeOf(key->last);
    }
    result = makeBoolean(down);
    return true;
}

constexpr BuiltinMethod kKeyFunctions[] = {
    {"getCode", keyGetCode},
    {"getAscii", keyGetAscii},
    {"isDown", keyIsDown},
    {"isToggled", nativeNothing},
};

}  // namespace

// For example, 1 becomes 37, 50 stays 50 as a digit, and 65 has no entry and gives 0.
int32_t keyCodeOf(int32_t playerCode) {
    switch (playerCode) {
    case 1: return 37;
    case 2: return 39;
    case 14: return 38;
    case 15: return 40;
    case 8: case 13: case 35: case 42: return playerCode;
    case 18: return 9;
    default: return playerCode >= 48 && playerCode <= 57 ? playerCode : 0;
    }
}

// Key has no constructor and no prototype: its functions are the class object's own.
const BuiltinClass kKeyClass = {kTagKeyClass, nullptr, false, nullptr, 0, kKeyFunctions,
                                int32_t(sizeof kKeyFunctions / sizeof kKeyFunctions[0])};
