// Built-in global names.
#include "engine/script/globals.h"

#include <cstring>

#include "engine/script/path.h"
#include "engine/script/scope.h"

namespace {

struct ClassName {
    const char* name;
    // Doubles as the index into the context's builtins, so a tag listed in the table must be a
    // valid slot there.
    uint32_t kind;
};

// Mouse and MovieClip are not reachable by name.
constexpr ClassName kClassNames[] = {
    {"Array", kTagArrayClass},   {"Object", kTagObjectClass}, {"String", kTagStringClass},
    {"Number", kTagNumberClass}, {"Boolean", kTagBooleanClass}, {"Math", kTagMathClass},
    {"Key", kTagKeyClass},       {"Sound", kTagSoundClass},   {"Color", kTagColorClass},
    {"Date", kTagDateClass},
};

}  // namespace

// The clip argument counts only when f is null; with a frame, its timelineClip is used even if
// that is null.
AsObject* lookupGlobalInFrame(ActionInterpreter& context, const CallFrame* f, AsObject* clip,
                              const char* name) {
    if (!name) return nullptr;
    AsObject* timelineClip = f ? f->timelineClip : clip;
    if (std::strcmp(name, "_root") == 0 || std::strcmp(name, "_level0") == 0) return context.root;
    if (std::strcmp(name, "this") == 0) {
        // In a constructor call this is the frame's target, not the clip whose timeline is
        // running.
        if (f && f->kind == FrameKind::constructorCall) return f->target;
        return timelineClip;
    }
    if (std::strcmp(name, "_parent") == 0) {
        AsObject* from = timelineClip;
        // A target moves the starting point only if it is a clip in a tellTarget or function call;
        // a constructor's target leaves it at the timeline's clip.
        if (f && f->target && f->target->kind == kTagClip &&
            (f->kind == FrameKind::tellTarget || f->kind == FrameKind::functionCall))
            from = f->target;
        return parentClip(from);
    }
    if (std::strcmp(name, "arguments") == 0) {
        AsObject* activation = f ? f->activation : nullptr;
        if (activation) ++context.activationsShown;
        return activation;
    }
    for (const ClassName& c : kClassNames)
        if (sameName(name, c.name)) return context.builtins[c.kind];
    return nullptr;
}

// Passes no clip, so with no current frame "this" gives null while "_root" still resolves.
AsObject* lookupGlobal(ActionInterpreter& context, const char* name) {
    CallFrame* f = currentFrame(context);
    return lookupGlobalInFrame(context, f, nullptr, name);
}
