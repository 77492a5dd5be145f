// Cursor over movie bytes that reads the primitive types of the movie format.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

constexpr int32_t kNoTagLimit = 0x20000000;  // tagEnd while the reader is outside any tag

// Reads never leave the buffer: every read is bounded by the end of the tag last opened
// (tagEnd) and by the number of bytes that hold data (loaded). A read that would pass
// either bound yields zeros for the missing part (readBytes copies what is there and
// zero-fills the rest; a string without its NUL reads as empty) and sets `overrun`.
// The flag is sticky: it stays set until the next openTag or resetOverrun, so a parser
// may read a whole record and check once whether the record lied about its size.
struct TagReader {
    const uint8_t* data = nullptr;  // start of the buffer (movie image or a sprite's tag block)
    int32_t pos = 0;                // offset of the next read
    uint32_t bitBuffer = 0;         // byte being consumed bit by bit
    int32_t bitsLeft = 0;           // unread bits in bitBuffer (0 to 8)
    int32_t tagStart = 0;           // header of the tag last opened
    int32_t tagEnd = kNoTagLimit;   // one past the body of the tag last opened
    int32_t tagCode = 0;            // code of the tag last opened
    int32_t loaded = 0;             // bytes of data that hold data; no read passes it
    bool overrun = false;           // a read wanted bytes beyond tagEnd or loaded
};

// Start and envelope of an event sound as given by a SOUNDINFO record.
struct SoundInfo {
    uint8_t flags = 0;                 // the whole flags byte
    uint8_t syncFlags = 0;             // upper four bits: bit 0 no-multiple, bit 1 stop
    uint32_t inPoint = 0;              // valid when flags bit 0
    uint32_t outPoint = 0;             // valid when flags bit 1
    uint16_t loopCount = 0;            // valid when flags bit 2
    uint8_t envelopeCount = 0;         // points present in the buffer (flags bit 3)
    const uint8_t* envelope = nullptr; // points of (u32 position, u16 left, u16 right), in place
};

enum : uint8_t {
    kSoundHasInPoint = 1,
    kSoundHasOutPoint = 2,
    kSoundHasLoops = 4,
    kSoundHasEnvelope = 8,
};

// Points the reader at data of which loaded bytes hold data; outside any tag.
void initReader(TagReader& r, const uint8_t* data, int32_t loaded);

// Opens the tag record at pos. Returns its code with pos at the first body byte and
// tagEnd past the body, or -1 with pos unchanged when the header or the body is not
// complete within available bytes (not an error: retry when more data has arrived).
// available also becomes the reader's loaded length.
int32_t openTag(TagReader& r, int32_t available);
// Continues after the tag last opened, whatever its handler read; the reader is then outside it.
void leaveTag(TagReader& r);

// Bytes a read may still take before tagEnd or loaded, whichever is first.
int32_t bytesLeft(const TagReader& r);
// The current read limit: min(tagEnd, loaded).
int32_t readLimit(const TagReader& r);
void resetOverrun(TagReader& r);

int32_t readBytes(TagReader& r, uint8_t* destination, int32_t n);  // returns the number copied
void skipBytes(TagReader& r, int32_t n);
uint8_t readU8(TagReader& r);
uint16_t readU16(TagReader& r);
int16_t readS16(TagReader& r);
uint32_t readU32(TagReader& r);

uint32_t readBits(TagReader& r, int n);         // n from 0 to 32, most significant bit first
int32_t readSignedBits(TagReader& r, int n);    // sign-extended from bit n-1
void alignBits(TagReader& r);

BoundsRect readRect(TagReader& r);
FixedMatrix readMatrix(TagReader& r);
ColorXform readCxform(TagReader& r, bool withAlpha);
PixelColor readRgb(TagReader& r, bool withAlpha);
PackedRgba readRgbPacked(TagReader& r, bool withAlpha);

// The string at pos inside the buffer; pos moves past its NUL. length (if given) gets its size.
const char* readStringInPlace(TagReader& r, int32_t* length = nullptr);
// A heap copy of the string at pos (free it with std::free); none when memory runs out.
char* readStringCopy(TagReader& r);

// Reads a SOUNDINFO record into info, or only skips it when info is none.
void readSoundInfo(TagReader& r, SoundInfo* info);
