// Mouse.hide and Mouse.show exist so that calls find them; they yield undefined.
#include "engine/script/class_mouse.h"

#include "engine/script/class_natives.h"

namespace {

constexpr NativeMethod kMouseMethods[] = {
    {"hide", nativeNothing},
    {"show", nativeNothing},
};

}  // namespace

bool registerMouseClass(ActionInterpreter& context) {
    return registerNativeClass(context, kTagMouseClass, kMouseMethods,
                               int32_t(sizeof kMouseMethods / sizeof kMouseMethods[0]));
}
