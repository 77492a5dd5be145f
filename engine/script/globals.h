// The built-in global names tried after the scope: _root, _level0, this, _parent, arguments
// (exact case) and the built-in classes (any case).
#pragma once

#include "engine/script/object.h"
#include "engine/script/script_context.h"

// The object a built-in name gives in the top frame (or for clip when the interpreter is
// idle), or none.
AsObject* lookupGlobal(ActionInterpreter& context, const char* name);
AsObject* lookupGlobalInFrame(ActionInterpreter& context, const CallFrame* frame,
                              AsObject* clip, const char* name);
