// Action lists decoded once: every record reachable in a list becomes a DecodedAction with its
// operands read, its pushed constants made and its jumps resolved to decoded indexes. The
// interpreter runs the decoded form; a list that cannot be decoded within the bounds below runs
// from its bytes, with the same behaviour.
#pragma once

#include <cstdint>

#include "engine/script/values.h"

struct AtomTable;

// What the loop does with a decoded record. Records the loop has no fast path for run through
// the action functions (generic and neutral); neutral ones only touch values, variables and
// objects, so the frame's target, skip counter and clips stay as they were.
enum class DecodedOp : uint8_t {
    endOfList,      // the position is at the end of the list
    end,            // the End action
    malformed,      // the record does not fit inside the list
    generic,        // any other action: may change the frame, its target and clips
    neutral,        // runs through its action function; the frame stays as it was
    push,
    pushOne,        // one value ready made
    pushRegister,   // one register
    pushConstant,   // one constant of the queue's pool
    constantPool,   // the pool made when the list was decoded
    pop,
    jump,
    ifTrue,
    storeRegister,  // with a Pop after it, both at once when they can
    add,
    subtract,
    multiply,
    add2,
    less2,
    lessNotIf,      // Less2 followed by Not and If: target is the If record
    equals2,
    notValue,
    increment,
    decrement,
    getVariable,    // tried in place first (variable_shortcuts.h), else the action
    setVariable,
    getMember,
    setMember,
    // A run of records taken as one step (FusedStep), else as its first record: one op per
    // count of pushes and tail (FusedTail), so that the step's shape costs no tests.
    fusedStore0,    // an operation on two stack values, StoreRegister, Pop
    fusedPush2,     // two pushes, an operation, the result left on the stack
    fusedStore2,    // two pushes, an operation, StoreRegister, Pop
    fusedBranch2,   // two pushes, Less2, Not, If
    fusedSet2,      // a name pushed, two pushes, an operation, SetVariable
    fusedPush3,     // three pushes, two operations
    fusedStore3,
    fusedBranch3,
    fusedSet3,
    lastOp = fusedSet3,
};

// One value of a Push: ready made, or read when pushed.
enum class PushKind : uint8_t {
    value,     // a number, boolean, undefined or interned string, pushed as it stands
    text,      // a string that could not be interned: a copy of text is pushed
    reg,       // a register (0-3)
    constant,  // an index into the queue's constant pool
};

struct PushEntry {
    PushKind kind = PushKind::value;
    uint16_t index = 0;           // register or constant index
    const char* text = nullptr;   // PushKind::text: the string inside the list's bytes
    AsValue value;                // PushKind::value
};

// What a fused step does with the result of its operation.
enum class FusedTail : uint8_t {
    push,         // left on the stack
    storePop,     // StoreRegister and Pop: kept in a register only
    notIf,        // Not and If: decides the branch
    setVariable,  // SetVariable or SetMember of the target pushed before the operands
};

// Where a value of a fused step comes from: a register (0-3) or one of these.
enum FusedSource : uint8_t {
    kFusedNumber = 4,        // a ready number: FusedValue tag and number
    kFusedVariable = 5,      // a plain name pushed and read by GetVariable: FusedValue name
    kFusedPoolVariable = 6,  // the same with the name in the queue's pool: FusedValue number
                             // is the constant's index
    kFusedMember = 7,        // the member of a plain object in a variable (named as by
    kFusedPoolMember = 8,    // kFusedVariable or kFusedPoolVariable): FusedValue member
};

struct FusedValue {
    uint32_t tag = kTagInteger;  // kFusedNumber: an integer or fixed value
    int32_t number = 0;
    const Atom* name = nullptr;
    const Atom* member = nullptr;
};

// A run of records taken as one step when the budget holds all of them and the operands are
// numbers: up to three pushes of a register, a ready number or a variable, an arithmetic or
// comparison, what follows it (FusedTail) and a Jump after it. Otherwise the first record runs
// as `single`.
struct FusedStep {
    DecodedOp single = DecodedOp::generic;  // the first record's own op
    DecodedOp operation = DecodedOp::add2;
    FusedTail tail = FusedTail::push;
    uint8_t pushes = 0;       // values pushed before the operation (0-3; with three, the
                              // last two meet in `inner` first, as in a + b * c)
    DecodedOp inner = DecodedOp::multiply;
    uint8_t actions = 0;      // records the step stands for
    uint8_t reg = 0;          // storePop: the register
    bool integers = false;    // every ready number is an integer other than the infinities
    uint8_t source[3] = {kFusedNumber, kFusedNumber, kFusedNumber};
    bool variables = false;   // a value or the target is a variable
    bool storeRead = false;   // storePop: the register stored is also read as a value
    FusedValue value[3];
    uint8_t targetSource = kFusedVariable;  // setVariable: the variable or member set
    FusedValue target;
    uint32_t nextIndex = 0;   // where the list goes on (notIf: when the branch is not taken)
    uint32_t branchIndex = 0; // notIf: the branch's target
};
// Four records long: the loop finds a record's step from the record's address.
static_assert(sizeof(FusedStep) == 128);

// A constant pool made from a ConstantPool record: it holds one reference (makeConstantPool).
struct DecodedPool {
    char** strings = nullptr;
    uint32_t count = 0;
};

constexpr uint32_t kNoDecodedRecord = 0xFFFFFFFFu;

struct DecodedAction {
    DecodedOp op = DecodedOp::generic;
    uint8_t code = 0;
    uint16_t count = 0;        // push: entries; storeRegister: the register; constantPool: strings
    uint32_t offset = 0;       // where the record starts in the list
    uint32_t payload = 0;      // where its payload starts
    uint32_t next = 0;         // where the list goes on after it
    uint32_t nextIndex = 0;    // the decoded record at next (for DefineFunction: past the body)
    uint32_t target = 0;       // jump and ifTrue: the decoded record jumped to; push: first entry;
                               // constantPool: the pool
    uint32_t charge = 0;       // push: values past the first, each counted as one more action
    uint32_t skipIndex = kNoDecodedRecord;  // the decoded record at next, if any: where the
                                            // list goes on when the action is skipped
};
// 32 bytes, so that finding a record by index is a shift.
static_assert(sizeof(DecodedAction) == 32);

// One decoded list, in order of offset: the index of a position is found by binary search.
struct DecodedList {
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    uint32_t extent = 0;           // bytes the decoding read, kept in bytes to check a hit
    uint8_t* bytes = nullptr;
    DecodedAction* actions = nullptr;
    uint32_t count = 0;
    PushEntry* pushes = nullptr;
    uint32_t pushCount = 0;
    DecodedPool* pools = nullptr;
    uint32_t poolCount = 0;
    FusedStep* fused = nullptr;    // one per record when any record is fused, else none
    uint64_t size = 0;             // bytes held, for the cache's bound
};

// The decoded lists of one script context, keyed by their start and length. A hit is checked
// against the bytes it was decoded from, so a list freed and another loaded at the same place
// is decoded afresh. Bounded: past kMaxDecodedBytes the cache is emptied and starts again.
struct DecodedCache {
    DecodedList** table = nullptr;
    uint32_t capacity = 0;         // a power of two
    uint32_t used = 0;
    uint64_t bytes = 0;
    uint32_t generation = 0;       // raised whenever a list is freed: a list held across a
                                   // call is still valid while it stays the same
};

constexpr uint64_t kMaxDecodedBytes = uint64_t(32) << 20;
// Longer lists are not decoded (they run from their bytes).
constexpr uint32_t kMaxDecodedListLength = uint32_t(1) << 20;

// The decoded form of the list, decoded now when it is not cached or the bytes changed; none
// when it cannot be decoded. The result stays valid until the next call. Pushed strings and
// pool strings are interned in atoms, whose table must outlive the cache.
const DecodedList* decodedList(DecodedCache& cache, AtomTable& atoms, const uint8_t* start,
                               uint32_t length);
// The index of the record at offset, or -1 when no decoded record starts there.
int32_t decodedIndexAt(const DecodedList& list, uint32_t offset);
void clearDecodedCache(DecodedCache& cache);
