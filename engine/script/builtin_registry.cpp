// Registration of the built-in classes: Object.prototype, the class objects with their native
// constructors, their prototypes and class-level functions, stored in the table by kind.
#include "engine/script/builtins.h"

#include "engine/script/actions_services.h"
#include "engine/script/clip.h"
#include "engine/script/interpreter.h"

namespace {

// A class described here, or one that registers itself.
struct RegistrationStep {
    // Tested first by registerBuiltins; when it is null, registerSelf is called and so must be
    // set.
    const BuiltinClass* description;
    bool (*registerSelf)(ActionInterpreter& context);
};

// The order in which the classes after Object and MovieClip enter the table.
const RegistrationStep kRegistrationOrder[] = {
    {&kArrayClass, nullptr},   {&kMathClass, nullptr},    {&kNumberClass, nullptr},
    {&kStringClass, nullptr},  {&kKeyClass, nullptr},     {&kMouseClass, nullptr},
    {&kBooleanClass, nullptr}, {&kSoundClass, nullptr},   {&kColorClass, nullptr},
    {&kDateClass, nullptr},
};

// Stops at the first failure and leaves the functions already added on owner, so the caller has to
// drop owner as a whole.
bool addNatives(AsObjectList& list, AsObject* owner, const BuiltinMethod* methods, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        AsObject* f = makeObject(list, kTagNativeFunction, nullptr);
        if (!f) return false;
        f->payload.native = methods[i].function;
        if (!setOwnProperty(list, owner, methods[i].name, makeObjectValue(kTagNativeFunction, f))) {
            // The new function has no holder yet. Taking a reference and releasing it brings the
            // count back to zero, which lets release dispose of it.
            retain(f);
            release(list, f);
            return false;
        }
    }
    return true;
}

bool registerClass(ActionInterpreter& context, const BuiltinClass& description) {
    AsObjectList& list = context.objects;
    AsObject* cls = makeObject(list, description.kind, nullptr);
    if (!cls) return false;
    // Holds the class while further objects are made. On failure this reference is released, on
    // success it passes to the table.
    retain(cls);
    // May be null, as for Math, which has no constructor.
    cls->payload.native = description.constructor;
    bool ok = true;
    if (description.hasPrototype) {
        // Object's prototype is Object.prototype itself; every other one inherits from it.
        AsObject* proto = description.kind == kTagObjectClass
                              ? list.objectPrototype
                              : makeObject(list, kTagPlainObject, list.objectPrototype);
        // The prototype is linked to the class before it gets its methods, so it has an owner
        // while they are allocated.
        ok = proto && setOwnProperty(list, cls, "prototype", makeObjectValue(proto->kind, proto)) &&
             addNatives(list, proto, description.methods, description.methodCount);
    }
    ok = ok && addNatives(list, cls, description.functions, description.functionCount);
    if (!ok) {
        release(list, cls);
        return false;
    }
    // An earlier class of this kind gives up the table's reference before its slot is overwritten.
    if (context.builtins[description.kind]) release(list, context.builtins[description.kind]);
    context.builtins[description.kind] = cls;  // keeps the reference taken above
    return true;
}

// Returns the context to the state before registration, from any point at which registerBuiltins
// may have stopped.
void unregisterBuiltins(ActionInterpreter& context) {
    AsObjectList& list = context.objects;
    for (AsObject*& cls : context.builtins) {
        if (cls) release(list, cls);
        cls = nullptr;
    }
    // The clip prototype is just cleared, with no reference given up here. Both prototypes must
    // end as null, because registerBuiltins takes them as the sign that everything is registered.
    list.clipPrototype = nullptr;
    if (list.objectPrototype) release(list, list.objectPrototype);
    list.objectPrototype = nullptr;
}

}  // namespace

bool registerBuiltins(ActionInterpreter& context) {
    AsObjectList& list = context.objects;
    // Makes repeated calls cheap and harmless: with both prototypes present nothing is created
    // again.
    if (list.objectPrototype && list.clipPrototype) return true;
    bool ok = true;
    // Object.prototype has to exist first, since registerClass makes the other prototypes inherit
    // from it.
    if (!list.objectPrototype) {
        list.objectPrototype = makeObject(list, kTagPlainObject, nullptr);
        // This reference belongs to the list and is released in unregisterBuiltins.
        if (list.objectPrototype) retain(list.objectPrototype);
        ok = list.objectPrototype && registerClass(context, kObjectClass);
    }
    ok = ok && (list.clipPrototype || registerClipClass(context));
    for (const RegistrationStep& step : kRegistrationOrder)
        ok = ok && (step.description ? registerClass(context, *step.description) : step.registerSelf(context));
    // It is all or nothing: after one failed step the rest are skipped and the finished classes
    // are taken down, so a later call starts afresh.
    if (!ok) {
        unregisterBuiltins(context);
        reportOutOfMemory(list, 769);
        diagnose(context, "out of memory registering the built-in classes");
    }
    return ok;
}

bool nativeNothing(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue&) { return false; }

// kind is the tag of the new object, classKind the class whose prototype it inherits from. The
// memory note is made here, so constructors can simply return false on null. No reference is taken
// for the caller.
AsObject* makeInstance(ActionInterpreter& context, uint32_t kind, uint32_t classKind) {
    AsObject* object = makeObject(context.objects, kind, builtinPrototype(context, classKind));
    if (!object) noteOutOfMemory(context);
    return object;
}
