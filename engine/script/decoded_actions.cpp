// Decoding an action list into DecodedActions, and the cache of decoded lists.
#include "engine/script/decoded_actions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/script/action_queue.h"
#include "engine/script/action_reader.h"
#include "engine/script/atoms.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

bool isNeutralCode(uint8_t code) {
    switch (code) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
    case 0x12: case 0x13: case 0x14: case 0x15: case 0x17: case 0x18: case 0x1C: case 0x1D:
    case 0x21: case 0x22: case 0x23: case 0x26: case 0x29: case 0x30: case 0x32: case 0x33:
    case 0x34: case 0x35: case 0x36: case 0x37: case 0x3A: case 0x3B: case 0x3C: case 0x3F:
    case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47: case 0x48:
    case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F: case 0x50:
    case 0x51: case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66:
        return true;
    default:
        // Codes without an action are skipped and touch nothing.
        return !(code <= 0x09 || code == 0x20 || code == 0x24 || code == 0x25 || code == 0x27 ||
                 code == 0x28 || code == 0x2D || code == 0x3D || code == 0x3E || code == 0x40 ||
                 code == 0x52 || code == 0x81 || code == 0x83 || (code >= 0x87 && code <= 0x8D) ||
                 code == 0x94 || code == 0x96 || code == 0x99 || (code >= 0x9A && code <= 0x9F));
    }
}

// The operation of a code that needs no operand.
DecodedOp simpleOp(uint8_t code) {
    switch (code) {
    case 0x0A: return DecodedOp::add;
    case 0x0B: return DecodedOp::subtract;
    case 0x0C: return DecodedOp::multiply;
    case 0x12: return DecodedOp::notValue;
    case 0x17: return DecodedOp::pop;
    case 0x47: return DecodedOp::add2;
    case 0x48: return DecodedOp::less2;
    case 0x49: return DecodedOp::equals2;
    case 0x50: return DecodedOp::increment;
    case 0x51: return DecodedOp::decrement;
    case 0x1C: return DecodedOp::getVariable;
    case 0x1D: return DecodedOp::setVariable;
    case 0x4E: return DecodedOp::getMember;
    case 0x4F: return DecodedOp::setMember;
    default: return isNeutralCode(code) ? DecodedOp::neutral : DecodedOp::generic;
    }
}

struct Decoder {
    Decoder(const uint8_t* bytes, uint32_t size, AtomTable& table)
        : start(bytes), length(size), reader{bytes, size, 0}, atoms(table) {}
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const uint8_t* start;
    uint32_t length;
    ActionReader reader;
    AtomTable& atoms;
    int32_t* indexAt = nullptr;        // by offset, during decoding: the record starting there
    DecodedAction* actions = nullptr;  // in order of decoding
    uint32_t count = 0;
    PushEntry* pushes = nullptr;
    uint32_t pushCount = 0;
    uint32_t pushCapacity = 0;
    uint32_t* pending = nullptr;       // offsets still to decode
    uint32_t pendingCount = 0;
    uint32_t extent = 0;
    bool failed = false;

    DecodedPool* pools = nullptr;
    uint32_t poolCount = 0;
    uint32_t poolCapacity = 0;

    ~Decoder() {
        std::free(indexAt);
        std::free(actions);
        std::free(pushes);
        std::free(pending);
        for (uint32_t i = 0; i < poolCount; ++i) freeConstantPool(pools[i].strings, pools[i].count);
        std::free(pools);
    }

    // A ConstantPool whose strings all read well, made now; false for any other.
    bool decodePool(DecodedAction& a) {
        uint32_t at = a.payload;
        uint16_t count = 0;
        if (!readU16(reader, &at, a.next, &count)) return false;
        uint32_t check = at;
        for (uint32_t i = 0; i < count; ++i) {
            const char* text = nullptr;
            if (!readString(reader, &check, a.next, &text)) return false;
        }
        if (poolCount == poolCapacity) {
            uint32_t grown = poolCapacity ? poolCapacity * 2 : 4;
            void* more = std::realloc(pools, size_t(grown) * sizeof(DecodedPool));
            if (!more) return false;
            pools = static_cast<DecodedPool*>(more);
            poolCapacity = grown;
        }
        char** pool = makeConstantPool(count);
        if (!pool) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const char* text = nullptr;
            readString(reader, &at, a.next, &text);
            char* copy = copyText(text);
            if (!copy) {
                freeConstantPool(pool, i);
                return false;
            }
            setPoolText(pool, i, copy, &atoms);
        }
        pools[poolCount] = DecodedPool{pool, count};
        a.op = DecodedOp::constantPool;
        a.target = poolCount++;
        a.count = count;
        return true;
    }

    void want(uint32_t offset) {
        if (indexAt[offset] < 0) pending[pendingCount++] = offset;
    }

    PushEntry* addPush() {
        if (pushCount == pushCapacity) {
            // Pushes overlap only in hostile lists; they may not hold more than twice the list.
            uint32_t grown = pushCapacity ? pushCapacity * 2 : 16;
            if (grown > 2 * length + 64) {
                failed = true;
                return nullptr;
            }
            void* more = std::realloc(pushes, size_t(grown) * sizeof(PushEntry));
            if (!more) {
                failed = true;
                return nullptr;
            }
            pushes = static_cast<PushEntry*>(more);
            pushCapacity = grown;
        }
        PushEntry* e = &pushes[pushCount++];
        *e = PushEntry{};
        return e;
    }

    // A Push whose values all read well; false (and nothing kept) for any other.
    bool decodePush(DecodedAction& a) {
        const uint32_t firstPush = pushCount;
        uint32_t at = a.payload;
        uint32_t entries = 0;
        while (at < a.next) {
            uint8_t type = reader.start[at++];
            ++entries;
            bool ok = true;
            PushEntry e;
            switch (type) {
            case 0:
                ok = readString(reader, &at, a.next, &e.text);
                if (!ok) break;
                if (const Atom* atom = internText(atoms, e.text, std::strlen(e.text))) {
                    e.value = makeAtomString(atom);
                } else {
                    e.kind = PushKind::text;
                }
                break;
            case 1: {
                uint32_t bits = 0;
                ok = readU32(reader, &at, a.next, &bits);
                e.value = numberValue(floatToNumber(bits));
                break;
            }
            case 2:
            case 3: break;
            case 4: {
                uint8_t n = 0;
                ok = readU8(reader, &at, a.next, &n);
                // A register past the last pushes undefined.
                if (n < 4) e.kind = PushKind::reg;
                e.index = n;
                break;
            }
            case 5: {
                uint8_t b = 0;
                ok = readU8(reader, &at, a.next, &b);
                e.value = makeBoolean(b != 0);
                break;
            }
            case 6: {
                uint32_t high = 0, low = 0;
                ok = readU32(reader, &at, a.next, &high) && readU32(reader, &at, a.next, &low);
                e.value = numberValue(doubleToNumber(high, low));
                break;
            }
            case 7: {
                uint32_t n = 0;
                ok = readU32(reader, &at, a.next, &n);
                e.value = makeInteger(int32_t(n));
                break;
            }
            case 8:
            case 9: {
                // An index byte, or a 16-bit index.
                uint8_t small = 0;
                ok = type == 8 ? readU8(reader, &at, a.next, &small)
                               : readU16(reader, &at, a.next, &e.index);
                if (type == 8) e.index = small;
                e.kind = PushKind::constant;
                break;
            }
            default: continue;  // an unknown type consumes only its type byte
            }
            if (!ok || entries > 0xFFFF) {
                pushCount = firstPush;
                return false;
            }
            PushEntry* slot = addPush();
            if (!slot) return false;
            *slot = e;
        }
        // Values past the first each count as one more action, unknown types included.
        a.target = firstPush;
        a.count = uint16_t(pushCount - firstPush);
        a.charge = entries > 0 ? entries - 1 : 0;
        const bool one = a.count == 1 && a.charge == 0;
        a.op = DecodedOp::push;
        if (one && pushes[firstPush].kind == PushKind::value) a.op = DecodedOp::pushOne;
        if (one && pushes[firstPush].kind == PushKind::reg) a.op = DecodedOp::pushRegister;
        if (one && pushes[firstPush].kind == PushKind::constant) a.op = DecodedOp::pushConstant;
        return true;
    }

    // Reads the record at offset into a; false when the chain ends with it.
    bool decodeRecord(uint32_t offset, DecodedAction& a) {
        a = DecodedAction{};
        a.offset = offset;
        a.nextIndex = kNone;
        if (offset >= length) {
            a.op = DecodedOp::endOfList;
            a.next = length;
            return false;
        }
        reader.position = offset;
        a.code = start[offset];
        if (a.code == 0) {
            a.op = DecodedOp::end;
            a.next = offset + 1;
            extent = std::max(extent, a.next);
            return false;
        }
        ActionRecord record;
        if (!readActionRecord(reader, record)) {
            // Decided by the code and the two length bytes, where the list has them.
            a.op = DecodedOp::malformed;
            a.next = length;
            extent = std::max(extent, std::min(offset + 3, length));
            return false;
        }
        a.payload = record.payload;
        a.next = record.next;
        if (a.next > extent) extent = a.next;
        uint32_t fallThrough = a.next;
        const uint32_t size = a.next - a.payload;
        switch (a.code) {
        case 0x96:
            if (!decodePush(a)) {
                if (failed) return false;
                a.op = DecodedOp::generic;
            }
            break;
        case 0x88:
            if (!decodePool(a)) a.op = DecodedOp::generic;
            break;
        case 0x99:
        case 0x9D: {
            uint32_t target = 0;
            if (size >= 2 && jumpTarget(reader, a.next,
                                        int16_t(start[a.payload] | (start[a.payload + 1] << 8)),
                                        &target)) {
                a.op = a.code == 0x99 ? DecodedOp::jump : DecodedOp::ifTrue;
                a.target = target;  // an offset until every chain is decoded
                want(target);
            }
            break;
        }
        case 0x87:
            a.op = size >= 1 && start[a.payload] < 4 ? DecodedOp::storeRegister : DecodedOp::generic;
            if (size >= 1) a.count = start[a.payload];
            break;
        case 0x9B: {
            // The list goes on past the function's body.
            uint32_t at = a.payload;
            const char* text = nullptr;
            uint16_t params = 0, body = 0;
            bool ok = readString(reader, &at, a.next, &text) && readU16(reader, &at, a.next, &params);
            for (uint32_t i = 0; ok && i < params; ++i) ok = readString(reader, &at, a.next, &text);
            ok = ok && readU16(reader, &at, a.next, &body);
            if (ok) fallThrough = a.next + std::min<uint32_t>(body, length - a.next);
            break;
        }
        case 0x94:
            // A with block runs its body as a list of its own; the list goes on past it.
            if (size >= 2) {
                uint32_t body = uint32_t(start[a.payload] | (start[a.payload + 1] << 8));
                want(a.next + std::min<uint32_t>(body, length - a.next));
            }
            break;
        default:
            if (a.code < 0x80) a.op = simpleOp(a.code);
            else a.op = isNeutralCode(a.code) ? DecodedOp::neutral : DecodedOp::generic;
            break;
        }
        pendingFallThrough = fallThrough;
        return true;
    }

    uint32_t pendingFallThrough = 0;  // where the chain goes on after the record decoded last

    // Decodes records from offset until the chain meets a decoded record or ends.
    void decodeChain(uint32_t offset) {
        uint32_t previous = kNone;
        for (;;) {
            if (indexAt[offset] >= 0) {
                if (previous != kNone) actions[previous].nextIndex = uint32_t(indexAt[offset]);
                return;
            }
            const uint32_t index = count++;
            indexAt[offset] = int32_t(index);
            if (previous != kNone) actions[previous].nextIndex = index;
            DecodedAction& a = actions[index];
            bool goesOn = decodeRecord(offset, a);
            if (failed) return;
            if (!goesOn) {
                // The chain's last record leads to the end of the list.
                if (a.op != DecodedOp::endOfList) {
                    want(length);
                    endsAt.push(index);
                }
                return;
            }
            previous = index;
            offset = pendingFallThrough;
        }
    }

    // Records whose chain ended: their nextIndex is the end of the list.
    struct IndexList {
        uint32_t* items = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
        bool failed = false;
        ~IndexList() { std::free(items); }
        void push(uint32_t v) {
            if (count == capacity) {
                uint32_t grown = capacity ? capacity * 2 : 16;
                void* more = std::realloc(items, size_t(grown) * sizeof(uint32_t));
                if (!more) {
                    failed = true;
                    return;
                }
                items = static_cast<uint32_t*>(more);
                capacity = grown;
            }
            items[count++] = v;
        }
    } endsAt;

    bool run() {
        // Every record starts at its own offset: at most length + 1 of them.
        const size_t slots = size_t(length) + 1;
        indexAt = static_cast<int32_t*>(std::malloc(slots * sizeof(int32_t)));
        actions = static_cast<DecodedAction*>(std::malloc(slots * sizeof(DecodedAction)));
        // Each record adds at most two offsets to decode.
        pending = static_cast<uint32_t*>(std::malloc((2 * slots + 2) * sizeof(uint32_t)));
        if (!indexAt || !actions || !pending) return false;
        std::memset(indexAt, 0xFF, slots * sizeof(int32_t));
        pending[pendingCount++] = 0;
        while (pendingCount > 0 && !failed) {
            uint32_t offset = pending[--pendingCount];
            if (indexAt[offset] < 0) decodeChain(offset);
        }
        if (failed || endsAt.failed) return false;
        for (uint32_t i = 0; i < endsAt.count; ++i)
            actions[endsAt.items[i]].nextIndex = uint32_t(indexAt[length]);
        for (uint32_t i = 0; i < count; ++i) {
            DecodedAction& a = actions[i];
            if (a.op == DecodedOp::jump || a.op == DecodedOp::ifTrue)
                a.target = uint32_t(indexAt[a.target]);
        }
        return true;
    }
};

bool isFusedOperation(DecodedOp op) {
    return op == DecodedOp::add || op == DecodedOp::subtract || op == DecodedOp::multiply ||
           op == DecodedOp::add2 || op == DecodedOp::less2 || op == DecodedOp::equals2;
}

// Matching the records of a fused step from a list's decoded records.
struct RunMatcher {
    const DecodedAction* actions;
    uint32_t count;
    const PushEntry* pushes;

    uint32_t next(uint32_t k) const { return k < count ? actions[k].nextIndex : kNone; }
    DecodedOp opAt(uint32_t k) const { return k < count ? actions[k].op : DecodedOp::endOfList; }

    // A plain name pushed at k (a string with an atom, or a pool constant whose name is
    // checked when the step runs): its source and value.
    bool name(uint32_t k, uint8_t& source, FusedValue& v) const {
        const DecodedOp op = opAt(k);
        if (op == DecodedOp::pushConstant) {
            source = kFusedPoolVariable;
            v.number = int32_t(pushes[actions[k].target].index);
            return true;
        }
        if (op != DecodedOp::pushOne) return false;
        const Atom* atom = atomOf(pushes[actions[k].target].value);
        if (!atom || !atom->facts.plain) return false;
        source = kFusedVariable;
        v.name = atom;
        return true;
    }

    // A variable read at k (a name pushed, GetVariable), then a member name pushed: the member
    // name's atom and the record after it, or kNone.
    uint32_t objectAndMember(uint32_t k, uint8_t& source, FusedValue& v) const {
        const uint32_t read = next(k), member = next(read);
        if (opAt(read) != DecodedOp::getVariable || opAt(member) != DecodedOp::pushOne) return kNone;
        const Atom* atom = atomOf(pushes[actions[member].target].value);
        if (!atom || !name(k, source, v)) return kNone;
        source = source == kFusedVariable ? kFusedMember : kFusedPoolMember;
        v.member = atom;
        return next(member);
    }

    // The value pushed at k when a fused step can take it: a register, a ready number, a name
    // read by the GetVariable after it, or a member read by GetMember of an object so read.
    // The record after it, or kNone.
    uint32_t operand(uint32_t k, FusedStep& step) const {
        const uint32_t slot = step.pushes;
        const DecodedOp op = opAt(k);
        if (op == DecodedOp::pushRegister) {
            step.source[slot] = uint8_t(pushes[actions[k].target].index);
            step.actions += 1;
            return next(k);
        }
        const uint32_t read = objectAndMember(k, step.source[slot], step.value[slot]);
        if (read != kNone && opAt(read) == DecodedOp::getMember) {
            step.variables = true;
            step.actions += 4;
            return next(read);
        }
        step.source[slot] = kFusedNumber;
        step.value[slot] = FusedValue{};
        const uint32_t after = next(k);
        if (opAt(after) == DecodedOp::getVariable && name(k, step.source[slot], step.value[slot])) {
            step.variables = true;
            step.actions += 2;
            return next(after);
        }
        // A pushed value other than a number never takes the fast rules.
        if (op != DecodedOp::pushOne) return kNone;
        const AsValue& v = pushes[actions[k].target].value;
        if (v.tag != kTagInteger && v.tag != kTagFixed) return kNone;
        step.value[slot] = FusedValue{v.tag, v.number, nullptr, nullptr};
        if (v.tag != kTagInteger || v.number == kPlusInfinity || v.number == kMinusInfinity)
            step.integers = false;
        step.actions += 1;
        return after;
    }

    // The run from record k: its operands, operations and tail (a SetVariable or SetMember
    // when the step sets its target, whose pushed values are base), and a Jump after it.
    bool run(uint32_t k, FusedStep& step, uint32_t base) const {
        const bool setsTarget = base > 0;
        step.integers = true;
        while (step.pushes < 3) {
            const uint32_t after = operand(k, step);
            if (after == kNone) break;
            ++step.pushes;
            k = after;
        }
        // One push onto a value already there gains too little over the single steps.
        if (step.pushes == 1 || !isFusedOperation(opAt(k))) return false;
        step.actions += 1;
        if (step.pushes == 3) {
            // The last two pushed values meet first; the result meets the first one.
            step.inner = actions[k].op;
            k = next(k);
            if (!isFusedOperation(opAt(k))) return false;
            ++step.actions;
        }
        step.operation = actions[k].op;
        uint32_t after = next(k);
        const uint32_t second = next(after);
        if (setsTarget) {
            const DecodedOp set = base == 2 ? DecodedOp::setMember : DecodedOp::setVariable;
            if (step.pushes == 0 || opAt(after) != set) return false;
            step.tail = FusedTail::setVariable;
            step.actions += 1;
            after = second;
        } else if (opAt(after) == DecodedOp::storeRegister && opAt(second) == DecodedOp::pop) {
            step.tail = FusedTail::storePop;
            step.reg = uint8_t(actions[after].count);
            for (uint32_t slot = 0; slot < step.pushes; ++slot)
                if (step.source[slot] == step.reg) step.storeRead = true;
            step.actions += 2;
            after = next(second);
        } else if (step.pushes > 0 && step.operation == DecodedOp::less2 &&
                   opAt(after) == DecodedOp::notValue && opAt(second) == DecodedOp::ifTrue) {
            // (Without pushes the three are the lessNotIf record.)
            step.tail = FusedTail::notIf;
            step.actions += 2;
            step.branchIndex = actions[second].target;
            after = actions[second].nextIndex;
        } else if (step.pushes == 0) {
            return false;  // a lone operation gains nothing
        }
        if (after >= count) return false;
        if (step.tail != FusedTail::notIf && actions[after].op == DecodedOp::jump) {
            after = actions[after].target;
            ++step.actions;
        }
        step.nextIndex = after;
        return true;
    }
};

// The run of records a fused step stands for starting at record i, when there is one worth it:
// first as an object and member name pushed for the SetMember that ends the run, then as a
// name pushed for a SetVariable, else as the run's operands.
bool matchRun(const DecodedAction* actions, uint32_t count, const PushEntry* pushes, uint32_t i,
              FusedStep* f) {
    const RunMatcher m{actions, count, pushes};
    FusedStep step;
    step.single = actions[i].op;
    FusedStep set = step;
    set.variables = true;
    const uint32_t operands = m.objectAndMember(i, set.targetSource, set.target);
    set.actions = 3;
    if (operands != kNone && m.run(operands, set, 2)) {
        *f = set;
        return true;
    }
    set = step;
    set.variables = true;
    set.actions = 1;
    if (m.name(i, set.targetSource, set.target) && m.run(m.next(i), set, 1)) {
        *f = set;
        return true;
    }
    if (!m.run(i, step, 0)) return false;
    *f = step;
    return true;
}

// The op running a fused step of f's shape.
DecodedOp fusedOp(const FusedStep& f) {
    if (f.pushes == 0) return DecodedOp::fusedStore0;
    const bool two = f.pushes == 2;
    switch (f.tail) {
    case FusedTail::push: return two ? DecodedOp::fusedPush2 : DecodedOp::fusedPush3;
    case FusedTail::storePop: return two ? DecodedOp::fusedStore2 : DecodedOp::fusedStore3;
    case FusedTail::notIf: return two ? DecodedOp::fusedBranch2 : DecodedOp::fusedBranch3;
    default: return two ? DecodedOp::fusedSet2 : DecodedOp::fusedSet3;
    }
}

// Runs of pushes, arithmetic, register stores and branches taken as one step each (FusedStep):
// one per record when any is found (its first record's op becomes fused), none otherwise.
FusedStep* fuseRuns(DecodedAction* actions, uint32_t count, const PushEntry* pushes) {
    FusedStep* fused = nullptr;
    // Matched on the records' own ops; marked only once every run is found.
    for (uint32_t i = 0; i < count; ++i) {
        FusedStep f;
        if (!matchRun(actions, count, pushes, i, &f)) continue;
        if (!fused) {
            fused = static_cast<FusedStep*>(std::calloc(count, sizeof(FusedStep)));
            if (!fused) return nullptr;
        }
        fused[i] = f;
    }
    if (fused)
        for (uint32_t i = 0; i < count; ++i)
            if (fused[i].actions) actions[i].op = fusedOp(fused[i]);
    return fused;
}

void freeList(DecodedList* list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->poolCount; ++i)
        freeConstantPool(list->pools[i].strings, list->pools[i].count);
    std::free(list->pools);
    std::free(list->bytes);
    std::free(list->actions);
    std::free(list->pushes);
    std::free(list->fused);
    delete list;
}

// Decodes a list into a new DecodedList ordered by offset; none when it cannot.
DecodedList* decode(AtomTable& atoms, const uint8_t* start, uint32_t length) {
    if (!start || length > kMaxDecodedListLength) return nullptr;
    Decoder d(start, length, atoms);
    if (!d.run()) return nullptr;
    // Order by offset: the index of an offset is then found by binary search.
    uint32_t* order = static_cast<uint32_t*>(std::malloc(size_t(d.count) * sizeof(uint32_t)));
    DecodedList* list = new (std::nothrow) DecodedList;
    DecodedAction* actions =
        static_cast<DecodedAction*>(std::malloc(size_t(d.count) * sizeof(DecodedAction)));
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(d.extent ? d.extent : 1));
    if (!order || !list || !actions || !bytes) {
        std::free(order);
        std::free(actions);
        std::free(bytes);
        delete list;
        return nullptr;
    }
    uint32_t n = 0;
    for (uint32_t offset = 0; offset <= length; ++offset)
        if (d.indexAt[offset] >= 0) order[uint32_t(d.indexAt[offset])] = n++;
    for (uint32_t i = 0; i < d.count; ++i) {
        DecodedAction a = d.actions[i];
        if (a.nextIndex != kNone) a.nextIndex = order[a.nextIndex];
        if (a.op == DecodedOp::jump || a.op == DecodedOp::ifTrue) a.target = order[a.target];
        if (d.indexAt[a.next] >= 0) a.skipIndex = order[uint32_t(d.indexAt[a.next])];
        actions[order[i]] = a;
    }
    std::free(order);
    FusedStep* fused = fuseRuns(actions, d.count, d.pushes);
    // A comparison whose result only decides a branch, the loop test of compiled loops.
    for (uint32_t i = 0; i < d.count; ++i) {
        DecodedAction& a = actions[i];
        if (a.op != DecodedOp::less2 || a.nextIndex >= d.count) continue;
        const DecodedAction& negation = actions[a.nextIndex];
        if (negation.op != DecodedOp::notValue || negation.nextIndex >= d.count) continue;
        if (actions[negation.nextIndex].op != DecodedOp::ifTrue) continue;
        a.op = DecodedOp::lessNotIf;
        a.target = negation.nextIndex;
    }
    std::memcpy(bytes, start, d.extent);
    list->start = start;
    list->length = length;
    list->extent = d.extent;
    list->bytes = bytes;
    list->actions = actions;
    list->count = d.count;
    list->pushes = d.pushes;
    list->pushCount = d.pushCount;
    d.pushes = nullptr;
    list->pools = d.pools;
    list->fused = fused;
    list->poolCount = d.poolCount;
    d.pools = nullptr;
    d.poolCount = 0;
    list->size = sizeof(DecodedList) + d.extent + uint64_t(d.count) * sizeof(DecodedAction) +
                 uint64_t(list->pushCount) * sizeof(PushEntry) +
                 uint64_t(list->poolCount) * sizeof(DecodedPool) +
                 (fused ? uint64_t(d.count) * sizeof(FusedStep) : 0);
    return list;
}

uint32_t slotOf(const uint8_t* start, uint32_t length, uint32_t mask) {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(start)) * 0x9E3779B97F4A7C15ull ^ length;
    return uint32_t(h >> 32) & mask;
}

bool growCache(DecodedCache& cache) {
    uint32_t grown = cache.capacity ? cache.capacity * 2 : 64;
    DecodedList** slots = static_cast<DecodedList**>(std::calloc(grown, sizeof(DecodedList*)));
    if (!slots) return false;
    for (uint32_t i = 0; i < cache.capacity; ++i) {
        DecodedList* list = cache.table[i];
        if (!list) continue;
        uint32_t s = slotOf(list->start, list->length, grown - 1);
        while (slots[s]) s = (s + 1) & (grown - 1);
        slots[s] = list;
    }
    std::free(cache.table);
    cache.table = slots;
    cache.capacity = grown;
    return true;
}

}  // namespace

const DecodedList* decodedList(DecodedCache& cache, AtomTable& atoms, const uint8_t* start,
                               uint32_t length) {
    if (!start || length > kMaxDecodedListLength) return nullptr;
    if (cache.capacity) {
        uint32_t mask = cache.capacity - 1;
        for (uint32_t s = slotOf(start, length, mask); cache.table[s]; s = (s + 1) & mask) {
            DecodedList* list = cache.table[s];
            if (list->start != start || list->length != length) continue;
            if (std::memcmp(list->bytes, start, list->extent) == 0) return list;
            // Other bytes at the same place: decode them in this slot.
            DecodedList* fresh = decode(atoms, start, length);
            cache.bytes -= list->size;
            freeList(list);
            ++cache.generation;
            cache.table[s] = fresh;
            if (!fresh) {
                // Keep the table's probe chains whole: a freed slot is refilled by a rebuild.
                clearDecodedCache(cache);
                return nullptr;
            }
            cache.bytes += fresh->size;
            return fresh;
        }
    }
    DecodedList* list = decode(atoms, start, length);
    if (!list) return nullptr;
    if (cache.bytes + list->size > kMaxDecodedBytes) clearDecodedCache(cache);
    if ((cache.used + 1) * 2 > cache.capacity && !growCache(cache)) {
        freeList(list);
        return nullptr;
    }
    uint32_t mask = cache.capacity - 1;
    uint32_t s = slotOf(start, length, mask);
    while (cache.table[s]) s = (s + 1) & mask;
    cache.table[s] = list;
    ++cache.used;
    cache.bytes += list->size;
    return list;
}

int32_t decodedIndexAt(const DecodedList& list, uint32_t offset) {
    uint32_t lo = 0, hi = list.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (list.actions[mid].offset < offset) lo = mid + 1;
        else hi = mid;
    }
    return lo < list.count && list.actions[lo].offset == offset ? int32_t(lo) : -1;
}

void clearDecodedCache(DecodedCache& cache) {
    for (uint32_t i = 0; i < cache.capacity; ++i) freeList(cache.table[i]);
    std::free(cache.table);
    const uint32_t generation = cache.generation + 1;
    cache = DecodedCache{};
    cache.generation = generation;
}
