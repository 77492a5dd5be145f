// DefineBits, DefineBitsJPEG2 and DefineBitsJPEG3: JPEG bitmaps and the JPEG3 alpha plane.
#include "engine/core/host_services.h"
#include "engine/core/tag_reader.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/bitmap_inflate.h"
#include "engine/graphics/jpeg_decoder.h"

namespace {

constexpr int32_t kAlphaChunk = 2048;

// Each alpha byte becomes the pixel's alpha; colour channels above it are lowered to it, so
// the colour stays a valid premultiplied one.
void applyAlpha(uint8_t* pixel, const uint8_t* alpha, int32_t count) {
    for (int32_t i = 0; i < count; ++i, pixel += 4) {
        uint8_t a = alpha[i];
        for (int c = 0; c < 3; ++c) {
            if (pixel[c] > a) pixel[c] = a;
        }
        pixel[3] = a;
    }
}

void inflateAlphaPlane(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader) {
    BitmapInflater inflater;
    int32_t length = bytesLeft(reader);
    if (!startInflate(inflater, player, reader.data + reader.pos, length)) return;
    const int64_t total = int64_t(bitmap.width) * bitmap.height;
    uint8_t chunk[kAlphaChunk];
    int64_t done = 0;
    while (done < total) {
        int32_t want = total - done < kAlphaChunk ? int32_t(total - done) : kAlphaChunk;
        int32_t got = inflateInto(inflater, player, chunk, want);
        if (got <= 0) break;
        // Pixels are 4-byte words in rows without padding, so pixel i is at 4·i.
        applyAlpha(bitmap.pixels + size_t(done) * 4, chunk, got);
        done += got;
        if (got < want) break;
    }
    endInflate(inflater);
    skipBytes(reader, length);
}

}  // namespace

void decodeJpegWithTables(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader,
                          JpegDecoder* tables) {
    (void)player;
    freeBitmapPixels(bitmap);
    if (!tables) return;
    decodeJpegImage(tables, reader, bitmap, false);
}

void decodeJpegStandalone(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader) {
    freeBitmapPixels(bitmap);
    JpegDecoder* decoder = createJpegDecoder(player);
    if (!decoder) {
        reportError(player, kOutOfMemory, kErrorDecompress);
        return;
    }
    decodeJpegImage(decoder, reader, bitmap, true);
    destroyJpegDecoder(decoder);
}

void decodeJpegWithAlpha(SPlayer* player, DecodedBitmap& bitmap, TagReader& reader) {
    freeBitmapPixels(bitmap);
    resetOverrun(reader);
    uint32_t jpegLength = readU32(reader);
    if (reader.overrun) return;
    // The alpha plane starts jpegLength bytes on, or at the tag's end if that is nearer.
    const int32_t savedEnd = reader.tagEnd;
    const int64_t alphaStart64 = int64_t(reader.pos) + jpegLength;
    const int32_t alphaStart = alphaStart64 < readLimit(reader) ? int32_t(alphaStart64) : readLimit(reader);
    reader.tagEnd = alphaStart;
    decodeJpegStandalone(player, bitmap, reader);
    reader.tagEnd = savedEnd;
    reader.pos = alphaStart;
    reader.bitsLeft = 0;
    if (!bitmap.pixels) return;
    bitmap.hasAlpha = true;
    inflateAlphaPlane(player, bitmap, reader);
}
