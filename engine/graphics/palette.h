// Palettes of 8-bit surfaces and the 4096-cell colour map that finds an entry for a colour.
#pragma once

#include <cstdint>

// Shared by reference count between the surfaces that use it.
struct PaletteRecord {
    int32_t useCount = 0;
    int32_t count = 0;             // real entries
    uint32_t entries[256] = {};    // 0x00RRGGBB
    uint8_t map[4096] = {};        // r << 8 | g << 4 | b nibbles -> entry
};

// The standard 216-entry palette (6 x 6 x 6 levels, red fastest) with its map and one use;
// none when memory runs out.
PaletteRecord* newStandardPalette();
// The palette of 8-bit surfaces: entry i is the colour i encodes in 3-3-2 bits (red high), so
// solid fills that write that byte and the mapped paths agree; with its map and one use.
PaletteRecord* newRgb332Palette();
void retainPalette(PaletteRecord* palette);
void releasePalette(PaletteRecord* palette);
// Builds the map of a palette with at least one entry by growing radii of nibble distance.
void buildColourMap(PaletteRecord& palette);
