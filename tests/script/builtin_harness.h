// Calls the built-in classes' natives directly on a bare interpreter, so that tests can check
// the exact tag and payload of a result.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/script/actions_services.h"
#include "engine/script/interpreter.h"
#include "engine/script/object.h"

namespace builtintest {

struct Result {
    bool produced = false;
    uint32_t tag = kTagUndefined;
    int32_t number = 0;
    std::string text;      // toText of the result ("<none>" when it has no text)
};

inline AsValue integer(int32_t n) { return makeInteger(n); }
inline AsValue fixed(int32_t f) { return makeFixed(f); }
inline AsValue nan() { return makeNaN(); }
inline AsValue text(const char* s) { return makeStringOwned(copyText(s)); }

class Builtins {
public:
    ActionInterpreter context;

    Builtins() { initInterpreter(context, nullptr); }

    // The native of a class-level function, or of a method of the class's prototype.
    NativeFunction find(uint32_t classKind, const char* name) {
        AsObject* cls = builtinClass(context, classKind);
        PropertyNode* node = cls ? findOwn(cls, name) : nullptr;
        if (!node) {
            AsObject* proto = builtinPrototype(context, classKind);
            node = proto ? findInChain(proto, name) : nullptr;
        }
        if (!node || !isObjectTag(node->value.tag) || !node->value.object) return nullptr;
        return node->value.object->payload.native;
    }

    // Calls and frees the arguments (they are taken over) and the result.
    Result call(uint32_t classKind, const char* name, std::vector<AsValue> args,
                AsValue self = AsValue{}) {
        Result r;
        NativeFunction f = find(classKind, name);
        AsValue out;
        if (f) r.produced = f(context, self, int(args.size()), args.data(), out);
        r.tag = out.tag;
        r.number = out.tag == kTagString ? 0 : out.number;
        char* t = toText(out, context.version);
        r.text = t ? t : "<none>";
        freeText(t);
        hold(out);
        for (AsValue& a : args) freeValueText(a);
        return r;
    }

    // A new object from a constructor, kept alive by the harness.
    AsValue construct(uint32_t classKind, std::vector<AsValue> args) {
        AsObject* cls = builtinClass(context, classKind);
        AsValue out;
        if (cls && cls->payload.native) cls->payload.native(context, AsValue{}, int(args.size()), args.data(), out);
        for (AsValue& a : args) freeValueText(a);
        hold(out);
        return out;
    }

    ~Builtins() {
        for (AsObject* o : held_) release(context.objects, o);
    }

private:
    void hold(AsValue& v) {
        if (isObjectTag(v.tag) && v.object) {
            retain(v.object);
            held_.push_back(v.object);
        } else {
            freeValueText(v);
        }
    }
    std::vector<AsObject*> held_;
};

}  // namespace builtintest
