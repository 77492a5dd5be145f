// Frame-buffer descriptions by bits per pixel.
#include "engine/graphics/surface.h"

#include <cstdint>

#include "engine/graphics/palette.h"

// Turns a bit depth and the caller's pixel memory into a surface description, setting fields only
// once every check has passed. The surface is released first, so it must already be initialised,
// and a refusal at any later step leaves it at kFormatNone.
bool makeSurface(RenderSurface& surface, int32_t width, int32_t height, uint8_t* pixels,
                 int32_t bitsPerPixel, int32_t rowBytes) {
    releaseSurface(surface);
    int32_t format, bytes;
    switch (bitsPerPixel) {
    case 8: format = kFormatIndexed; bytes = 1; break;
    case 12: format = kFormatRgb444; bytes = 2; break;
    case 16: format = kFormatRgb565; bytes = 2; break;
    case 24: format = kFormatBgr24; bytes = 3; break;
    case 32: format = kFormatArgb32; bytes = 4; break;
    default: return false;
    }
    if (width <= 0 || height <= 0 || !pixels || width > 0x7FFF || height > 0x7FFF) return false;
    // With 100 pixels at 16 bits a row needs at least 200 bytes; a negative rowBytes fails here
    // too.
    if (int64_t(rowBytes) < int64_t(width) * bytes) return false;
    // Pixels are written as 16- and 32-bit words: rows must start on a word boundary.
    int32_t align = bytes == 3 ? 1 : bytes;
    if (reinterpret_cast<uintptr_t>(pixels) % uintptr_t(align) != 0 || rowBytes % align != 0) return false;
    // The palette is taken after the other checks, so no refusal leaves a reference behind.
    if (format == kFormatIndexed) {
        PaletteRecord* palette = newRgb332Palette();
        if (!palette) return false;
        surface.paletteRecord = palette;
        surface.palette = palette->entries;
        surface.colourMap = palette->map;
    }
    surface.width = width;
    surface.height = height;
    surface.pixels = pixels;
    surface.rowBytes = rowBytes;
    surface.format = format;
    surface.bitsPerPixel = bitsPerPixel;
    surface.bytesPerPixel = bytes;
    return true;
}

void releaseSurface(RenderSurface& surface) {
    // Comes before the reset, which clears the surface's pointer to the record.
    releasePalette(surface.paletteRecord);
    surface = RenderSurface{};
}
