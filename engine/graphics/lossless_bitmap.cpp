// DefineBitsLossless and DefineBitsLossless2: colour-mapped and direct zlib bitmaps.
#include "engine/core/host_services.h"
#include "engine/core/tag_reader.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/bitmap_inflate.h"

namespace {

constexpr int32_t kLossless2Tag = 36;

// Stored rows are big-endian RGB555 words; ours are little-endian.
void swapRgb555(DecodedBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* p = bitmap.pixels + size_t(y) * size_t(bitmap.rowBytes);
        for (int32_t x = 0; x < bitmap.width; ++x, p += 2) {
            uint8_t high = p[0];
            p[0] = p[1];
            p[1] = high;
        }
    }
}

// Stored pixels are bytes (alpha, red, green, blue); ours are the word 0xAARRGGBB in
// little-endian order (blue, green, red, alpha).
void reorderArgb(DecodedBitmap& bitmap, bool opaque) {
    size_t count = size_t(bitmap.width) * size_t(bitmap.height);
    uint8_t* p = bitmap.pixels;
    for (size_t i = 0; i < count; ++i, p += 4) {
        uint8_t a = p[0], r = p[1], g = p[2], b = p[3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = opaque ? 0xFF : a;
    }
}

}  // namespace

void decodeLossless(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader, int32_t tagCode) {
    freeBitmapPixels(bitmap);
    bool withAlpha = tagCode == kLossless2Tag;
    resetOverrun(reader);
    uint8_t format = readU8(reader);
    int32_t width = readU16(reader);
    int32_t height = readU16(reader);
    int32_t tableCount = format == kBitmapIndexed ? readU8(reader) + 1 : 0;
    if (reader.overrun) return;
    // Only the 8-bit colour-mapped and the two direct formats are stored by movies.
    if (format != kBitmapIndexed && format != kBitmapRgb555 && format != kBitmapArgb) return;

    int32_t rowBytes = bitmapRowBytes(format, width);
    if (rowBytes < 0 || height < 1 || height > kMaxBitmapSide) return;
    if (int64_t(width) * height > kMaxBitmapPixels) return;
    const int32_t entryBytes = withAlpha ? 4 : 3;
    const int32_t compressed = bytesLeft(reader);
    // A stream that cannot hold the bitmap it declares gets no storage for it.
    int64_t wanted = int64_t(tableCount) * entryBytes + int64_t(rowBytes) * height;
    if (wanted > inflateLimit(compressed)) return;

    if (!allocateBitmapPixels(bitmap, format, width, height) ||
        (format == kBitmapIndexed && !allocateBitmapPalette(bitmap, tableCount))) {
        reportError(player, kOutOfMemory, kErrorDecompress);
        freeBitmapPixels(bitmap);
        return;
    }
    bitmap.hasAlpha = withAlpha;
    bitmap.alphaMode = (format == kBitmapArgb && !withAlpha) ? 1 : 0;

    BitmapInflater inflater;
    if (!startInflate(inflater, player, reader.data + reader.pos, compressed)) {
        freeBitmapPixels(bitmap);
        return;
    }
    if (format == kBitmapIndexed) {
        uint8_t table[kPaletteEntries * 4] = {};
        inflateInto(inflater, player, table, tableCount * entryBytes);
        uint32_t* entries = bitmap.palette + 1;
        for (int32_t i = 0; i < tableCount; ++i) {
            const uint8_t* e = table + i * entryBytes;
            uint32_t a = withAlpha ? e[3] : 0xFF;
            entries[i] = a << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
        }
        // Indices past the table: opaque black in an opaque bitmap, wherever they are drawn
        // (left clear they would be black inside a shape and transparent on its edges).
        if (!withAlpha)
            for (int32_t i = tableCount; i < kPaletteEntries; ++i) entries[i] = 0xFF000000u;
    }
    // Pixels not reached by a short stream stay 0 (allocation cleared them).
    inflateInto(inflater, player, bitmap.pixels, rowBytes * height);
    endInflate(inflater);
    skipBytes(reader, compressed);

    if (format == kBitmapRgb555) swapRgb555(bitmap);
    if (format == kBitmapArgb) reorderArgb(bitmap, bitmap.alphaMode == 1);
}
