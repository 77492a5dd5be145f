// Built-in class objects made of native functions.
#include "engine/script/class_natives.h"

// Builds a class object with its native functions and enters it in the context's built-in table
// only once complete, so a failure leaves the previous entry in place.
bool registerNativeClass(ActionInterpreter& context, uint32_t kind, const NativeMethod* methods,
                         int32_t count) {
    if (kind >= uint32_t(kBuiltinCount)) return false;
    AsObjectList& list = context.objects;
    AsObject* cls = makeObject(list, kind, list.objectPrototype);
    if (!cls) return false;
    // This reference keeps cls alive during filling and lets a single release undo it on failure.
    retain(cls);
    for (int32_t i = 0; i < count; ++i) {
        AsObject* f = makeObject(list, kTagNativeFunction, nullptr);
        if (f) f->payload.native = methods[i].function;
        if (!f || !setOwnProperty(list, cls, methods[i].name, makeObjectValue(kTagNativeFunction, f))) {
            // A count of 0 means cls never took hold of f, so releasing cls would not free it.
            if (f && f->refCount == 0) release(list, f);
            release(list, cls);
            return false;
        }
    }
    if (context.builtins[kind]) release(list, context.builtins[kind]);
    context.builtins[kind] = cls;  // keeps the reference taken above
    return true;
}

bool nativeNothing(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue&) { return false; }
