// The queue of pending action lists and the global clip-event handler lists.
#include "engine/script/action_queue.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/timeline.h"
#include "engine/core/work_meter.h"
#include "engine/script/script_context.h"
#include "engine/script/atoms.h"
#include "engine/script/values.h"

// Keeps pending action lists in a ring, and handler lists per clip event whose blocks join that
// ring when the event fires. The read and write counters run freely and are masked only on access,
// so the capacity must stay a power of two: a request for 20 gives 32. Constant pools are
// reference-counted, and poolBorrowed decides whether a queue releases its pool. Entries and
// handlers hold plain timeline pointers, so forgetTimeline has to run before a timeline is
// destroyed.
bool initActionQueue(ActionQueue& queue, uint32_t capacity) {
    queue = ActionQueue{};
    uint32_t size = 1;
    while (size < capacity && size < kMaxQueueCapacity) size <<= 1;
    queue.entries = static_cast<ActionEntry*>(std::calloc(size, sizeof(ActionEntry)));
    if (!queue.entries) return false;
    queue.capacity = size;
    queue.mask = size - 1;
    return true;
}

namespace {

ConstantPoolHeader* headerOf(char** pool) { return reinterpret_cast<ConstantPoolHeader*>(pool) - 1; }

}  // namespace

char** makeConstantPool(uint32_t count) {
    const size_t slots = count ? count : 1;
    void* block =
        std::calloc(1, sizeof(ConstantPoolHeader) + slots * (sizeof(char*) + sizeof(AsValue)));
    if (!block) return nullptr;
    ConstantPoolHeader* header = static_cast<ConstantPoolHeader*>(block);
    header->references = 1;
    // poolValues finds the values by stepping slotCount pointers past the start of the text slots,
    // so this has to be set before the call below.
    header->slotCount = uint32_t(slots);
    char** pool = reinterpret_cast<char**>(header + 1);
    AsValue* values = const_cast<AsValue*>(poolValues(pool));
    for (size_t i = 0; i < slots; ++i) values[i] = AsValue{};
    return pool;
}

void setPoolText(char** pool, uint32_t index, char* text, AtomTable* atoms) {
    pool[index] = text;
    const Atom* atom = text && atoms ? internText(*atoms, text, std::strlen(text)) : nullptr;
    if (atom) const_cast<AsValue*>(poolValues(pool))[index] = makeAtomString(atom);
}

char** retainConstantPool(char** pool) {
    if (pool) ++headerOf(pool)->references;
    return pool;
}

void freeConstantPool(char** pool, uint32_t count) {
    if (!pool) return;
    ConstantPoolHeader* header = headerOf(pool);
    // Only the last release goes on; count then says how many strings to free and must not exceed
    // the pool's slots.
    if (--header->references > 0) return;
    for (uint32_t i = 0; i < count; ++i) freeText(pool[i]);
    std::free(header);
}

void setConstantPool(ActionQueue& queue, char** pool, uint32_t count) {
    // The queue takes over the caller's reference to the new pool. A borrowed pool is merely
    // forgotten, since the queue holds no reference to it.
    if (!queue.poolBorrowed) freeConstantPool(queue.constantPool, queue.poolCount);
    queue.constantPool = pool;
    queue.poolCount = count;
    queue.poolBorrowed = false;
}

void freeActionQueue(ActionQueue& queue) {
    std::free(queue.entries);
    if (!queue.poolBorrowed) freeConstantPool(queue.constantPool, queue.poolCount);
    queue = ActionQueue{};
}

bool queueHasEntries(const ActionQueue& queue) { return queue.readCount != queue.writeCount; }

bool growQueue(ActionQueue& queue) {
    uint32_t grown = queue.capacity * 2;
    // Capacity 1024 grows to 2048, which passes; 2048 would give 4096 and is refused, leaving the
    // queue as it was.
    if (grown >= kMaxQueueCapacity + 2) return false;
    ActionEntry* entries = static_cast<ActionEntry*>(std::calloc(grown, sizeof(ActionEntry)));
    if (!entries) return false;
    uint32_t newMask = grown - 1;
    for (uint32_t n = queue.readCount; n != queue.writeCount; ++n) {
        // Counters keep their values and only the slot changes: counter 37 sits in slot 5 of 32
        // entries but in slot 37 of 64.
        entries[n & newMask] = queue.entries[n & queue.mask];
    }
    std::free(queue.entries);
    queue.entries = entries;
    queue.capacity = grown;
    queue.mask = newMask;
    return true;
}

void cancelActions(ActionQueue& queue, const Timeline* timeline) {
    if (!queue.entries) return;
    chargeWork(queue.writeCount - queue.readCount);
    for (uint32_t n = queue.readCount; n != queue.writeCount; ++n) {
        ActionEntry& entry = queue.entries[n & queue.mask];
        // Blanked in place rather than removed, so the counters stand and queueHasEntries still
        // answers true for a queue of cancelled entries.
        if (entry.timeline == timeline) entry = ActionEntry{};
    }
}

bool queueActions(ActionInterpreter& context, Timeline& timeline, const uint8_t* actions,
                  uint32_t length) {
    return enqueueActions(context.mainQueue, actions, &timeline, length);
}

void forgetTimeline(ActionInterpreter& context, const Timeline& timeline) {
    cancelActions(context.mainQueue, &timeline);
    if (context.frames) {
        for (int32_t i = 1; i <= context.depth && i < kFrameCount; ++i) {
            ActionQueue* queue = context.frames[i].queue;
            if (queue && queue != &context.mainQueue) cancelActions(*queue, &timeline);
        }
    }
    // A timeline of a freed batch lost its handlers with the batch.
    if (!timeline.leaving) removeClipEventHandlers(context, &timeline);
}

bool addClipEventHandler(ActionInterpreter& context, ClipEvent event, const uint8_t* actions,
                         uint32_t length, Timeline* target) {
    ClipEventList& list = context.clipEvents[int(event)];
    if (list.count == list.capacity) {
        uint32_t grown = list.capacity ? list.capacity * 2 : 8;
        if (grown > (1u << 20)) return false;
        void* items = std::realloc(list.items, grown * sizeof(ClipEventHandler));
        // A failed realloc leaves the old block valid, so items is replaced only after this check
        // and the existing handlers survive.
        if (!items) return false;
        list.items = static_cast<ClipEventHandler*>(items);
        list.capacity = grown;
    }
    list.items[list.count++] = ClipEventHandler{actions, length, target};
    return true;
}

void fireClipEvent(ActionInterpreter& context, ClipEvent event) {
    ClipEventList& list = context.clipEvents[int(event)];
    for (uint32_t i = 0; i < list.count; ++i) {
        const ClipEventHandler& h = list.items[i];
        // Handlers are queued here, not run, so the list does not change under this loop.
        if (h.target) enqueueActions(context.mainQueue, h.actions, h.target, h.length);
    }
}

void removeLeavingClipEventHandlers(ActionInterpreter& context) {
    for (ClipEventList& list : context.clipEvents) {
        chargeWork(list.count);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list.count; ++i) {
            const Timeline* t = list.items[i].target;
            // Survivors move down in their old order; kept never passes i, so no unread handler is
            // overwritten. A handler without a target stays.
            if (!t || !t->leaving) list.items[kept++] = list.items[i];
        }
        list.count = kept;
    }
}

void removeClipEventHandlers(ActionInterpreter& context, const Timeline* target) {
    for (ClipEventList& list : context.clipEvents) {
        chargeWork(list.count);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list.count; ++i) {
            // Compares pointers only, without reading the target's state.
            if (list.items[i].target != target) list.items[kept++] = list.items[i];
        }
        list.count = kept;
    }
}
