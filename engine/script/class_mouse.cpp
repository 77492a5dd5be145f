// Mouse.hide and Mouse.show exist so that calls find them; they yield undefined.
#include "engine/script/builtins.h"

namespace {

constexpr BuiltinMethod kMouseFunctions[] = {
    {"hide", nativeNothing},
    {"show", nativeNothing},
};

}  // namespace

const BuiltinClass kMouseClass = {kTagMouseClass, nullptr, false, nullptr, 0, kMouseFunctions,
                                  int32_t(sizeof kMouseFunctions / sizeof kMouseFunctions[0])};
