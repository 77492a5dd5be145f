// What the actions reach beyond the interpreter: the end of a run, built-in classes, phone
// extensions, sounds, the clock and the random generator.
#include "engine/script/actions_services.h"

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/script/builtins.h"
#include "engine/script/clip.h"
#include "engine/script/interpreter.h"
#include "engine/script/property_set.h"
#include "engine/script/url_loading.h"

void registerBuiltinClasses(ActionInterpreter& context) { registerBuiltins(context); }

AsObject* builtinClass(ActionInterpreter& context, uint32_t kind) {
    // The kind indexes the table directly, so a value past the last entry is turned away before
    // the read.
    if (kind >= uint32_t(kBuiltinCount)) return nullptr;
    return context.builtins[kind];
}

AsObject* builtinPrototype(ActionInterpreter& context, uint32_t kind) {
    AsObject* cls = builtinClass(context, kind);
    if (!cls) return nullptr;
    // An object of this kind serves as its own prototype and is returned as it is, without a
    // "prototype" property.
    if (kind == kTagMovieClipClass && cls->kind == kTagMovieClipClass) return cls;
    PropertyNode* node = findProperty(cls->properties, "prototype");
    if (!node || !isObjectTag(node->value.tag)) return nullptr;
    return node->value.object;
}

// Both texts belong to this call whatever it returns, so a caller must not free them after false.
bool addUrlRequest(ActionInterpreter& context, char* url, char* target, uint8_t flags) {
    if (context.pendingUrlCount >= kMaxPendingUrls) {
        freeText(url);
        freeText(target);
        return false;
    }
    PendingUrlRequest& r = context.pendingUrls[context.pendingUrlCount++];
    r.url = url;
    r.target = target;
    r.postData = nullptr;
    r.flags = flags;
    addRequestVariables(context, r);
    return true;
}

namespace {

void freeRequests(ActionInterpreter& context, bool dispatch) {
    // Requests made while dispatching wait for the next run.
    int32_t count = context.pendingUrlCount;
    // The queue is copied out and emptied before the first dispatch, so a request added by a
    // dispatch starts again at slot 0 without overwriting one still to be handled here.
    PendingUrlRequest requests[kMaxPendingUrls];
    for (int32_t i = 0; i < count; ++i) requests[i] = context.pendingUrls[i];
    context.pendingUrlCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        PendingUrlRequest& r = requests[i];
        if (dispatch && r.url && r.target) dispatchUrlRequest(context, r);
        freeText(r.url);
        freeText(r.target);
        freeText(r.postData);
    }
}

}  // namespace

void finishRun(ActionInterpreter& context) {
    // The queue is read after the removals, so a request they add still goes out in this pass.
    runDeferredRemovals(context);
    freeRequests(context, true);
}

void discardRunLeftovers(ActionInterpreter& context) {
    for (int32_t i = 0; i < context.deferredRemovalCount; ++i) {
        AsObject*& clip = context.deferredRemovals[i].clip;
        if (clip) release(context.objects, clip);
        clip = nullptr;
    }
    context.deferredRemovalCount = 0;
    freeRequests(context, false);
}

void stopAllSounds(ActionInterpreter& context) {
    if (context.player) stopAll(context.player->mixer);
}

int32_t timeSinceStart(ActionInterpreter& context) {
    if (!context.player) return 0;
    // Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFFF0 and a clock of
    // 0x10 give 0x20, or 32 ms.
    return int32_t(uint32_t(clockMs(context.player)) - uint32_t(context.startClock));
}

uint32_t nextRandom(ActionInterpreter& context) {
    if (context.randomState == 0) {
        uint32_t seed = context.player ? uint32_t(clockMs(context.player)) : 0;
        context.randomState = seed ? seed : 1;  // a clock at 0 would keep the generator at 0
    }
    uint32_t s = context.randomState;
    // One shift register step: state 2 becomes 1, and state 1 becomes 0xA3000000. A nonzero state
    // never turns into 0, so seeding happens once.
    uint32_t t = s >> 1;
    if (s & 1) t ^= 0xA3000000u;
    context.randomState = t;
    auto mix = [](int32_t x) {
        return int32_t(uint32_t(x ^ int32_t(uint32_t(x) << 13)) - uint32_t(x >> 21));
    };
    // Only t is kept as state; the mixing below shapes the returned number alone. Products are
    // taken unsigned so that overflow wraps.
    int32_t x = int32_t(t * 71u);
    int32_t x1 = mix(x);
    uint32_t ux1 = uint32_t(x1);
    int32_t y = int32_t(((ux1 * (ux1 * ux1 * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu) + ux1);
    return uint32_t(mix(y));
}
