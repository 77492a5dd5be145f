// The interpreter's life cycle: creating and binding the context, and freeing it.
#include <cstdlib>

#include "engine/script/script_context.h"

bool initInterpreter(ActionInterpreter& context, SPlayer* player) {
    context.player = player;
    if (!context.mainQueue.entries && !initActionQueue(context.mainQueue, kMainQueueCapacity))
        return false;
    if (!context.frames) {
        context.frames = static_cast<CallFrame*>(std::calloc(kFrameCount, sizeof(CallFrame)));
        if (!context.frames) return false;
        for (int i = 0; i < kFrameCount; ++i) context.frames[i] = CallFrame{};
        context.frameCapacity = kFrameCount;
    }
    context.depth = 0;
    context.initialised = true;
    return true;
}

void bindInterpreter(ActionInterpreter& context, const bool* playerStarted,
                     int32_t* scriptRunning, Timeline* level0) {
    context.playerStarted = playerStarted;
    context.scriptRunning = scriptRunning;
    context.rootTimeline = level0;
}

void destroyInterpreter(ActionInterpreter& context) {
    freeActionQueue(context.mainQueue);
    std::free(context.frames);
    context.frames = nullptr;
    context.frameCapacity = 0;
    context.depth = 0;
    for (ClipEventList& list : context.clipEvents) {
        std::free(list.items);
        list = ClipEventList{};
    }
    context.initialised = false;
}

ActionInterpreter::~ActionInterpreter() { destroyInterpreter(*this); }

int32_t runActions(ActionInterpreter& context) {
    (void)context;
    return 0;
}
