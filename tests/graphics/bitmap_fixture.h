// A bitmap tag as a dictionary entry of a movie, decoded the way a fill asks for it.
#pragma once

#include <cstdint>

#include "engine/core/dictionary.h"
#include "engine/core/loaded_movie.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/bitmap_character.h"
#include "tests/support/image_builder.h"

struct BitmapTag {
    LoadedMovie movie;
    fixture::Bytes tables;  // the JPEGTables body, if any
    fixture::Bytes record;  // the whole tag record
    CharacterDef entry;

    BitmapTag(uint16_t code, const fixture::Bytes& body, bool longForm = true) {
        record = fixture::tagRecord(code, body, longForm);
        entry.kind = kBitmapKind;
        entry.owner = &movie;
        entry.body = record.data();
        entry.bodyLength = int32_t(record.size());
    }
    ~BitmapTag() { releaseBitmap(entry); }

    void withTables(const fixture::Bytes& body) {
        tables = body;
        movie.jpegTablesBody = tables.data();
        movie.jpegTablesLength = int32_t(tables.size());
    }
    DecodedBitmap* decode() { return decodeBitmap(nullptr, entry); }
};

// The 0xAARRGGBB word of a 32-bit pixel.
inline uint32_t argbAt(const DecodedBitmap& b, int x, int y) {
    const uint8_t* p = b.pixels + size_t(y) * size_t(b.rowBytes) + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
