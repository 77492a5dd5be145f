// Cursor over movie bytes: tag headers, integers, bit fields, records and strings.
#include "engine/core/tag_reader.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/work_meter.h"

// Reads the movie format's primitive types from a byte buffer through one shared cursor,
// TagReader. openTag sets the bounds of a tag's body, the read functions consume it, and leaveTag
// jumps to its end however much was read. Byte reads go through bytesLeft, which applies both the
// tag's end and the loaded length, and a short read sets the overrun flag instead of failing. Bit
// fields are built on readU8 and keep a partly used byte in bitBuffer, so the record readers call
// alignBits before their first field.
void initReader(TagReader& r, const uint8_t* data, int32_t loaded) {
    r = TagReader{};
    r.data = data;
    r.loaded = loaded < 0 ? 0 : loaded;
}

int32_t readLimit(const TagReader& r) { return r.tagEnd < r.loaded ? r.tagEnd : r.loaded; }

// The subtraction is 64-bit so that a negative pos cannot overflow it; a pos that is negative or
// past the limit counts as nothing left.
int32_t bytesLeft(const TagReader& r) {
    int64_t left = int64_t(readLimit(r)) - r.pos;
    if (r.pos < 0 || left < 0) return 0;
    return int32_t(left);
}

void resetOverrun(TagReader& r) { r.overrun = false; }

// On -1 the tag bounds and code also keep their old values, but loaded and tagStart have already
// been updated.
int32_t openTag(TagReader& r, int32_t available) {
    // Every tag opened counts, so that scans and replays are charged by their length.
    chargeUnits(1);
    if (available < 0) available = 0;
    r.loaded = available;
    r.tagStart = r.pos;
    const int64_t start = r.pos;
    if (start < 0 || start + 2 > available) return -1;
    const uint8_t* p = r.data + start;
    // The low six bits are the length and the upper ten the code: bytes 0x43 0x02 give 0x0243,
    // which is length 3 and code 9.
    uint32_t header = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    int64_t bodyStart = start + 2;
    int64_t length = header & 0x3F;
    // A length field of 63 is a marker, not a size: the real length follows in four bytes, so the
    // body starts six bytes after the header instead of two.
    if (length == 0x3F) {
        if (bodyStart + 4 > available) return -1;
        length = int64_t(uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 |
                         uint32_t(p[5]) << 24);
        bodyStart += 4;
    }
    // 64-bit sum: a huge long-form length must not wrap to a position behind the tag.
    int64_t end = bodyStart + length;
    if (end > available) return -1;
    r.pos = int32_t(bodyStart);
    r.tagEnd = int32_t(end);
    r.tagCode = int32_t(header >> 6);
    r.bitBuffer = 0;
    r.bitsLeft = 0;
    r.overrun = false;
    return r.tagCode;
}

// Calling this with no tag open leaves pos where it is and just drops pending bits.
void leaveTag(TagReader& r) {
    if (r.tagEnd != kNoTagLimit) r.pos = r.tagEnd;
    r.tagEnd = kNoTagLimit;
    r.bitBuffer = 0;
    r.bitsLeft = 0;
}

// destination must have room for n bytes even when fewer are left, since the tail is zero-filled.
// pos advances only by the bytes copied and so stops at the limit.
int32_t readBytes(TagReader& r, uint8_t* destination, int32_t n) {
    if (n <= 0) return 0;
    int32_t take = bytesLeft(r);
    if (take > n) take = n;
    if (take > 0) std::memcpy(destination, r.data + r.pos, size_t(take));
    if (take < n) {
        std::memset(destination + take, 0, size_t(n - take));
        r.overrun = true;
    }
    r.pos += take;
    return take;
}

void skipBytes(TagReader& r, int32_t n) {
    if (n <= 0) return;
    int32_t take = bytesLeft(r);
    if (take > n) take = n;
    if (take < n) r.overrun = true;
    r.pos += take;
}

uint8_t readU8(TagReader& r) {
    if (bytesLeft(r) < 1) {
        r.overrun = true;
        return 0;
    }
    return r.data[r.pos++];
}

// Low byte first: 0x34 0x12 gives 0x1234. When only one byte is left it becomes the low byte and
// the high byte is zero.
uint16_t readU16(TagReader& r) {
    uint8_t b[2];
    readBytes(r, b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

int16_t readS16(TagReader& r) { return int16_t(readU16(r)); }

uint32_t readU32(TagReader& r) {
    uint8_t b[4];
    readBytes(r, b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Uses up the bits left in bitBuffer, then fetches whole bytes. With 3 bits left and n = 5, it
// takes those 3, loads a byte and appends its top 2 bits, leaving 6 for the next call. pos is
// already past the buffered byte, so a byte read that follows starts at the next whole byte.
uint32_t readBits(TagReader& r, int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint64_t result = 0;
    while (n > r.bitsLeft) {
        n -= r.bitsLeft;
        result = result << r.bitsLeft | (r.bitBuffer & ((1u << r.bitsLeft) - 1));
        r.bitBuffer = readU8(r);
        r.bitsLeft = 8;
    }
    r.bitsLeft -= n;
    result = result << n | ((r.bitBuffer >> r.bitsLeft) & ((1u << n) - 1));
    return uint32_t(result);
}

int32_t readSignedBits(TagReader& r, int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint32_t v = readBits(r, n);
    // Copies the sign bit upward: for n = 5, binary 11101 (29) becomes 0xFFFFFFFD, which is -3. A
    // width of 32 needs no extension, and shifting by 32 would be undefined.
    if (n < 32 && (v >> (n - 1) & 1)) v |= ~uint32_t(0) << n;
    return int32_t(v);
}

// Nothing has to move in the buffer, as pos went past the partial byte when it was fetched.
void alignBits(TagReader& r) {
    r.bitBuffer = 0;
    r.bitsLeft = 0;
}

// One 5-bit width serves all four sides, stored as xmin, xmax, ymin, ymax; a width of 0 yields an
// all-zero rectangle.
BoundsRect readRect(TagReader& r) {
    alignBits(r);
    int n = int(readBits(r, 5));
    BoundsRect rect;
    rect.xmin = readSignedBits(r, n);
    rect.xmax = readSignedBits(r, n);
    rect.ymin = readSignedBits(r, n);
    rect.ymax = readSignedBits(r, n);
    return rect;
}

// The a/d pair and the b/c pair are each optional with their own width, and an absent pair keeps
// FixedMatrix's defaults. The translation has no presence bit and is read unconditionally.
FixedMatrix readMatrix(TagReader& r) {
    alignBits(r);
    FixedMatrix m;
    if (readBits(r, 1)) {
        int n = int(readBits(r, 5));
        m.a = readSignedBits(r, n);
        m.d = readSignedBits(r, n);
    }
    if (readBits(r, 1)) {
        int n = int(readBits(r, 5));
        m.b = readSignedBits(r, n);
        m.c = readSignedBits(r, n);
    }
    int n = int(readBits(r, 5));
    m.tx = readSignedBits(r, n);
    m.ty = readSignedBits(r, n);
    return m;
}

// The presence bit for the add terms comes first, yet the multiply terms are stored first. The
// width is at most 15 bits, so each term fits int16_t.
ColorXform readCxform(TagReader& r, bool withAlpha) {
    alignBits(r);
    ColorXform cx;
    bool hasAdd = readBits(r, 1) != 0;
    bool hasMul = readBits(r, 1) != 0;
    int n = int(readBits(r, 4));
    if (hasMul) {
        cx.rMul = int16_t(readSignedBits(r, n));
        cx.gMul = int16_t(readSignedBits(r, n));
        cx.bMul = int16_t(readSignedBits(r, n));
        if (withAlpha) cx.aMul = int16_t(readSignedBits(r, n));
    }
    if (hasAdd) {
        cx.rAdd = int16_t(readSignedBits(r, n));
        cx.gAdd = int16_t(readSignedBits(r, n));
        cx.bAdd = int16_t(readSignedBits(r, n));
        if (withAlpha) cx.aAdd = int16_t(readSignedBits(r, n));
    }
    cx.flags = (hasMul ? uint32_t(kCxHasMul) : 0u) | (hasAdd ? uint32_t(kCxHasAdd) : 0u);
    return cx;
}

PixelColor readRgb(TagReader& r, bool withAlpha) {
    PixelColor c;
    c.red = readU8(r);
    c.green = readU8(r);
    c.blue = readU8(r);
    c.alpha = withAlpha ? readU8(r) : 255;
    return c;
}

// Red ends up in the lowest byte: 0x11 0x22 0x33 without alpha gives 0xFF332211. Separate
// statements fix the order of the reads.
PackedRgba readRgbPacked(TagReader& r, bool withAlpha) {
    uint32_t red = readU8(r);
    uint32_t green = readU8(r);
    uint32_t blue = readU8(r);
    uint32_t alpha = withAlpha ? readU8(r) : 255;
    return red | green << 8 | blue << 16 | alpha << 24;
}

// Length of the string at pos, or -1 when no NUL lies before the read limit.
static int32_t stringLength(const TagReader& r) {
    int32_t left = bytesLeft(r);
    if (left <= 0) return -1;
    const void* nul = std::memchr(r.data + r.pos, 0, size_t(left));
    if (!nul) return -1;
    return int32_t(static_cast<const uint8_t*>(nul) - (r.data + r.pos));
}

// The result points into the reader's buffer and is valid only as long as that buffer; use
// readStringCopy for a string that must outlive it.
const char* readStringInPlace(TagReader& r, int32_t* length) {
    int32_t n = stringLength(r);
    if (n < 0) {
        // An unterminated string reads as empty; the rest of the record is gone.
        r.pos += bytesLeft(r);
        r.overrun = true;
        if (length) *length = 0;
        return "";
    }
    const char* s = reinterpret_cast<const char*>(r.data + r.pos);
    r.pos += n + 1;
    if (length) *length = n;
    return s;
}

// The string is consumed even when the allocation fails, so the cursor stays in step with the
// data.
char* readStringCopy(TagReader& r) {
    int32_t n = 0;
    const char* s = readStringInPlace(r, &n);
    char* copy = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, s, size_t(n));
    copy[n] = 0;
    return copy;
}

// Parsing goes into a local, so the cursor moves by the same amount whether or not info is given.
void readSoundInfo(TagReader& r, SoundInfo* info) {
    SoundInfo parsed;
    parsed.flags = readU8(r);
    parsed.syncFlags = uint8_t(parsed.flags >> 4);
    if (parsed.flags & kSoundHasInPoint) parsed.inPoint = readU32(r);
    if (parsed.flags & kSoundHasOutPoint) parsed.outPoint = readU32(r);
    if (parsed.flags & kSoundHasLoops) parsed.loopCount = readU16(r);
    if (parsed.flags & kSoundHasEnvelope) {
        int32_t count = readU8(r);
        // A point takes 8 bytes. If 5 are announced and 20 bytes remain, 2 are kept and pos moves
        // by 16.
        int32_t present = bytesLeft(r) / 8;
        bool cut = present < count;
        if (cut) count = present;
        parsed.envelopeCount = uint8_t(count);
        parsed.envelope = count > 0 ? r.data + r.pos : nullptr;
        r.pos += count * 8;
        // A cut envelope keeps its whole points; the partial rest is consumed.
        if (cut) skipBytes(r, 8);
    }
    if (info) *info = parsed;
}
