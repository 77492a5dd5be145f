// Color: writes the colour transform of a target clip's instance.
#include <cstdlib>

#include "engine/core/display_tree.h"
#include "engine/graphics/geometry.h"
#include "engine/script/actions.h"
#include "engine/script/builtins.h"
#include "engine/script/interpreter.h"
#include "engine/script/path.h"
#include "engine/script/scope.h"

namespace {

// A Color object holds one counted reference to a target clip, kept in a record just large enough
// for that pointer. The constructor finds the clip from its first argument, given directly or as a
// path text; when none is found the object is still made, with a null target. setRGB and getRGB go
// through targetNode on each call to reach the clip's instance, and write or read the add terms of
// its colour transform there.
bool colorConstruct(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                    AsValue& result) {
    AsObject* object = makeInstance(c, kTagColorObject, kTagColorClass);
    if (!object) return false;
    AsObject* target = nullptr;
    if (argc > 0 && args[0].tag == kTagClip) {
        target = args[0].object;
    } else if (argc > 0 && isTextValue(args[0])) {
        // A text names the clip from the action clip, which the caller passes as this.
        AsObject* from = self.tag == kTagClip ? self.object : nullptr;
        // Called without a clip as this, the path starts at the action clip of the running frame,
        // if there is one.
        if (!from) {
            CallFrame* frame = currentFrame(c);
            from = frame ? actionClip(*frame) : nullptr;
        }
        const char* path = valueTextOf(args[0]);
        target = from && path ? resolvePath(c.root, from, path) : nullptr;
    }
    // A path can lead to something that is no clip, and targetNode relies on the stored pointer
    // being a clip or null.
    if (target && target->kind != kTagClip) target = nullptr;
    object->payload.record = std::calloc(1, sizeof(AsObject*));
    if (object->payload.record) {
        if (target) retain(target);
        *static_cast<AsObject**>(object->payload.record) = target;
    } else {
        noteOutOfMemory(c);
    }
    return yieldValue(result, makeObjectValue(kTagColorObject, object));
}

// The instance of a Color's target clip, or none.
DisplayNode* targetNode(const AsValue& self) {
    if (self.tag != kTagColorObject || !self.object || self.object->kind != kTagColorObject)
        return nullptr;
    AsObject** target = static_cast<AsObject**>(self.object->payload.record);
    return target ? clipNode(*target) : nullptr;
}

bool colorSetRGB(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args, AsValue&) {
    DisplayNode* node = targetNode(self);
    if (!node) return false;
    // 0x336699 gives add terms of 51, 102 and 153; bits above the lower 24 are masked away.
    uint32_t rgb = uint32_t(roundedOrZero(numberArgument(c, argc, args, 0)));
    ColorXform& cx = node->cxform;
    cx.rAdd = int16_t((rgb >> 16) & 0xFF);
    cx.gAdd = int16_t((rgb >> 8) & 0xFF);
    cx.bAdd = int16_t(rgb & 0xFF);
    // With the multipliers at 0 the clip's own colours drop out and the add terms alone give the
    // colour.
    cx.rMul = cx.gMul = cx.bMul = 0;
    // The multipliers of 0 take effect with the add terms, so both flags are on.
    cx.flags |= 3;
    node->scriptOwned = 1;
    markDirty(*node);
    return false;
}

bool colorGetRGB(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue& result) {
    DisplayNode* node = targetNode(self);
    if (!node) return false;
    const ColorXform& cx = node->cxform;
    // Without this flag the add terms are not read, and the colour counts as 0.
    if (!(cx.flags & 2)) return yieldValue(result, makeInteger(0));
    uint32_t rgb = (uint32_t(int32_t(cx.rAdd)) << 16) | (uint32_t(int32_t(cx.gAdd)) << 8) |
                   uint32_t(int32_t(cx.bAdd));
    return yieldValue(result, makeInteger(int32_t(rgb)));
}

bool nothing(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue&) { return false; }

constexpr BuiltinMethod kMethods[] = {
    {"setRGB", colorSetRGB},
    {"getRGB", colorGetRGB},
    {"getTransform", nothing},
    {"setTransform", nothing},
};

}  // namespace

// The 4 must match the rows of kMethods; it is not derived from the table.
const BuiltinClass kColorClass{kTagColorClass, colorConstruct, true, kMethods, 4, nullptr, 0};
