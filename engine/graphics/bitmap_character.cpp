// Bitmap characters: the tag of a dictionary entry opened again and decoded by its code.
#include "engine/graphics/bitmap_character.h"

#include "engine/core/dictionary.h"
#include "engine/core/host_services.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/tag_reader.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/jpeg_decoder.h"

namespace {

// Turns a dictionary entry's tag into pixels on request and keeps the record in the entry.
// Decoding finds or makes the record, checks the movie's byte budget, opens the tag again, picks a
// decoder by its code and then charges the result to the movie. Releasing gives that charge back,
// so the movie's total and each record's countedBytes must change together. Generated bitmaps use
// the same slot but are not charged. DefineBits tags share one JPEG decoder per movie.
enum : int32_t {
    kDefineBits = 6,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
};

// The entry's bitmap record, replaced by a fresh one when fresh is set.
DecodedBitmap* entryBitmap(CharacterDef& entry, bool fresh) {
    DecodedBitmap* bitmap = entry.bitmap.decoded;
    if (bitmap && !fresh) return bitmap;
    // The new record is made before the old one is released, so when memory runs out the entry
    // keeps what it had.
    DecodedBitmap* made = newDecodedBitmap();
    if (!made) return nullptr;
    releaseBitmap(entry);
    entry.bitmap.decoded = made;
    entry.bitmap.releaseDecoded = dropBitmap;
    return made;
}

void decodeTag(SPlayer* player, CharacterDef& entry, DecodedBitmap& bitmap) {
    if (!entry.body || entry.bodyLength <= 0) return;
    TagReader reader;
    initReader(reader, entry.body, entry.bodyLength);
    int32_t code = openTag(reader, entry.bodyLength);
    if (code < 0) return;
    // Read only to move past it: the decoders expect the reader just after the id.
    readU16(reader);  // the character id
    if (reader.overrun) return;
    switch (code) {
    case kDefineBits:
        if (entry.owner) decodeJpegWithTables(player, bitmap, reader, movieJpegTables(player, *entry.owner));
        break;
    case kDefineBitsJpeg2: decodeJpegStandalone(player, bitmap, reader); break;
    case kDefineBitsJpeg3: decodeJpegWithAlpha(player, bitmap, reader); break;
    case kDefineBitsLossless:
    case kDefineBitsLossless2: decodeLossless(player, bitmap, reader, code); break;
    default: break;
    }
}

}  // namespace

DecodedBitmap* decodeBitmap(SPlayer* player, CharacterDef& entry, bool force) {
    if (entry.kind != kBitmapKind) return nullptr;
    // Taken before entryBitmap, which fills the slot. A record left empty by bad data counts as
    // known too, so it is not decoded again at each request.
    const bool known = entry.bitmap.decoded != nullptr;
    // A record still used by fills is left to them; a forced decode gets a new one.
    DecodedBitmap* bitmap = entryBitmap(entry, force);
    if (!bitmap) {
        reportError(player, kOutOfMemory, kErrorDecompress);
        return nullptr;
    }
    if (known && !force) return bitmap;
    LoadedMovie* movie = entry.owner;
    // A movie already at its budget decodes nothing more. A 1024 x 1024 ARGB bitmap counts 4194304
    // bytes, so sixteen fill the 64 MiB exactly and the seventeenth stops here.
    if (movie && movie->decodedBitmapBytes >= kMovieBitmapBudget) {
        reportError(player, kOutOfMemory, kErrorDecompress);
        return bitmap;  // empty: its fills paint red
    }
    decodeTag(player, entry, *bitmap);
    if (movie && bitmap->pixels) {
        const int64_t bytes = int64_t(bitmap->rowBytes) * bitmap->height +
                              (bitmap->palette ? int64_t(sizeof(uint32_t)) * (kPaletteEntries + 1) : 0);
        if (movie->decodedBitmapBytes + bytes > kMovieBitmapBudget) {
            // The size is known only after decoding, so a bitmap that goes over is emptied again.
            // Its record stays in the entry, uncharged.
            freeBitmapPixels(*bitmap);
            reportError(player, kOutOfMemory, kErrorDecompress);
        } else {
            movie->decodedBitmapBytes += bytes;
            bitmap->countedBytes = bytes;
        }
    }
    return bitmap;
}

void releaseBitmap(CharacterDef& entry) {
    if (entry.owner && entry.bitmap.decoded) {
        // The charge is read before the use is dropped, as that may free the record. It is given
        // back even if fills still hold the pixels.
        entry.owner->decodedBitmapBytes -= entry.bitmap.decoded->countedBytes;
        entry.bitmap.decoded->countedBytes = 0;
    }
    if (entry.bitmap.decoded && entry.bitmap.releaseDecoded) {
        entry.bitmap.releaseDecoded(entry.bitmap.decoded);
    }
    entry.bitmap.decoded = nullptr;
    entry.bitmap.releaseDecoded = nullptr;
}

DecodedBitmap* generatedBitmap(SPlayer* player, CharacterDef& entry, int32_t width,
                               int32_t height, bool force) {
    DecodedBitmap* old = entry.bitmap.decoded;
    // A record left without pixels by an earlier failure is not reused, so the next call tries
    // again.
    if (old && !force && old->pixels && old->width == width && old->height == height) return old;
    DecodedBitmap* bitmap = entryBitmap(entry, true);
    if (!bitmap) {
        reportError(player, kOutOfMemory, kErrorDecompress);
        return nullptr;
    }
    if (!makeGeneratedBitmap(*bitmap, width, height)) {
        // Only a size within the limits can have failed for lack of memory; a bad size, such as a
        // width of 9000, returns null without a report.
        if (width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
            int64_t(width) * height <= kMaxBitmapPixels) {
            reportError(player, kOutOfMemory, kErrorDecompress);
        }
        return nullptr;
    }
    return bitmap;
}

JpegDecoder* movieJpegTables(SPlayer* player, LoadedMovie& movie) {
    if (movie.jpegTables) return movie.jpegTables;
    if (!movie.jpegTablesBody) return nullptr;
    // A failure here is not remembered, so the next DefineBits tag tries again.
    JpegDecoder* decoder = createJpegDecoder(player);
    if (!decoder) {
        reportError(player, kOutOfMemory, kErrorDisplay);
        return nullptr;
    }
    TagReader reader;
    initReader(reader, movie.jpegTablesBody, movie.jpegTablesLength);
    // Tables that cannot be read leave a decoder whose images must bring their own.
    readJpegTables(decoder, reader);
    movie.jpegTables = decoder;
    movie.releaseJpegTables = destroyJpegDecoder;
    return decoder;
}
