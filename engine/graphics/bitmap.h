// Decoded bitmap characters: pixel storage, the bitmap tags' decoders, sharing and release.
#pragma once

#include <cstdint>

struct TagReader;
struct JpegDecoder;
struct SPlayer;

// Pixel layouts of a decoded bitmap (the lossless format numbers).
enum : uint8_t {
    kBitmap1Bit = 0,      // 1, 2, 4 bits per pixel with a palette: sampled, never decoded
    kBitmap2Bit = 1,
    kBitmap4Bit = 2,
    kBitmapIndexed = 3,   // 8-bit palette indices
    kBitmapRgb555 = 4,    // 16-bit little-endian RGB555, opaque
    kBitmapArgb = 5,      // 32-bit little-endian 0xAARRGGBB, premultiplied
};

// Largest bitmap we decode; larger ones stay empty (a phone frame is 240 x 320).
constexpr int32_t kMaxBitmapSide = 8192;
constexpr int32_t kMaxBitmapPixels = 1 << 22;
// Palettes always hold this many entries, zero-filled beyond the real ones.
constexpr int32_t kPaletteEntries = 256;

// A decoded bitmap (a dictionary entry's kind data points at it). It is shared: the dictionary entry holds one use, every fill source that
// paints it and a decode in progress hold one more, and the storage goes when the last use
// is dropped, so a bitmap freed by the movie while still drawn stays valid for its fills.
struct DecodedBitmap {
    uint8_t* pixels = nullptr;    // rows of rowBytes; none until decoded or after a failure
    uint32_t* palette = nullptr;  // palette types: word 0 the real entry count, then 256 entries
    uint8_t type = kBitmapArgb;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t useCount = 0;
    bool hasAlpha = false;        // pixels or palette carry alpha
    uint8_t alphaMode = 0;        // 0: each pixel's alpha byte counts; 1: every pixel is opaque
    int64_t countedBytes = 0;     // what its pixels count against its movie's bitmap budget
};

// Pixel memory the bitmaps of one movie may take: past it further bitmaps stay empty, so that
// a small movie of many large (or truncated) images cannot take memory without bound.
constexpr int64_t kMovieBitmapBudget = int64_t(64) << 20;

// The palette entries (256 of them) of a palette bitmap, or none.
inline const uint32_t* paletteEntries(const DecodedBitmap& b) {
    return b.palette ? b.palette + 1 : nullptr;
}

// Bytes per row for a type and width, or -1 when the type is unknown or the width is not in
// 1..kMaxBitmapSide.
int32_t bitmapRowBytes(uint8_t type, int32_t width);

// A new, empty, shared bitmap with one use; none when memory runs out.
DecodedBitmap* newDecodedBitmap();
void retainBitmap(DecodedBitmap* bitmap);
// Drops one use; the last one frees pixels, palette and the record. None is ignored.
void dropBitmap(DecodedBitmap* bitmap);

// Allocates zero-filled pixels (freeing any old ones) for a type and size. False, with the
// bitmap left empty, when a side is 0 or too large, the pixel count is too large, or memory
// runs out.
bool allocateBitmapPixels(DecodedBitmap& bitmap, uint8_t type, int32_t width, int32_t height);
// Allocates a 256-entry palette, zero-filled, recording count real entries.
bool allocateBitmapPalette(DecodedBitmap& bitmap, int32_t count);
// Frees pixels and palette; the bitmap becomes empty.
void freeBitmapPixels(DecodedBitmap& bitmap);

// The decoders read the tag body that reader stands in, just after the 16-bit character id;
// every read is bounded by the reader's tag end. They leave the bitmap empty (or partly
// decoded, as far as the data went) on bad data and never read or write out of bounds.
// Memory failures are reported to player's host (none: not reported).
void decodeLossless(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader, int32_t tagCode);
// DefineBits: the image through the movie's shared decoder; without one nothing is decoded.
void decodeJpegWithTables(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader,
                          JpegDecoder* tables);
// DefineBitsJPEG2: tables and image from the same data.
void decodeJpegStandalone(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader);
// DefineBitsJPEG3: a 32-bit JPEG length, the JPEG data, then a zlib alpha plane.
void decodeJpegWithAlpha(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader);

// A generated image: a 32-bit bitmap of the given size cleared to 0 (any old pixels freed).
bool makeGeneratedBitmap(DecodedBitmap& bitmap, int32_t width, int32_t height);
