// Class objects whose functions are natives: Key, Mouse and the other built-in classes that
// are called as Class.method().
#pragma once

#include <cstdint>

#include "engine/script/object.h"
#include "engine/script/script_context.h"

struct NativeMethod {
    const char* name;
    NativeFunction function;
};

// A new object of the class's kind holding each method as a native function, stored with a
// reference in the context's built-in table (replacing what was there); false when memory
// ran out, and nothing is stored.
bool registerNativeClass(ActionInterpreter& context, uint32_t kind, const NativeMethod* methods,
                         int32_t count);
// A native that does nothing and yields undefined: names that exist without behaviour.
bool nativeNothing(ActionInterpreter& context, const AsValue& thisValue, int argc, AsValue* args,
                   AsValue& result);
