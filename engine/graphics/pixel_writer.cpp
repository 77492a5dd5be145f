// One writer per pixel format (chosen once per surface) and the backdrop readers.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/graphics/rasteriser.h"

namespace {

// Ordered-dither offsets by (y & 3) * 4 + (x & 3).
constexpr uint8_t kDither4[16] = {7, 0, 5, 1, 2, 6, 4, 3, 4, 3, 7, 2, 0, 6, 1, 5};
// Indexed by (y & 7) * 8 + (x & 7). The offsets run from 0 to 15, less than one nibble step of 16,
// so they raise a channel by one nibble at most.
constexpr uint8_t kDither8[64] = {0,  8, 0,  8, 1,  9, 15, 7, 10, 6, 2,  14, 11, 7,  3, 13,
                                  4, 14, 10, 2, 5,  15, 11, 1, 12, 4, 12, 6,  13, 3,  5, 9,
                                  1,  9, 15, 7, 2,  10, 0,  6, 11, 7, 3,  13, 12, 8,  4, 12,
                                  5, 15, 9,  1, 6,  14, 10, 0, 13, 3, 11, 5,  14, 2,  4, 8};
// Added only while the nibble is chosen; the error passed on is measured without it, so the noise
// does not build up.
constexpr uint8_t kDiffusionNoise[64] = {7, 0, 0, 7, 0, 7, 7, 0, 0, 7, 0, 7, 0, 7, 0, 7,
                                         0, 7, 7, 0, 7, 0, 7, 7, 0, 7, 7, 0, 7, 0, 7, 7,
                                         7, 0, 7, 0, 0, 7, 0, 7, 0, 7, 0, 7, 7, 0, 7, 0,
                                         7, 7, 0, 7, 0, 7, 0, 0, 0, 7, 7, 0, 7, 0, 7, 7};
// Five-bit channel to eight bits (entries 12 and 28 repeat their predecessors).
constexpr uint8_t kExpand5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,
                                  95,  95,  111, 119, 127, 135, 143, 151, 159, 167, 175,
                                  183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

// Channels are held in 16 bits, and only the low byte counts when writing.
inline uint32_t ch(uint16_t v) { return v & 0xFF; }

// The row is addressed in bytes, so the cast comes before x is added to make x count pixels.
uint16_t* row16(Rasterizer* r, int32_t x) { return reinterpret_cast<uint16_t*>(r->row) + x; }

void write444(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint16_t* p = row16(r, x0);
    for (int32_t i = 0; i < n; ++i)
        p[i] = uint16_t((ch(c[i].red) & 0xF0) << 4 | (ch(c[i].green) & 0xF0) | ch(c[i].blue) >> 4);
}

void write444Dither(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint16_t* p = row16(r, x0);
    // The phase comes from the frame row and column, not from the start of the span, so
    // neighbouring spans join without a seam in the pattern.
    const uint8_t* d4 = kDither4 + (r->pixelRow & 3) * 4;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t d = d4[(x0 + i) & 3];
        // Red and blue move by up to 28 and green by up to 14. Red 200 with offset 5 becomes 220
        // and nibble 13, where the plain writer gives 12.
        uint32_t rr = ch(c[i].red) + 4 * d, gg = ch(c[i].green) + 2 * d, bb = ch(c[i].blue) + 4 * d;
        rr = rr > 254 ? 15 : rr >> 4;
        gg = gg > 254 ? 15 : gg >> 4;
        bb = bb > 254 ? 15 : bb >> 4;
        p[i] = uint16_t(rr << 8 | gg << 4 | bb);
    }
}

void write555(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint16_t* p = row16(r, x0);
    for (int32_t i = 0; i < n; ++i)
        p[i] = uint16_t((ch(c[i].red) & 0xF8) << 7 | (ch(c[i].green) & 0xF8) << 2 | ch(c[i].blue) >> 3);
}

void write555Dither(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint16_t* p = row16(r, x0);
    const uint8_t* d4 = kDither4 + (r->pixelRow & 3) * 4;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t d = d4[(x0 + i) & 3];
        // Offsets 0 to 7 span one 5-bit step. Red 100 lies halfway between levels 12 and 13; the
        // eight table places with an offset of 4 or more give 13, the other eight 12.
        uint32_t rr = ch(c[i].red) + d, gg = ch(c[i].green) + d, bb = ch(c[i].blue) + d;
        // Sums of 256 to 262 would shift to 32 and spill into the neighbouring channel's bits, so
        // they are held at 31.
        rr = rr >= 256 ? 31 : rr >> 3;
        gg = gg >= 256 ? 31 : gg >> 3;
        bb = bb >= 256 ? 31 : bb >> 3;
        p[i] = uint16_t(rr << 10 | gg << 5 | bb);
    }
}

void write565(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint16_t* p = row16(r, x0);
    for (int32_t i = 0; i < n; ++i)
        p[i] = uint16_t((ch(c[i].red) & 0xF8) << 8 | (ch(c[i].green) & 0xFC) << 3 | ch(c[i].blue) >> 3);
}

// The ordered-dither offsets of four pixels from each row and column phase, as the 565 writer
// adds them to the lanes blue, green, red, alpha: d, d / 2, d, 0.
struct DitherLanes {
    // Indexed by row * 4 + column phase; each set holds four pixels of four lanes, two 128-bit
    // loads in all.
    uint16_t lanes[16][16];
};

constexpr DitherLanes makeDitherLanes565() {
    DitherLanes t{};
    for (int row = 0; row < 4; ++row)
        for (int phase = 0; phase < 4; ++phase)
            for (int j = 0; j < 4; ++j) {
                // The column wraps within its row: row 0 from phase 1 gives 0, 5, 1, 7.
                const uint16_t d = kDither4[row * 4 + ((phase + j) & 3)];
                uint16_t* lane = t.lanes[row * 4 + phase] + 4 * j;
                lane[0] = d;
                // Green keeps six bits, a step of 4, so its offset is halved to 0 to 3.
                lane[1] = uint16_t(d >> 1);
                lane[2] = d;
                lane[3] = 0;
            }
    return t;
}

constexpr DitherLanes kDitherLanes565 = makeDitherLanes565();

// One pixel by the ordered 565 dither: a channel at its maximum when the offset takes it
// above 254.
inline uint16_t dither565(const PixelColor& c, uint32_t d) {
    // The scalar form must stay in step with the lane code below, because the length of a span
    // decides which of them writes a pixel.
    uint32_t rr = ch(c.red) + d, gg = ch(c.green) + (d >> 1), bb = ch(c.blue) + d;
    rr = rr > 254 ? 31 : rr >> 3;
    gg = gg > 254 ? 63 : gg >> 2;
    bb = bb > 254 ? 31 : bb >> 3;
    return uint16_t(rr << 11 | gg << 5 | bb);
}

void write565Dither(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint16_t* p = row16(r, x0);
#if defined(__SSE2__)
    if (n == 1) {
        // Cell pixels often come alone: the lanes' set-up would cost more.
        p[0] = dither565(c[0], kDither4[(r->pixelRow & 3) * 4 + (x0 & 3)]);
        return;
    }
    // Four pixels at a time. A channel plus its offset is at most 262, and "at its maximum
    // when above 254" is the same as saturating the sum to 255 before keeping the top bits.
    // The offsets of pixels x0 to x0 + 3 in the lanes of their channels.
    const uint16_t* offsets = kDitherLanes565.lanes[(r->pixelRow & 3) * 4 + (x0 & 3)];
    // The pattern repeats every four columns, so these two vectors serve every group of four in
    // the span.
    const __m128i d01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets));
    const __m128i d23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 8));
    // Does for the lanes what ch does for one channel. It must come before the offsets are added,
    // or stray high bits would saturate the sum.
    const __m128i low = _mm_set1_epi16(0xFF);
    // Bytes blue, green, red, alpha of four pixels (32-bit words 0xAARRGGBB) to their
    // 565 words in the upper halves of the lanes, so that an arithmetic shift brings them
    // down sign-extended and a signed pack keeps them as they are.
    auto words565 = [&](__m128i v) {
        // The shifts bring the top five red bits to 27 to 31, six green bits to 21 to 26 and five
        // blue bits to 16 to 20; alpha falls out. With a logical shift, words from 0x8000 up would
        // look too large to the signed pack and be clamped to 0x7FFF.
        return _mm_srai_epi32(_mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(int32_t(0xF8000000u))),
                                                        _mm_and_si128(_mm_slli_epi32(v, 11), _mm_set1_epi32(0x07E00000))),
                                           _mm_and_si128(_mm_slli_epi32(v, 13), _mm_set1_epi32(0x001F0000))),
                              16);
    };
    // Relies on a PixelColor being eight bytes in the order blue, green, red, alpha, so that one
    // load takes two pixels. The unsigned pack does the saturation to 255.
    auto fourOf = [&](__m128i c01, __m128i c23) {
        return words565(_mm_packus_epi16(_mm_add_epi16(_mm_and_si128(c01, low), d01),
                                         _mm_add_epi16(_mm_and_si128(c23, low), d23)));
    };
    // Reads 32 bytes, so it may be used only where four whole pixels remain.
    auto four = [&](const PixelColor* at) {
        return fourOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2)));
    };
    if (n == 2) {
        // Two pixels, as often as one: straight to their pair of words.
        const __m128i w = fourOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), _mm_setzero_si128());
        // The zero pixels in the upper half still receive offsets, but their words are left out by
        // taking only the low 32 bits.
        const uint32_t both = uint32_t(_mm_cvtsi128_si32(_mm_packs_epi32(w, w)));
        // The row pointer is aligned for 16-bit words only, so the pair is copied rather than
        // stored through a 32-bit pointer.
        std::memcpy(p, &both, sizeof both);
        return;
    }
    if (n == 3) {
        // Three, as the tail of a longer span would take them, without the steps before it.
        const __m128i w = fourOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 2)));
        const __m128i words = _mm_packs_epi32(w, w);
        const uint32_t both = uint32_t(_mm_cvtsi128_si32(words));
        std::memcpy(p, &both, sizeof both);
        p[2] = uint16_t(_mm_extract_epi16(words, 2));
        return;
    }
    int32_t i = 0;
    // A span of 15 goes as 8, then 4, then a tail of 3.
    for (; i + 8 <= n; i += 8) {
        const __m128i w0 = four(c + i), w1 = four(c + i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packs_epi32(w0, w1));
    }
    if (i + 4 <= n) {
        const __m128i w = four(c + i);
        // Packing w with itself puts its four words in the low half, which is all that is stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), _mm_packs_epi32(w, w));
        i += 4;
    }
    // The last one to three pixels the same way, read and written only as far as they go
    // (the offsets' phase is x0's again, i being a multiple of four).
    if (const int32_t rest = n - i; rest > 0) {
        // A full load with one pixel left would read eight bytes past the end of c, so the load
        // width follows rest.
        const __m128i c01 = rest >= 2 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i))
                                      : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + i));
        const __m128i c23 = rest == 3 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + i + 2)) : _mm_setzero_si128();
        const __m128i w = fourOf(c01, c23);
        const __m128i words = _mm_packs_epi32(w, w);
        const uint32_t first = uint32_t(_mm_cvtsi128_si32(words));
        p[i] = uint16_t(first);
        if (rest >= 2) p[i + 1] = uint16_t(first >> 16);
        if (rest == 3) p[i + 2] = uint16_t(_mm_extract_epi16(words, 2));
    }
#else
    const uint8_t* d4 = kDither4 + (r->pixelRow & 3) * 4;
    for (int32_t i = 0; i < n; ++i) p[i] = dither565(c[i], d4[(x0 + i) & 3]);
#endif
}

void write24(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint8_t* p = r->row + x0 * 3;
    // Bytes go out blue first, as solidDirect24 writes its pattern, and alpha is dropped.
    for (int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = uint8_t(c[i].blue);
        p[1] = uint8_t(c[i].green);
        p[2] = uint8_t(c[i].red);
    }
}

void write32(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint32_t* p = reinterpret_cast<uint32_t*>(r->row) + x0;
    for (int32_t i = 0; i < n; ++i)
        p[i] = ch(c[i].alpha) << 24 | ch(c[i].red) << 16 | ch(c[i].green) << 8 | ch(c[i].blue);
}

// The arguments must be nibbles of 0 to 15 to stay within the 4096 cells; 255, 128, 64 arrives as
// 15, 8, 4 and reads cell 0xF84. Without a map every colour becomes index 0.
uint8_t mapCell(const Rasterizer* r, uint32_t rr, uint32_t gg, uint32_t bb) {
    return r->surface.colourMap ? r->surface.colourMap[rr << 8 | gg << 4 | bb] : 0;
}

void writeIndexed(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint8_t* p = r->row + x0;
    for (int32_t i = 0; i < n; ++i) p[i] = mapCell(r, ch(c[i].red) >> 4, ch(c[i].green) >> 4, ch(c[i].blue) >> 4);
}

void writeIndexedOrdered(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    uint8_t* p = r->row + x0;
    const uint8_t* d8 = kDither8 + (r->pixelRow & 7) * 8;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t d = d8[(x0 + i) & 7];
        // The limit matters near the top: 250 + 15 = 265 shifts to 16, which would carry into the
        // next nibble of the cell number.
        uint32_t rr = std::min<uint32_t>(15, (ch(c[i].red) + d) >> 4);
        uint32_t gg = std::min<uint32_t>(15, (ch(c[i].green) + d) >> 4);
        uint32_t bb = std::min<uint32_t>(15, (ch(c[i].blue) + d) >> 4);
        p[i] = mapCell(r, rr, gg, bb);
    }
}

// Error diffusion: half of a pixel's error goes right, a quarter below and below-left.
void writeIndexedDiffused(Rasterizer* r, int32_t x0, int32_t n, const PixelColor* c) {
    // Diffusion needs rows to carry the error and palette colours to measure it; without either,
    // the ordered dither stands in.
    if (!r->errorRows[0] || !r->surface.palette) {
        writeIndexedOrdered(r, x0, n, c);
        return;
    }
    uint8_t* p = r->row + x0;
    // Errors for this row are read from here and those for the next are gathered in below. Neither
    // row is cleared or exchanged in this function.
    int32_t* here = r->errorRows[0];
    int32_t* below = r->errorRows[1];
    const uint8_t* noise = kDiffusionNoise + (r->pixelRow & 7) * 8;
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = x0 + i;
        // Three values per pixel, shifted by one pixel: at x = 0 the slot is 3, so the below-left
        // share lands in entries 0 to 2 instead of before the array.
        int32_t slot = (x + 1) * 3;  // one spare entry on each side
        int32_t channel[3] = {int32_t(ch(c[i].red)), int32_t(ch(c[i].green)), int32_t(ch(c[i].blue))};
        int32_t value[3], nib[3];
        int32_t noiseValue = noise[x & 7];
        for (int k = 0; k < 3; ++k) {
            // The carried error can take the value below 0 or above 255. It is kept unclamped for
            // the error, and only the nibble is limited.
            value[k] = channel[k] + here[slot + k];
            nib[k] = std::clamp((value[k] + noiseValue) >> 4, 0, 15);
        }
        uint8_t index = mapCell(r, uint32_t(nib[0]), uint32_t(nib[1]), uint32_t(nib[2]));
        p[i] = index;
        uint32_t entry = r->surface.palette[index];
        int32_t actual[3] = {int32_t((entry >> 16) & 0xFF), int32_t((entry >> 8) & 0xFF), int32_t(entry & 0xFF)};
        for (int k = 0; k < 3; ++k) {
            // The error is taken against the palette colour really written. An error of 21 sends
            // 10 right and 5 each below and below-left; division drops the remaining 1.
            int32_t error = value[k] - actual[k];
            // The next pixel of this loop reads this share, so the span must be walked from left
            // to right.
            here[slot + 3 + k] += error / 2;
            below[slot + k] += error / 4;
            below[slot - 3 + k] += error / 4;
        }
    }
}

void read444(Rasterizer* r, int32_t x0, int32_t n, PixelColor* out) {
    const uint16_t* p = row16(r, x0);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = p[i];
        // Multiplying by 17 repeats the nibble: 10 becomes 170 (0xAA) and 15 becomes 255. The
        // format has no alpha, so the pixel reads as opaque.
        out[i] = {uint16_t((v & 0xF) * 17), uint16_t(((v >> 4) & 0xF) * 17),
                  uint16_t(((v >> 8) & 0xF) * 17), 255};
    }
}

void read555(Rasterizer* r, int32_t x0, int32_t n, PixelColor* out) {
    const uint16_t* p = row16(r, x0);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = p[i];
        out[i] = {kExpand5[v & 31], kExpand5[(v >> 5) & 31], kExpand5[(v >> 10) & 31], 255};
    }
}

void read565(Rasterizer* r, int32_t x0, int32_t n, PixelColor* out) {
    const uint16_t* p = row16(r, x0);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = p[i];
        uint32_t g = (v >> 5) & 63;
        // Green fills its low bits with ones, so 32 reads as 131 and 63 as 255, while 0 is kept
        // apart to stay true black.
        out[i] = {kExpand5[v & 31], uint16_t(g ? (g << 2 | 3) : 0), kExpand5[v >> 11], 255};
    }
}

void read24(Rasterizer* r, int32_t x0, int32_t n, PixelColor* out) {
    const uint8_t* p = r->row + x0 * 3;
    for (int32_t i = 0; i < n; ++i, p += 3) out[i] = {p[0], p[1], p[2], 255};
}

void read32(Rasterizer* r, int32_t x0, int32_t n, PixelColor* out) {
    const uint32_t* p = reinterpret_cast<const uint32_t*>(r->row) + x0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = p[i];
        // Alpha is taken from the frame here, unlike the 16-bit and 24-bit readers, which set 255.
        out[i] = {uint16_t(v & 0xFF), uint16_t((v >> 8) & 0xFF), uint16_t((v >> 16) & 0xFF),
                  uint16_t(v >> 24)};
    }
}

void readIndexed(Rasterizer* r, int32_t x0, int32_t n, PixelColor* out) {
    const uint8_t* p = r->row + x0;
    for (int32_t i = 0; i < n; ++i) {
        // Without a palette every index reads as zero in all four channels. With one, alpha is the
        // top byte of the entry, which both palette builders leave at zero.
        uint32_t v = r->surface.palette ? r->surface.palette[p[i]] : 0;
        out[i] = {uint16_t(v & 0xFF), uint16_t((v >> 8) & 0xFF), uint16_t((v >> 16) & 0xFF),
                  uint16_t(v >> 24)};
    }
}

// Without a backdrop (a background fill covers everything): white with alpha 0.
void readNothing(Rasterizer*, int32_t, int32_t n, PixelColor* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = {255, 255, 255, 0};
}

}  // namespace

// Indexed surfaces tell ordered dither (1) from diffusion (any higher mode); the 16-bit formats
// use ordered dither for every non-zero mode, and the 24-bit and 32-bit ones ignore it.
SpanWriter writerFor(int32_t format, uint8_t ditherMode) {
    bool dither = ditherMode != 0;
    switch (format) {
    case kFormatIndexed:
        return ditherMode == 0 ? writeIndexed : ditherMode == 1 ? writeIndexedOrdered : writeIndexedDiffused;
    case kFormatRgb444: return dither ? write444Dither : write444;
    case kFormatRgb555: return dither ? write555Dither : write555;
    case kFormatRgb565: return dither ? write565Dither : write565;
    case kFormatBgr24: return write24;
    case kFormatArgb32:
    case kFormatArgb32b: return write32;
    // An unknown format has no writer, so the result must be tested before it is called.
    default: return nullptr;
    }
}

BackdropReader backdropReaderFor(int32_t format) {
    switch (format) {
    case kFormatIndexed: return readIndexed;
    case kFormatRgb444: return read444;
    case kFormatRgb555: return read555;
    case kFormatRgb565: return read565;
    case kFormatBgr24: return read24;
    case kFormatArgb32:
    case kFormatArgb32b: return read32;
    // Unlike writerFor, this gives a callable reader for every format; an unknown one reads as if
    // there were no backdrop.
    default: return readNothing;
    }
}

BackdropReader emptyBackdropReader() { return readNothing; }
