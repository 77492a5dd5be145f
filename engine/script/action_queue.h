// The queue of pending action lists: timelines append DoAction bodies and clip-event blocks;
// once a frame has been advanced the interpreter drains the queue with runActions.
#pragma once

#include <cstdint>

#include "engine/script/values.h"

struct ActionInterpreter;
struct Atom;
struct AtomTable;
struct Timeline;

// One pending action list: its bytes (inside movie data or a function body), the timeline
// whose clip runs it, and how many bytes may be read.
struct ActionEntry {
    const uint8_t* actions = nullptr;  // none: the entry was cancelled
    Timeline* timeline = nullptr;
    uint32_t length = 0;
    // Where the list goes on after a call it made returns. The list keeps its start, so that
    // jumps after the call (a loop around it) stay relative to the whole list.
    uint32_t resume = 0;
    // The decoded record at resume, plus one; 0 when not known (the record is then looked up).
    uint32_t resumeRecord = 0;
};

// A ring of entries; the entry of counter n is at n & mask.
struct ActionQueue {
    ActionEntry* entries = nullptr;
    uint32_t capacity = 0;  // a power of two
    uint32_t mask = 0;
    uint32_t readCount = 0;
    uint32_t writeCount = 0;
    // The strings of the last ConstantPool run from this queue. A function call borrows the
    // function's pool; a ConstantPool inside the body then gives the frame a pool of its own.
    char** constantPool = nullptr;
    uint32_t poolCount = 0;
    bool poolBorrowed = false;
};

constexpr uint32_t kMainQueueCapacity = 32;
constexpr uint32_t kMaxQueueCapacity = 2048;
// The length the engine gives lists whose end is their End action (DoAction, clip events).
constexpr uint32_t kUnboundedListLength = 100000;

bool initActionQueue(ActionQueue& queue, uint32_t capacity);
// Frees the entries and, unless borrowed, the constant pool.
void freeActionQueue(ActionQueue& queue);
// Doubles the ring up to 2048 entries; false past that or when memory ran out.
bool growQueue(ActionQueue& queue);
// Appends a list; false when it was dropped (the ring could not grow). Inline: every call of
// a user function appends its body.
inline bool enqueueActions(ActionQueue& queue, const uint8_t* actions, Timeline* timeline,
                           uint32_t length) {
    if (!queue.entries || !actions) return false;
    if (queue.writeCount - queue.readCount >= queue.capacity && !growQueue(queue)) return false;
    ActionEntry& entry = queue.entries[queue.writeCount & queue.mask];
    entry.actions = actions;
    entry.timeline = timeline;
    entry.length = length;
    entry.resume = 0;
    entry.resumeRecord = 0;
    ++queue.writeCount;
    return true;
}
// Empties every pending entry of the timeline.
void cancelActions(ActionQueue& queue, const Timeline* timeline);
bool queueHasEntries(const ActionQueue& queue);

// Replaces the queue's pool (releasing an owned one); the queue owns the new pool.
void setConstantPool(ActionQueue& queue, char** pool, uint32_t count);
// Pools are shared: a function keeps the pool in force where it was defined by holding a
// reference, not a copy. makeConstantPool gives count empty slots (at least one) and one
// reference; the last release frees the strings and the pool.
char** makeConstantPool(uint32_t count);
// Fills slot index with text (taken over) and, with a table, the string value borrowing the
// text's atom: a pushed constant is then that value rather than a copy of the text.
void setPoolText(char** pool, uint32_t index, char* text, AtomTable* atoms);

// The block of a pool: this header, then the text slots (the pool points at them), then one
// value per slot (undefined where the text has no atom).
struct alignas(16) ConstantPoolHeader {
    uint32_t references = 0;
    uint32_t slotCount = 0;
};

inline const AsValue* poolValues(char** pool) {
    const ConstantPoolHeader* header = reinterpret_cast<const ConstantPoolHeader*>(pool) - 1;
    return static_cast<const AsValue*>(static_cast<const void*>(pool + header->slotCount));
}
char** retainConstantPool(char** pool);
void freeConstantPool(char** pool, uint32_t count);

// The player's side: queue a list for a timeline on the main queue, forget a timeline that
// goes away (pending entries in every queue, its global clip-event handlers, running frames),
// and run what is queued. runActions returns 1 when the queue was drained, 0 when it did not
// run (not started, or a run is already in progress) or the run was cut short.
bool queueActions(ActionInterpreter& context, Timeline& timeline, const uint8_t* actions,
                  uint32_t length);
void forgetTimeline(ActionInterpreter& context, const Timeline& timeline);
int32_t runActions(ActionInterpreter& context);
