// Bitmap storage: row sizes, checked allocation of pixels and palettes, shared records.
#include "engine/graphics/bitmap.h"

#include <new>

#include "engine/core/host_services.h"

// Computes row sizes, allocates and frees pixels and palettes, and counts the uses of shared
// bitmap records. A record starts with one use, and dropping the last frees its storage and the
// record together. Size fields are set only once the pixel memory is there, so non-null pixels
// come with a matching width, height and row size.
int32_t bitmapRowBytes(uint8_t type, int32_t width) {
    if (width < 1 || width > kMaxBitmapSide) return -1;
    switch (type) {
    // Rows are rounded up to 4 bytes: 33 one-bit pixels give (33 + 31) >> 3 = 8 bytes.
    case kBitmap1Bit: return ((width + 31) >> 3) & ~3;
    case kBitmap2Bit: return ((width + 15) >> 2) & ~3;
    case kBitmap4Bit: return ((width + 7) >> 1) & ~3;
    case kBitmapIndexed: return (width + 3) & ~3;
    case kBitmapRgb555: return (2 * width + 3) & ~3;
    case kBitmapArgb: return 4 * width;
    default: return -1;
    }
}

DecodedBitmap* newDecodedBitmap() {
    void* p = hostAlloc(sizeof(DecodedBitmap));
    if (!p) return nullptr;
    // The host returns raw memory, so the field defaults are set by placement new; dropBitmap
    // pairs this with an explicit destructor call and hostFree.
    DecodedBitmap* bitmap = new (p) DecodedBitmap();
    bitmap->useCount = 1;
    return bitmap;
}

void retainBitmap(DecodedBitmap* bitmap) {
    if (bitmap) ++bitmap->useCount;
}

void dropBitmap(DecodedBitmap* bitmap) {
    if (!bitmap || --bitmap->useCount > 0) return;
    freeBitmapPixels(*bitmap);
    bitmap->~DecodedBitmap();
    hostFree(bitmap);
}

void freeBitmapPixels(DecodedBitmap& bitmap) {
    hostFree(bitmap.pixels);
    hostFree(bitmap.palette);
    bitmap.pixels = nullptr;
    bitmap.palette = nullptr;
    bitmap.width = 0;
    bitmap.height = 0;
    bitmap.rowBytes = 0;
}

bool allocateBitmapPixels(DecodedBitmap& bitmap, uint8_t type, int32_t width, int32_t height) {
    // The old pixels go before the checks, so a refused size also leaves the bitmap without
    // pixels. The palette is not touched.
    hostFree(bitmap.pixels);
    bitmap.pixels = nullptr;
    bitmap.width = bitmap.height = bitmap.rowBytes = 0;
    int32_t rowBytes = bitmapRowBytes(type, width);
    if (rowBytes < 0 || height < 1 || height > kMaxBitmapSide) return false;
    // 8192 x 512 is exactly the limit and passes; 8192 x 513 does not.
    if (int64_t(width) * height > kMaxBitmapPixels) return false;
    size_t size = size_t(rowBytes) * size_t(height);  // at most 4 * 2^22: no wrap
    auto* pixels = static_cast<uint8_t*>(hostAlloc(size));
    if (!pixels) return false;
    hostZero(pixels, size);
    bitmap.pixels = pixels;
    bitmap.type = type;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.rowBytes = rowBytes;
    return true;
}

bool allocateBitmapPalette(DecodedBitmap& bitmap, int32_t count) {
    hostFree(bitmap.palette);
    size_t size = sizeof(uint32_t) * (1 + kPaletteEntries);
    bitmap.palette = static_cast<uint32_t*>(hostAlloc(size));
    if (!bitmap.palette) return false;
    hostZero(bitmap.palette, size);
    // The count is clamped to 0..256, so 300 is stored as 256.
    bitmap.palette[0] = uint32_t(count < 0 ? 0 : count > kPaletteEntries ? kPaletteEntries : count);
    return true;
}

bool makeGeneratedBitmap(DecodedBitmap& bitmap, int32_t width, int32_t height) {
    freeBitmapPixels(bitmap);
    bitmap.hasAlpha = false;
    bitmap.alphaMode = 0;
    return allocateBitmapPixels(bitmap, kBitmapArgb, width, height);
}
