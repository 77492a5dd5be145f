// Host services that need no player: error reports to an owner, memory, C strings, UCS-2, GB2312.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/host_services.h"

// Supplies the engine services that need no player: C library wrappers for memory and byte
// strings, loops over 16-bit text that ends in a 0 unit, and conversions between that text and
// GB2312 or Latin-1. The functions keep no state of their own between calls, and each GB2312
// conversion opens and closes its own iconv descriptor. Results of hostAlloc, hostRealloc,
// hostStrDup and ucsDup come from the C heap, so hostFree releases them. The converters take
// counted input rather than stopping at a 0 unit.
int32_t reportErrorTo(HostSurface* owner, int32_t category, int32_t code) {
    // A report never throws into the engine, whatever the host does (a host out of memory
    // may fail to record it).
    if (owner) {
        try {
            owner->reportError(category, code);
        } catch (...) {
        }
    }
    return 1;
}

void* hostAlloc(size_t n) { return std::malloc(n); }
void* hostRealloc(void* p, size_t n) { return std::realloc(p, n); }
void hostFree(void* p) { std::free(p); }
void hostCopy(void* destination, const void* source, size_t n) {
    // The C library may assume valid pointers even for zero bytes, so an empty copy with a null
    // pointer must not reach memcpy.
    if (n) std::memcpy(destination, source, n);
}
int hostCompareBytes(const void* a, const void* b, size_t n) { return n ? std::memcmp(a, b, n) : 0; }
void hostZero(void* destination, size_t n) {
    if (n) std::memset(destination, 0, n);
}
void hostFill(void* destination, int value, size_t n) {
    if (n) std::memset(destination, value, n);
}
char* hostStrCopy(char* destination, const char* source) { return std::strcpy(destination, source); }
int hostStrCompare(const char* a, const char* b) { return std::strcmp(a, b); }
int hostStrCompareNoCase(const char* a, const char* b) { return strcasecmp(a, b); }
char* hostStrAppend(char* destination, const char* source) { return std::strcat(destination, source); }
const char* hostStrFind(const char* haystack, const char* needle) { return std::strstr(haystack, needle); }
const char* hostStrFindChar(const char* s, int c) { return std::strchr(s, c); }
size_t hostStrLen(const char* s) { return std::strlen(s); }
char* hostStrDup(const char* s) { return s ? strdup(s) : nullptr; }
// Reads the leading decimal number and ignores the rest: "12px" gives 12 and "px" gives 0. Values
// out of range stop at the limits of long.
long hostParseInt(const char* s) { return std::strtol(s, nullptr, 10); }

void hostLowerAscii(char* s) {
    if (!s) return;
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = char(*s - 'A' + 'a');
}

int32_t ucsLength(const uint16_t* s) {
    if (!s) return 0;
    int32_t n = 0;
    while (s[n]) ++n;
    return n;
}

static uint16_t foldAscii(uint16_t u) { return u >= 'A' && u <= 'Z' ? uint16_t(u - 'A' + 'a') : u; }

int32_t ucsCompareNoCase(const uint16_t* a, const uint16_t* b) {
    // Null sorts before any string, and two nulls are equal.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        int32_t d = int32_t(foldAscii(*a)) - int32_t(foldAscii(*b));
        // Testing a alone is enough: with d at 0 both units fold alike, and only 0 folds to 0. For
        // "ab" against "abc" the loop ends with 0 - 99 = -99.
        if (d != 0 || *a == 0) return d;
    }
}

int32_t ucsCompare(const uint16_t* a, const uint16_t* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

const uint16_t* ucsFindChar(const uint16_t* s, uint16_t unit) {
    if (!s) return nullptr;
    for (;; ++s) {
        // The match is tested before the terminator, so a search for unit 0 returns the end of the
        // string instead of null.
        if (*s == unit) return s;
        if (*s == 0) return nullptr;
    }
}

uint16_t* ucsDup(const uint16_t* s) {
    if (!s) return nullptr;
    size_t n = size_t(ucsLength(s)) + 1;
    auto* copy = static_cast<uint16_t*>(hostAlloc(n * sizeof(uint16_t)));
    if (copy) std::memcpy(copy, s, n * sizeof(uint16_t));
    return copy;
}

uint16_t* ucsCopyN(uint16_t* destination, const uint16_t* source, int32_t n) {
    if (!destination || !source) return nullptr;
    // The terminator counts as a unit. Copying "abc" with n = 10 writes 4 units and leaves the
    // rest untouched; with n = 3 it writes no terminator.
    int32_t units = ucsLength(source) + 1;
    if (n < units) units = n;
    if (units > 0) std::memcpy(destination, source, size_t(units) * sizeof(uint16_t));
    return destination;
}

int32_t gb2312ToUcs(const uint8_t* text, int32_t n, uint16_t* destination, int32_t* count) {
    if (count) *count = 0;
    if (!destination) return 0;
    // Terminated up front, so the early returns below still leave an empty string.
    destination[0] = 0;
    if (!text || n <= 0) return 0;
    iconv_t cd = iconv_open("UCS-2LE", "GB2312");
    if (cd == iconv_t(-1)) return 0;
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(text));
    size_t inLeft = size_t(n);
    // GB2312 needs at least one byte per character, so n units always suffice.
    char* out = reinterpret_cast<char*>(destination);
    size_t outLeft = size_t(n) * 2;
    while (inLeft > 0) {
        // On failure iconv has already moved the pointers and counts past what it converted, so
        // the loop resumes at the offending byte.
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1)) break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < 2) break;
        // A byte that is no GB2312 character (or a lead byte cut off by the end) becomes
        // U+FFFD, and the rest is still converted.
        out[0] = char(0xFD);
        out[1] = char(0xFF);
        out += 2;
        outLeft -= 2;
        // Only one byte is skipped, so the next one gets its own chance to start a character: 41
        // FF 42 becomes 'A', U+FFFD, 'B'.
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    int32_t units = int32_t((out - reinterpret_cast<char*>(destination)) / 2);
    destination[units] = 0;
    if (count) *count = units;
    return units;
}

int32_t ucsToLatin1(const uint16_t* text, int32_t n, uint8_t* destination) {
    if (!text || !destination || n <= 0) return 0;
    // Latin-1 codes equal the first 256 units, so each unit yields exactly one byte and
    // destination needs n bytes.
    for (int32_t i = 0; i < n; ++i) destination[i] = text[i] <= 0xFF ? uint8_t(text[i]) : uint8_t('?');
    return n;
}

int32_t ucsToGb2312(const uint16_t* text, int32_t n, uint8_t* destination, int32_t capacity) {
    if (!text || !destination || n <= 0 || capacity <= 0) return 0;
    iconv_t cd = iconv_open("GB2312", "UCS-2LE");
    if (cd == iconv_t(-1)) return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < n && written < capacity; ++i) {
        // One unit at a time: a surrogate or a character GB2312 lacks becomes '?'.
        char unit[2] = {char(text[i] & 0xFF), char(text[i] >> 8)};
        char bytes[4];
        char* in = unit;
        size_t inLeft = 2;
        char* out = bytes;
        size_t outLeft = sizeof bytes;
        const bool surrogate = text[i] >= 0xD800 && text[i] <= 0xDFFF;
        if (surrogate || iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
            // Returns the converter to its initial state after a failure, so one bad unit does not
            // affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            bytes[0] = '?';
            out = bytes + 1;
        }
        const int32_t size = int32_t(out - bytes);
        // Stops instead of trying later, shorter characters, so the output is a prefix of the
        // text. With capacity 3, two 2-byte characters give 2 bytes.
        if (written + size > capacity) break;
        std::memcpy(destination + written, bytes, size_t(size));
        written += size;
    }
    iconv_close(cd);
    return written;
}
