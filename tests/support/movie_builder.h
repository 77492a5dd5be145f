// Writes movie images in code, so that each test builds exactly the movie it needs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graphics/geometry.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// Tag codes the fixtures use by name.
enum TagCode : uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kFreeCharacter = 3,
    kPlaceObject = 4,
    kRemoveObject = 5,
    kDefineBits = 6,
    kDefineButton = 7,
    kJpegTables = 8,
    kSetBackgroundColor = 9,
    kDefineFont = 10,
    kDefineText = 11,
    kDoAction = 12,
    kDefineFontInfo = 13,
    kDefineSound = 14,
    kStartSound = 15,
    kDefineButtonSound = 17,
    kSoundStreamHead = 18,
    kSoundStreamBlock = 19,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kDefineButtonCxform = 23,
    kProtect = 24,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineShape3 = 32,
    kDefineText2 = 33,
    kDefineButton2 = 34,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineEditText = 37,
    kDefineSprite = 39,
    kFrameLabel = 43,
    kSoundStreamHead2 = 45,
    kDefineMorphShape = 46,
    kDefineFont2 = 48,
    kExportAssets = 56,
    kImportAssets = 57,
    kDoInitAction = 59,
    kDeviceMusic = 201,
    kLyrics = 202,
    kFileInfo = 203,
};

// Number of bits a signed field needs to hold v (sign bit included).
int signedBitsFor(int32_t v);
// Number of bits an unsigned field needs to hold v.
int unsignedBitsFor(uint32_t v);

// Little-endian byte and bit writer for tag bodies and whole images.
class Writer {
public:
    Writer& u8(uint32_t v);
    Writer& u16(uint32_t v);
    Writer& s16(int32_t v) { return u16(uint32_t(v) & 0xFFFF); }
    Writer& u32(uint32_t v);
    Writer& bytes(const Bytes& b);
    Writer& bytes(std::initializer_list<uint8_t> b);
    Writer& text(std::string_view s);      // the characters only
    Writer& string(std::string_view s);    // the characters and a NUL
    Writer& ucs2(std::u16string_view s);   // UCS-2 little-endian units, no terminator

    Writer& bits(uint32_t v, int n);       // most significant bit first
    Writer& signedBits(int32_t v, int n) { return bits(uint32_t(v), n); }
    Writer& align();                       // pads the byte being filled with zeros

    Writer& rect(const BoundsRect& r);     // RECT with the smallest field width
    Writer& rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    Writer& matrix(const FixedMatrix& m);  // MATRIX; scale and rotate parts only when needed
    Writer& cxform(const ColorXform& cx, bool withAlpha);
    Writer& rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(r).u8(g).u8(b); }
    Writer& rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return u8(r).u8(g).u8(b).u8(a); }

    const Bytes& data() const { return out_; }
    Bytes take() { align(); return std::move(out_); }
    size_t size() const { return out_.size(); }

private:
    Bytes out_;
    uint32_t bitByte_ = 0;
    int bitCount_ = 0;
};

// A tag record: the header (short form when the body fits and long is not forced) and the body.
Bytes tagRecord(uint16_t code, const Bytes& body, bool forceLong = false);
// A tag header alone, declaring any length (for tags that lie about their size).
Bytes tagHeader(uint16_t code, uint32_t length, bool longForm);

struct MovieHeader {
    bool compressed = false;           // KWC with a zlib stream after the first 8 bytes
    uint8_t version = 5;
    BoundsRect frame{0, 4800, 0, 6400}; // 240 x 320 pixels
    uint16_t rate = 12 << 8;           // 8.8 frames per second
    int frameCount = -1;               // -1: the number of ShowFrame tags
    int64_t declaredLength = -1;       // -1: the real uncompressed length
};

// Collects tags and writes a complete image. An End tag is appended unless end() was called
// or withoutEnd() asked to leave it off.
class MovieBuilder {
public:
    MovieBuilder() = default;
    explicit MovieBuilder(const MovieHeader& h) : header_(h) {}

    MovieHeader& header() { return header_; }
    MovieBuilder& tag(uint16_t code, const Bytes& body = {}, bool forceLong = false);
    MovieBuilder& tag(uint16_t code, Writer& body, bool forceLong = false) {
        return tag(code, body.take(), forceLong);
    }
    MovieBuilder& raw(const Bytes& bytes);  // bytes appended to the tag stream as they are
    MovieBuilder& showFrame() { return tag(kShowFrame); }
    MovieBuilder& end() { return tag(kEnd); }
    MovieBuilder& withoutEnd() { endWritten_ = true; return *this; }

    // The tag stream alone (as inside a DefineSprite), End tag included.
    Bytes tagStream() const;
    int showFrameCount() const { return showFrames_; }
    Bytes build() const;

private:
    MovieHeader header_;
    Bytes tags_;
    int showFrames_ = 0;
    bool endWritten_ = false;
};

// The body of a DefineSprite: id, frame count and the inner tag stream.
Bytes spriteBody(uint16_t id, const MovieBuilder& inner, int frameCount = -1);

// Compresses an uncompressed KWA image into its KWC form.
Bytes compressImage(const Bytes& kwaImage);

bool writeFile(const std::string& path, const Bytes& bytes);

}  // namespace fixture
