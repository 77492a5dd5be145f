// The standard palette and its nearest-entry map.
#include "engine/graphics/palette.h"

#include <cstdlib>
#include <new>

#include "engine/core/host_services.h"

namespace {

// Nibble 15 stands for 255 rather than 240, so that full channels match at distance 0.
int32_t nibbleValue(int32_t n) { return n == 15 ? 255 : 16 * n; }

int32_t channelDistance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

}  // namespace

namespace {

PaletteRecord* newPalette() {
    // hostAlloc gives raw memory, hence the placement new here and the explicit destructor call in
    // releasePalette.
    void* memory = hostAlloc(sizeof(PaletteRecord));
    return memory ? new (memory) PaletteRecord() : nullptr;
}

}  // namespace

PaletteRecord* newRgb332Palette() {
    PaletteRecord* p = newPalette();
    if (!p) return nullptr;
    for (uint32_t i = 0; i < 256; ++i) {
        // Integer scaling spreads each field over 0 to 255: a 3-bit 4 becomes 4 * 255 / 7 = 145, a
        // 2-bit 2 becomes 170.
        uint32_t r = ((i >> 5) & 7) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 85;
        p->entries[i] = r << 16 | g << 8 | b;
    }
    p->count = 256;
    p->useCount = 1;
    buildColourMap(*p);
    return p;
}

PaletteRecord* newStandardPalette() {
    PaletteRecord* p = newPalette();
    if (!p) return nullptr;
    static constexpr uint32_t kLevels[6] = {0, 51, 102, 153, 204, 255};
    // Pure green is entry 30 (6 * 5) and white is entry 215; the entries from 216 up stay zero and
    // outside count.
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                p->entries[36 * b + 6 * g + r] = kLevels[r] << 16 | kLevels[g] << 8 | kLevels[b];
    p->count = 216;
    p->useCount = 1;
    buildColourMap(*p);
    return p;
}

void retainPalette(PaletteRecord* palette) {
    if (palette) ++palette->useCount;
}

void releasePalette(PaletteRecord* palette) {
    // The caller that drops the last use frees the record, and must not touch it afterwards.
    if (!palette || --palette->useCount > 0) return;
    palette->~PaletteRecord();
    hostFree(palette);
}

// Each entry claims the cells in a cube around its own nibbles, and a cell keeps the closest
// claimant within the current radius. The strict comparison lets the lower index win a tie.
void buildColourMap(PaletteRecord& palette) {
    uint8_t distance[4096];
    for (int i = 0; i < 4096; ++i) {
        distance[i] = 255;  // unassigned
        palette.map[i] = 0;
    }
    if (palette.count <= 0) return;
    int count = palette.count > 256 ? 256 : palette.count;
    for (int radius = 3; radius <= 15; ++radius) {
        for (int e = 0; e < count; ++e) {
            uint32_t c = palette.entries[e];
            int32_t er = (c >> 16) & 0xFF, eg = (c >> 8) & 0xFF, eb = c & 0xFF;
            int32_t nr = er >> 4, ng = eg >> 4, nb = eb >> 4;
            for (int r = nr - radius; r <= nr + radius; ++r) {
                if (r < 0 || r > 15) continue;
                for (int g = ng - radius; g <= ng + radius; ++g) {
                    if (g < 0 || g > 15) continue;
                    for (int b = nb - radius; b <= nb + radius; ++b) {
                        if (b < 0 || b > 15) continue;
                        int32_t d = channelDistance(nibbleValue(r), er) +
                                    channelDistance(nibbleValue(g), eg) +
                                    channelDistance(nibbleValue(b), eb);
                        // The sum can reach 765, so it is capped below 255, which marks an
                        // unassigned cell.
                        if (d > 254) d = 254;
                        int cell = r << 8 | g << 4 | b;
                        if (d < distance[cell]) {
                            distance[cell] = uint8_t(d);
                            palette.map[cell] = uint8_t(e);
                        }
                    }
                }
            }
        }
        // The radius grows only while some cell is unclaimed. At 15 the cube of any entry covers
        // the whole map, so even a one-entry palette fills it.
        bool complete = true;
        for (int i = 0; i < 4096 && complete; ++i) complete = distance[i] != 255;
        if (complete) break;
    }
}
