// Atoms: texts interned once per player, so that names pushed by scripts are shared rather
// than copied, and compared by identity once case-folded.
#pragma once

#include <cstddef>
#include <cstdint>

// What a variable name asks of the lookups, found in one pass over its text.
struct NameFacts {
    int32_t colon = -1;       // position of the first ':', or -1
    bool path = false;        // holds '.' or '/'
    bool notANumber = false;  // "NaN" in any case
    bool proto = false;       // "__proto__" in any case
    bool plain = false;       // none of the above, and not empty: found by scope alone
};

NameFacts scanName(const char* text);

// An interned text. Its bytes follow the record and live as long as the table.
struct Atom {
    const char* text = nullptr;  // NUL-terminated, the exact bytes interned
    uint32_t length = 0;
    uint32_t hash = 0;
    const Atom* folded = nullptr;  // the atom of the text with a-z as A-Z (itself when equal)
    uint32_t key = 0;              // the property key of the text (see propertyKey)
    NameFacts facts;
    Atom* nextInBucket = nullptr;
    // On the folded atom: the position in its set where the name was last found. A node there
    // with this folded atom is the name's node (names are unique in a set), whatever set it
    // is: a loop over the same variables, or objects built alike, find names without searching.
    mutable uint32_t lastIndex = 0;
};

// Bounds that keep a script making names without end from growing the table without end:
// past them texts are simply not interned (callers keep an owned copy).
constexpr uint32_t kMaxAtoms = 65536;
constexpr size_t kMaxAtomBytes = size_t(4) << 20;
constexpr uint32_t kMaxAtomLength = 255;

struct AtomTable {
    Atom** buckets = nullptr;
    uint32_t bucketCount = 0;  // a power of two, or 0 before the first atom
    uint32_t count = 0;
    size_t bytes = 0;          // records and texts held
};

// The atom of text (length bytes, none of them NUL), made on first use; none when the text is
// longer than kMaxAtomLength, the table is full or memory ran out.
const Atom* internText(AtomTable& table, const char* text, size_t length);
// The atom of text when it is already interned; never adds one.
const Atom* findAtom(const AtomTable& table, const char* text, size_t length);
// Frees every atom; texts borrowed from them are gone afterwards.
void clearAtomTable(AtomTable& table);

// The atom a borrowed text belongs to (the text must come from an atom).
inline const Atom* atomOfText(const char* text) {
    return reinterpret_cast<const Atom*>(text - sizeof(Atom));
}
