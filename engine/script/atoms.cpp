// Atoms: a chained hash table of interned texts, each with its case-folded atom.
#include "engine/script/atoms.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Interning turns a text into one shared record, so equal texts give the same pointer and texts
// that differ only in a-z case share one folded pointer. internText hashes the text, searches its
// bucket and, on a miss, interns the upper-case form first and then adds the text linked to it.
// scanName classifies the name at that moment and the result stays in the record. Atoms keep their
// address while the bucket array grows; clearAtomTable frees them together.
inline uint8_t foldByte(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

uint32_t hashText(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ uint8_t(text[i])) * 16777619u;
    return h;
}

const Atom* findHashed(const AtomTable& table, const char* text, size_t length, uint32_t hash) {
    // Before the first atom there are no buckets, and a count of 0 would turn the mask into all
    // ones.
    if (!table.bucketCount) return nullptr;
    for (const Atom* a = table.buckets[hash & (table.bucketCount - 1)]; a; a = a->nextInBucket) {
        if (a->hash == hash && a->length == length && std::memcmp(a->text, text, length) == 0)
            return a;
    }
    return nullptr;
}

bool growBuckets(AtomTable& table) {
    // Growth starts once there is an atom per bucket: the 65th atom finds 64 in 64 buckets and
    // doubles them to 128.
    if (table.bucketCount && table.count < table.bucketCount) return true;
    uint32_t count = table.bucketCount ? table.bucketCount * 2 : 64;
    auto* buckets = static_cast<Atom**>(std::calloc(count, sizeof(Atom*)));
    if (!buckets) return table.bucketCount != 0;  // a full table still works, only slower
    for (uint32_t i = 0; i < table.bucketCount; ++i) {
        for (Atom* a = table.buckets[i]; a;) {
            Atom* next = a->nextInBucket;
            // The stored hash picks the new bucket, so no text is read again and atoms are
            // relinked where they stand.
            a->nextInBucket = buckets[a->hash & (count - 1)];
            buckets[a->hash & (count - 1)] = a;
            a = next;
        }
    }
    std::free(table.buckets);
    table.buckets = buckets;
    table.bucketCount = count;
    return true;
}

// A new atom of the text whose folded atom is given (none: the atom is its own).
Atom* addAtom(AtomTable& table, const char* text, size_t length, uint32_t hash,
              const Atom* folded) {
    size_t size = sizeof(Atom) + length + 1;
    if (table.count >= kMaxAtoms || table.bytes + size > kMaxAtomBytes) return nullptr;
    // This must come before the bucket is picked below, because growing changes both the array and
    // the mask.
    if (!growBuckets(table)) return nullptr;
    void* block = std::malloc(size);
    if (!block) return nullptr;
    Atom* atom = new (block) Atom;
    char* bytes = reinterpret_cast<char*>(atom + 1);
    if (length) std::memcpy(bytes, text, length);
    bytes[length] = 0;
    atom->text = bytes;
    atom->length = uint32_t(length);
    atom->hash = hash;
    atom->folded = folded ? folded : atom;
    // The property key counts every byte above 96 as 32 less (not only a-z).
    uint32_t key = 0;
    // An atom and its folded atom get the same key: 'a' counts as 65 like 'A', while '{' counts as
    // 91 in both.
    for (size_t i = 0; i < length; ++i) key += uint8_t(text[i]) > 96 ? uint8_t(text[i]) - 32u : uint8_t(text[i]);
    atom->key = key;
    atom->facts = scanName(bytes);
    Atom*& head = table.buckets[hash & (table.bucketCount - 1)];
    atom->nextInBucket = head;
    head = atom;
    ++table.count;
    table.bytes += size;
    return atom;
}

}  // namespace

NameFacts scanName(const char* text) {
    NameFacts facts;
    if (!text) return facts;
    const char* p = text;
    for (; *p; ++p) {
        if (*p == ':' && facts.colon < 0) facts.colon = int32_t(p - text);
        else if (*p == '.' || *p == '/') facts.path = true;
    }
    size_t length = size_t(p - text);
    facts.notANumber = length == 3 && foldByte(uint8_t(text[0])) == 'N' &&
                       foldByte(uint8_t(text[1])) == 'A' && foldByte(uint8_t(text[2])) == 'N';
    static constexpr char kProto[] = "__PROTO__";
    // The length test comes first, so the loop reads nine bytes at most and stops at the first
    // mismatch.
    facts.proto = length == 9;
    for (size_t i = 0; facts.proto && i < 9; ++i) facts.proto = foldByte(uint8_t(text[i])) == kProto[i];
    facts.plain = length > 0 && facts.colon < 0 && !facts.path && !facts.notANumber && !facts.proto;
    return facts;
}

const Atom* findAtom(const AtomTable& table, const char* text, size_t length) {
    if (!text || length > kMaxAtomLength) return nullptr;
    return findHashed(table, text, length, hashText(text, length));
}

const Atom* internText(AtomTable& table, const char* text, size_t length) {
    if (!text || length > kMaxAtomLength) return nullptr;
    uint32_t hash = hashText(text, length);
    if (const Atom* found = findHashed(table, text, length, hash)) return found;
    char folded[kMaxAtomLength + 1];
    bool changes = false;
    for (size_t i = 0; i < length; ++i) {
        folded[i] = char(foldByte(uint8_t(text[i])));
        changes = changes || folded[i] != text[i];
    }
    const Atom* foldedAtom = nullptr;
    if (changes) {
        // One level deep at most, since a folded text folds to itself: "Foo" first interns "FOO",
        // which is its own folded atom.
        foldedAtom = internText(table, folded, length);
        if (!foldedAtom) return nullptr;
    }
    return addAtom(table, text, length, hash, foldedAtom);
}

// An atom hangs in exactly one bucket, so it is freed once; folded links are borrowed and not
// followed.
void clearAtomTable(AtomTable& table) {
    for (uint32_t i = 0; i < table.bucketCount; ++i) {
        for (Atom* a = table.buckets[i]; a;) {
            Atom* next = a->nextInBucket;
            a->~Atom();
            std::free(a);
            a = next;
        }
    }
    std::free(table.buckets);
    table = AtomTable{};
}
