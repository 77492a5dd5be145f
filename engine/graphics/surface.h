// The frame-buffer description the rasteriser paints into, by pixel format.
#pragma once

#include <cstdint>

struct PaletteRecord;

// Pixel format codes.
enum : int32_t {
    kFormatNone = -1,    // refused: nothing is drawn
    kFormatIndexed = 3,  // 8-bit palette index
    kFormatRgb444 = 4,   // 16-bit word: red bits 8-11, green 4-7, blue 0-3
    kFormatRgb555 = 5,   // 16-bit word: red bits 10-14, green 5-9, blue 0-4
    kFormatRgb565 = 6,   // 16-bit word
    kFormatBgr24 = 7,    // bytes blue, green, red
    kFormatArgb32 = 8,   // 32-bit word alpha << 24 | red << 16 | green << 8 | blue
    kFormatArgb32b = 9,  // written like 8
};

struct RenderSurface {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t format = kFormatNone;
    int32_t bitsPerPixel = 0;
    int32_t bytesPerPixel = 0;
    const uint32_t* palette = nullptr;   // 8-bit: 256 entries 0x00RRGGBB
    const uint8_t* colourMap = nullptr;  // 8-bit: 4096 cells, index r << 8 | g << 4 | b (nibbles)
    PaletteRecord* paletteRecord = nullptr;  // the shared record palette and map come from
};

// Describes a frame buffer. Bits per pixel 8, 12, 16, 24 and 32 are accepted; anything else
// (1 and 4 among them), a size that is not positive, no pixels, rows shorter than the width or
// 16- and 32-bit rows that do not start on a word boundary leave the format kFormatNone and
// answer false. 8-bit surfaces take the 3-3-2 palette.
bool makeSurface(RenderSurface& surface, int32_t width, int32_t height, uint8_t* pixels,
                 int32_t bitsPerPixel, int32_t rowBytes);
// Drops the palette reference; the surface becomes unusable.
void releaseSurface(RenderSurface& surface);
inline bool surfaceUsable(const RenderSurface& s) { return s.format != kFormatNone; }
