// The script context of a player: the action queue, the call frames, the value stack, the
// registers, the built-in classes, every script object, and the global clip-event handlers.
#pragma once

#include <cstdint>

#include "engine/script/action_queue.h"
#include "engine/script/decoded_actions.h"
#include "engine/script/object.h"
#include "engine/script/property_set.h"
#include "engine/script/values.h"

struct SPlayer;
struct Timeline;

enum class FrameKind : uint8_t {
    plain = 0,
    functionCall = 1,
    constructorCall = 2,
    tellTarget = 3,
    withBlock = 5,
    frameCall = 6,
};

// One nesting level of the interpreter. Object pointers held here keep a reference.
struct CallFrame {
    ActionQueue* queue = nullptr;    // the queue this frame drains (the base frame: mainQueue)
    FrameKind kind = FrameKind::plain;
    FrameKind savedKind = FrameKind::plain;  // the kind before a tellTarget began
    PropertySet* locals = nullptr;   // function frames: the local variables
    AsObject* activation = nullptr;  // function frames: holds the parameters (`arguments`)
    AsObject* target = nullptr;      // tellTarget clip, `with` object, or `this` of a call
    AsObject* savedTarget = nullptr; // the target before a tellTarget began
    AsObject* timelineClip = nullptr;  // the clip of the timeline running the current entry
    AsObject* callee = nullptr;      // the function running: kept alive with its pool
    bool ownsLocals = false;         // with frames share their caller's locals
    int32_t skipCount = 0;           // actions WaitForFrame asked to skip
};

// Operand stack shared by all frames. Slots own their strings and hold a reference on
// their objects.
struct ValueStack {
    AsValue* values = nullptr;
    int32_t top = -1;                // -1 when empty
    int32_t capacity = 0;
};

struct PendingUrlRequest {
    char* url = nullptr;
    char* target = nullptr;
    char* postData = nullptr;
    uint8_t flags = 0;
};

// Pending removal of a clip whose list (or whose level) is running: done when the run ends.
struct DeferredRemoval {
    AsObject* clip = nullptr;        // holds a reference
};

// Blocks run for one global clip event (key down, key up, mouse up, mouse down, mouse move).
struct ClipEventHandler {
    const uint8_t* actions = nullptr;
    uint32_t length = 0;
    Timeline* target = nullptr;
};

struct ClipEventList {
    ClipEventHandler* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

enum class ClipEvent : uint8_t { keyDown, keyUp, mouseUp, mouseDown, mouseMove };

// Receives each value the Trace action pops, as text ("" for a value without text).
using TraceSink = void (*)(void* owner, const char* text);
// Receives the interpreter's diagnostic messages; nothing in the player reads them.
using DiagnosticHook = void (*)(void* owner, const char* message);

constexpr int kMaxCallDepth = 256;     // nested function, with and frame calls
constexpr int kFrameCount = kMaxCallDepth + 2;  // frame 0 unused, the base frame, the calls
constexpr int kRegisterCount = 4;
constexpr int kMaxPendingUrls = 32;
constexpr int kBuiltinCount = 13;      // indexed by kind 0-12
constexpr int kMaxDeferredRemovals = 64;
constexpr int kSpareFrameParts = 16;   // one-entry queues and local sets kept for reuse

// Limits that keep a hostile movie from hanging or exhausting the player: past any of them
// the run ends and playing goes on.
constexpr uint32_t kMaxActionsPerRun = 1000000;
// Text one run may make: a loop that copies a growing text costs bytes, not actions.
constexpr uint64_t kMaxTextBytesPerRun = uint64_t(64) << 20;
constexpr int32_t kMaxStackValues = 65536;

struct ActionInterpreter {
    const bool* playerStarted = nullptr;  // runActions does nothing while it is false
    int32_t* scriptRunning = nullptr;     // raised while a run is in progress
    bool aborted = false;                 // memory ran out: the current run stops
    ActionQueue mainQueue;
    CallFrame* frames = nullptr;          // frames[1] is the base frame while running
    int32_t frameCapacity = 0;
    int32_t depth = 0;                    // frames in use; 0 when idle
    ValueStack stack;
    AsValue registers[kRegisterCount];
    DecodedCache decoded;                 // the action lists run so far, decoded
    // The one-entry queues and the local-variable sets of frames that ended, kept for the next
    // calls: a call then allocates neither.
    ActionQueue* spareQueues[kSpareFrameParts] = {};
    int32_t spareQueueCount = 0;
    PropertySet* spareLocals[kSpareFrameParts] = {};
    int32_t spareLocalsCount = 0;
    bool decodeLists = true;              // false: every list runs from its bytes (the two
                                          // loops behave alike; tests compare them)
    AsObject* builtins[kBuiltinCount] = {};
    AsObjectList objects;
    AsObject* root = nullptr;             // the clip of _level0
    Timeline* rootTimeline = nullptr;
    int32_t version = 5;                  // SWF version of the level-0 movie
    SPlayer* player = nullptr;            // host services, drag, quality; none in bare tests

    ClipEventList clipEvents[5];          // by ClipEvent

    PendingUrlRequest pendingUrls[kMaxPendingUrls];
    int32_t pendingUrlCount = 0;
    DeferredRemoval deferredRemovals[kMaxDeferredRemovals];
    int32_t deferredRemovalCount = 0;
    uint32_t actionsThisRun = 0;
    uint32_t actionLimit = kMaxActionsPerRun;  // a fuzzer may lower it to keep inputs fast
    uint64_t textBytesAtRunStart = 0;     // textBytesMade() when the run began
    uint64_t workAtRunStart = 0;          // workCharged() when the run began: the engine
                                          // work a run makes counts against actionLimit
    uint64_t textByteLimit = kMaxTextBytesPerRun;
    bool runCut = false;                  // a limit ended the run
    uint32_t randomState = 0;             // the random generator; 0 until first use
    int32_t startClock = 0;               // host clock when the player started (GetTime)
    bool clockStarted = false;            // startClock was taken at the first run
    // Times a script was handed an activation object (`arguments`): no other way leads to one,
    // so while this stays the same no activation object changed but for its values. (A call
    // lasts at most one run, whose actions are far fewer than the count wraps at.)
    uint32_t activationsShown = 0;

    TraceSink traceSink = nullptr;
    void* traceOwner = nullptr;
    DiagnosticHook diagnostic = nullptr;
    void* diagnosticOwner = nullptr;

    bool initialised = false;
    int32_t ownScriptRunning = 0;         // the counter used while no player is bound

    ActionInterpreter() = default;
    ~ActionInterpreter();
    ActionInterpreter(const ActionInterpreter&) = delete;
    ActionInterpreter& operator=(const ActionInterpreter&) = delete;
};

// The player's own name for its script context.
using ScriptContext = ActionInterpreter;

// At player creation: main queue, frames, empty stack, undefined registers. False when memory
// ran out.
bool initInterpreter(ActionInterpreter& context, SPlayer* player);
// When level 0 is created: the player's started flag and script-running counter, and the
// level's timeline, whose clip becomes root.
void bindInterpreter(ActionInterpreter& context, const bool* playerStarted,
                     int32_t* scriptRunning, Timeline* level0);
// Frees frames, queue, stack, registers and every object. Safe to call twice.
void destroyInterpreter(ActionInterpreter& context);

// Global clip-event handlers: placements add theirs; firing queues each block for its target.
bool addClipEventHandler(ActionInterpreter& context, ClipEvent event, const uint8_t* actions,
                         uint32_t length, Timeline* target);
void fireClipEvent(ActionInterpreter& context, ClipEvent event);
void removeClipEventHandlers(ActionInterpreter& context, const Timeline* target);
// Drops in one pass the handlers of every timeline marked leaving (a batch about to be freed),
// so that freeing thousands of clips with handlers does not scan the lists once per clip.
void removeLeavingClipEventHandlers(ActionInterpreter& context);
