// Bitmap fills: clipped and repeating spans, nearest and smoothed samplers per bitmap type,
// colour-transform tables, and direct painters per frame format.
#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/host_services.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/color_table.h"
#include "engine/graphics/fill_painters.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/surface.h"

namespace {

// Paints spans of a frame row from a bitmap by taking pixel centres through the fill's inverse
// matrix to 16.16 positions in the bitmap. buildBitmapPainters prepares a source first: it checks
// the bitmap, settles transparency, smoothing and the colour table, then picks the sampler and
// painters that depend on them. walkSpan splits a span into runs that lie inside the bitmap, read
// without bounds checks, and single pixels whose coordinates are clamped or wrapped. Direct
// painters store those pixels in the frame format; sampleBitmapSpan instead yields colours, for
// fills that are smoothed, colour-transformed or have no direct painter.
constexpr int32_t kRepeatPiece = 256;
// Returned for a coordinate that does not move. It exceeds any 32-bit piece length, so walkSpan's
// comparisons ignore it.
constexpr int64_t kNoLimit = INT64_MAX;

// Rounds towards minus infinity, where C++ division rounds towards zero: -7 / 4 gives -1 with
// remainder -3, so the result is -2. The step counts below need this for positions left of or
// above the bitmap.
int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The result lies in [0, b) for negative a too: -7 and 4 give -3, then 1. Wrapped coordinates can
// therefore index pixels directly.
int64_t floorMod(int64_t a, int64_t b) {  // b > 0
    int64_t m = a % b;
    return m < 0 ? m + b : m;
}

// ---- Pixel fetches (x and y inside the bitmap) ----

const uint8_t* rowAt(const FillSource& s, int32_t y) {
    return s.bitmap->pixels + size_t(y) * size_t(s.bitmapRowBytes);
}

// The palette word or ARGB word of a pixel, or the RGB555 word for type 4.
template <uint8_t Type>
uint32_t fetchRaw(const FillSource& s, int32_t x, int32_t y) {
    const uint8_t* row = rowAt(s, y);
    const uint32_t* palette = paletteEntries(*s.bitmap);
    if constexpr (Type == kBitmapArgb) {
        // Alpha mode 1 overrides the stored alpha byte, so the word leaves here opaque whatever
        // the bitmap holds.
        return load32(row + size_t(x) * 4) | (s.bitmap->alphaMode == 1 ? 0xFF000000u : 0);
    } else if constexpr (Type == kBitmapRgb555) {
        return load16(row + size_t(x) * 2);
    } else if constexpr (Type == kBitmapIndexed) {
        return palette[row[x]];
    } else if constexpr (Type == kBitmap4Bit) {
        // Packed pixels run from the high bits down. For x = 5 the byte is row[2] and the shift is
        // 4 - 4 · 1 = 0, the low half; the 2-bit and 1-bit cases follow the same order.
        return palette[(row[x >> 1] >> (4 - 4 * (x & 1))) & 15];
    } else if constexpr (Type == kBitmap2Bit) {
        return palette[(row[x >> 2] >> (6 - 2 * (x & 3))) & 3];
    } else {
        return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    }
}

template <uint8_t Type>
PixelColor fetchColour(const FillSource& s, int32_t x, int32_t y) {
    uint32_t raw = fetchRaw<Type>(s, x, y);
    if constexpr (Type == kBitmapRgb555) {
        return colourFromRgb555(raw);
    } else {
        return colourFromArgb(raw);
    }
}

// Chooses the type for every pixel, which suits the single pixels of sampleEdge; long runs use
// samplers with the type fixed at compile time.
PixelColor fetchAny(const FillSource& s, int32_t x, int32_t y) {
    switch (s.bitmap->type) {
    case kBitmap1Bit: return fetchColour<kBitmap1Bit>(s, x, y);
    case kBitmap2Bit: return fetchColour<kBitmap2Bit>(s, x, y);
    case kBitmap4Bit: return fetchColour<kBitmap4Bit>(s, x, y);
    case kBitmapIndexed: return fetchColour<kBitmapIndexed>(s, x, y);
    case kBitmapRgb555: return fetchColour<kBitmapRgb555>(s, x, y);
    default: return fetchColour<kBitmapArgb>(s, x, y);
    }
}

// Weighted sum of four neighbours, weights summing to 8.
PixelColor mix(const uint8_t* w, PixelColor a, PixelColor b, PixelColor c, PixelColor d) {
    // The largest sum is 8 · 255 = 2040, and 2040 >> 3 is 255, so the channels need no clamp.
    auto ch = [w](uint32_t p, uint32_t q, uint32_t r, uint32_t t) {
        return (w[0] * p + w[1] * q + w[2] * r + w[3] * t) >> 3;
    };
    return makeColour(ch(a.red, b.red, c.red, d.red), ch(a.green, b.green, c.green, d.green),
                      ch(a.blue, b.blue, c.blue, d.blue), ch(a.alpha, b.alpha, c.alpha, d.alpha));
}

// Indexes the weight table by the top three bits of each 16-bit fraction. A position of 0x18000 is
// one and a half texels: 0x18000 >> 13 is 12, and 12 & 7 gives 4, half of the eight steps.
const uint8_t* weightsAt(const FillSource& s, int64_t u, int64_t v) {
    return s.context->bilinear[(u >> 13) & 7][(v >> 13) & 7];
}

// ---- Fast samplers: every sample (and for smoothing its right and lower neighbour) inside ----

// What the samplers read, taken out of the source once per span.
struct PixelRows {
    const uint8_t* pixels;
    size_t rowBytes;
    const uint32_t* palette;
    uint32_t opaque;  // ORed into 32-bit pixels: the alpha mode says every pixel is opaque
};

// Dereferences the bitmap unconditionally, so callers must have made sure that there is one, as
// sampleBitmapSpan does before it uses a sampler.
PixelRows pixelRowsOf(const FillSource& s) {
    return {s.bitmap->pixels, size_t(s.bitmapRowBytes), paletteEntries(*s.bitmap),
            s.bitmap->alphaMode == 1 ? 0xFF000000u : 0u};
}

// fetchColour of a pixel as lanes.
template <uint8_t Type>
inline uint64_t fetchLanes(const PixelRows& b, int32_t x, int32_t y) {
    const uint8_t* row = b.pixels + size_t(y) * b.rowBytes;
    if constexpr (Type == kBitmapArgb) {
        return lanesFromArgb(load32(row + size_t(x) * 4) | b.opaque);
    } else if constexpr (Type == kBitmapRgb555) {
        uint32_t p = load16(row + size_t(x) * 2);
        // RGB555 keeps blue in its low five bits, which makes it lane 0, and has no alpha here, so
        // lane 3 is set to 255.
        return uint64_t(kExpand5[p & 31]) | uint64_t(kExpand5[p >> 5 & 31]) << 16 |
               uint64_t(kExpand5[p >> 10 & 31]) << 32 | uint64_t(255) << 48;
    } else if constexpr (Type == kBitmapIndexed) {
        return lanesFromArgb(b.palette[row[x]]);
    } else if constexpr (Type == kBitmap4Bit) {
        return lanesFromArgb(b.palette[(row[x >> 1] >> (4 - 4 * (x & 1))) & 15]);
    } else if constexpr (Type == kBitmap2Bit) {
        return lanesFromArgb(b.palette[(row[x >> 2] >> (6 - 2 * (x & 3))) & 3]);
    } else {
        return lanesFromArgb(b.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]);
    }
}

// Makes no bounds check: all count positions must lie inside the bitmap, which walkSpan ensures by
// cutting the span into runs first.
template <uint8_t Type>
void sampleNearest(const FillSource& s, int64_t u, int64_t v, int64_t du, int64_t dv,
                   int32_t count, PixelColor* out) {
    const PixelRows b = pixelRowsOf(s);
    for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
        out[i] = colourOfLanes(fetchLanes<Type>(b, int32_t(u >> 16), int32_t(v >> 16)));
    }
}

// mix on lanes: each lane's weighted sum stays below 8 · 256, so lanes never overlap.
template <uint8_t Type>
void sampleSmooth(const FillSource& s, int64_t u, int64_t v, int64_t du, int64_t dv,
                  int32_t count, PixelColor* out) {
    const PixelRows b = pixelRowsOf(s);
    // The weights are ordered upper left, upper right, lower left, lower right, matching the order
    // of the fetches below.
    const uint8_t(*weights)[8][4] = s.context->bilinear;
#if defined(__SSE2__)
    if constexpr (Type == kBitmapArgb) {
        // The two pixels of a row come in one load; both rows' products summed, then the
        // right half added to the left.
        const __m128i zero = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(int32_t(b.opaque));
        const __m128i low = _mm_set1_epi16(0xFF);
        for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
            int32_t x = int32_t(u >> 16), y = int32_t(v >> 16);
            // The eight bytes read here and in the row below are pixels x and x + 1, so x + 1 and
            // y + 1 must exist. walkSpan takes one column and one row off the fast region for
            // this.
            const uint8_t* p = b.pixels + size_t(y) * b.rowBytes + size_t(x) * 4;
            uint32_t w4 = load32(weights[(u >> 13) & 7][(v >> 13) & 7]);
            __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(w4)), zero);
            // Doubles each weight, giving w0 w0 w1 w1 w2 w2 w3 w3. The 32-bit unpacks below double
            // again, so the top row gets four lanes of w0 and four of w1, and the bottom row four
            // of w2 and four of w3.
            w = _mm_unpacklo_epi16(w, w);
            __m128i top = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), opaque);
            __m128i bottom = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + b.rowBytes)), opaque);
            __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi32(w, w)),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi32(w, w)));
            // The low half holds the left column's two products and the high half the right
            // column's. Moving the high half down eight bytes adds the columns, leaving the
            // finished pixel in the low four lanes.
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(_mm_srli_epi16(sum, 3), low));
        }
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
        int32_t x = int32_t(u >> 16), y = int32_t(v >> 16);
        const uint8_t* w = weights[(u >> 13) & 7][(v >> 13) & 7];
        uint64_t sum = w[0] * fetchLanes<Type>(b, x, y) + w[1] * fetchLanes<Type>(b, x + 1, y) +
                       w[2] * fetchLanes<Type>(b, x, y + 1) + w[3] * fetchLanes<Type>(b, x + 1, y + 1);
        // The shift moves the low three bits of each lane into the top of the lane beneath it; the
        // mask removes them.
        out[i] = colourOfLanes(sum >> 3 & kLaneMask);
    }
}

template <uint8_t Type>
SpanSampler samplerFor(bool smooth) {
    return smooth ? sampleSmooth<Type> : sampleNearest<Type>;
}

// The smooth choice must agree with source.smooth, because walkSpan sizes the fast region from
// that flag and a smoothing sampler reads one pixel further right and down.
SpanSampler chooseSampler(uint8_t type, bool smooth) {
    switch (type) {
    case kBitmap1Bit: return samplerFor<kBitmap1Bit>(smooth);
    case kBitmap2Bit: return samplerFor<kBitmap2Bit>(smooth);
    case kBitmap4Bit: return samplerFor<kBitmap4Bit>(smooth);
    case kBitmapIndexed: return samplerFor<kBitmapIndexed>(smooth);
    case kBitmapRgb555: return samplerFor<kBitmapRgb555>(smooth);
    default: return samplerFor<kBitmapArgb>(smooth);
    }
}

// A sample outside the fast region: coordinates clamped to the border (clipped fills) or
// wrapped (repeating fills), so edge pixels repeat outwards and no coordinate leaves the bitmap.
int32_t edgeCoordinate(int64_t c, int32_t size, bool wrap) {
    if (wrap) return int32_t(floorMod(c, size));
    return c < 0 ? 0 : c >= size ? size - 1 : int32_t(c);
}

// Clamping both neighbours makes the border colour run outwards. In a clipped bitmap 10 wide, x =
// -1 gives columns 0 and 0, and x = 9 gives 9 and 9, so the horizontal weights no longer matter
// there.
PixelColor sampleEdge(const FillSource& s, int64_t u, int64_t v, bool wrap) {
    const int32_t w = s.bitmapWidth, h = s.bitmapHeight;
    // The shift rounds down, so a position just left of the bitmap is column -1, not column 0.
    int64_t x = u >> 16, y = v >> 16;
    if (!s.smooth) return fetchAny(s, edgeCoordinate(x, w, wrap), edgeCoordinate(y, h, wrap));
    // The right-hand and lower neighbours stay inside the tile: smoothing at the last column
    // or row takes that column or row, also when the bitmap repeats.
    int32_t x0 = edgeCoordinate(x, w, wrap), x1 = wrap ? std::min(x0 + 1, w - 1) : edgeCoordinate(x + 1, w, false);
    int32_t y0 = edgeCoordinate(y, h, wrap), y1 = wrap ? std::min(y0 + 1, h - 1) : edgeCoordinate(y + 1, h, false);
    return mix(weightsAt(s, u, v), fetchAny(s, x0, y0), fetchAny(s, x1, y0), fetchAny(s, x0, y1),
               fetchAny(s, x1, y1));
}

// ---- Span walking ----

// The steps k in [lo, hi) of [0, n) for which c + k·dc lies in [0, limit).
void insideSteps(int64_t c, int64_t dc, int64_t limit, int32_t n, int32_t& lo, int32_t& hi) {
    int64_t first = 0, last = n;  // [first, last)
    // A smoothed bitmap one pixel wide or high has a limit of 0: no sample has both neighbours, so
    // every step is left to the edge path.
    if (limit <= 0) {
        last = 0;
    } else if (dc == 0) {
        if (c < 0 || c >= limit) last = 0;
    } else if (dc > 0) {
        first = -floorDiv(c, dc);                    // ceil(-c / dc)
        last = floorDiv(limit - 1 - c, dc) + 1;
    } else {
        first = floorDiv(c - limit, -dc) + 1;
        last = floorDiv(c, -dc) + 1;
    }
    // Clipping happens in 64 bits because a slow step can put the crossing far beyond the 32-bit
    // range; only values within [0, n] are narrowed. An empty range becomes 0, 0.
    if (first < 0) first = 0;
    if (last > n) last = n;
    if (first >= last) first = last = 0;
    lo = int32_t(first);
    hi = int32_t(last);
}

// Steps from c (inside [0, limit)) that stay inside, or kNoLimit.
int64_t stepsBeforeLeaving(int64_t c, int64_t dc, int64_t limit) {
    // Zero tells walkSpan to take one edge pixel. Otherwise the current step counts too: c = 1, dc
    // = 2 and limit = 6 give 3, for positions 1, 3 and 5.
    if (c < 0 || c >= limit) return 0;
    if (dc > 0) return floorDiv(limit - 1 - c, dc) + 1;
    if (dc < 0) return floorDiv(c, -dc) + 1;
    return kNoLimit;
}

struct SpanStart {
    int64_t u, v, du, dv;
};

// The centre of pixel (x, y) through the inverse matrix, in 64 bits (each product exact).
// Sampling a pixel's left edge would land a hair before texel x of a 1:1 fill whose scale
// is rounded up. Smoothing weighs the texels around the point by their centres, half a texel
// back.
SpanStart spanStart(const FillSource& s, int32_t x, int32_t y) {
    const FixedMatrix& m = s.matrix;
    const int64_t texelCentre = s.smooth ? 0x8000 : 0;
    SpanStart p;
    // For a 1:1 fill without offset, x = 3 gives 0x30000 + 0x8000 = 0x38000, the middle of texel
    // 3. Smoothing takes the 0x8000 off again, leaving texel 3 with a fraction of 0.
    p.u = int64_t(m.a) * x + int64_t(m.c) * y + m.tx + ((int64_t(m.a) + m.c) >> 1) - texelCentre;
    p.v = int64_t(m.b) * x + int64_t(m.d) * y + m.ty + ((int64_t(m.b) + m.d) >> 1) - texelCentre;
    p.du = m.a;
    p.dv = m.b;
    return p;
}

// Calls fast(u, v, du, dv, offset, count) for runs inside the fast region and
// edge(u, v, offset, wrap) for single pixels outside it, covering [0, count) in order.
template <class Fast, class Edge>
void walkSpan(const FillSource& s, int32_t x, int32_t y, int32_t count, Fast fast, Edge edge) {
    SpanStart p = spanStart(s, x, y);
    const int32_t inset = s.smooth ? 1 : 0;
    // Smoothing leaves the last column and row out of the fast region, since their right or lower
    // neighbour would lie outside the bitmap.
    const int64_t uLimit = int64_t(s.bitmapWidth - inset) << 16;
    const int64_t vLimit = int64_t(s.bitmapHeight - inset) << 16;
    // Bit 0 of the style flags marks a clipped fill. Each coordinate is inside for one unbroken
    // range of steps, so their overlap is at most one fast run with edge pixels before and after
    // it.
    if (s.styleFlags & 0x01) {
        int32_t ulo, uhi, vlo, vhi;
        insideSteps(p.u, p.du, uLimit, count, ulo, uhi);
        insideSteps(p.v, p.dv, vLimit, count, vlo, vhi);
        int32_t lo = ulo > vlo ? ulo : vlo;
        int32_t hi = uhi < vhi ? uhi : vhi;
        // With no overlap both bounds move to count, so the first loop covers the whole span and
        // the other two parts do nothing.
        if (lo >= hi) lo = hi = count;
        for (int32_t k = 0; k < lo; ++k) edge(p.u + k * p.du, p.v + k * p.dv, k, false);
        if (hi > lo) fast(p.u + lo * p.du, p.v + lo * p.dv, p.du, p.dv, lo, hi - lo);
        for (int32_t k = hi; k < count; ++k) edge(p.u + k * p.du, p.v + k * p.dv, k, false);
        return;
    }
    const int64_t uSize = int64_t(s.bitmapWidth) << 16;
    const int64_t vSize = int64_t(s.bitmapHeight) << 16;
    // The sizes are divisors here, so width and height must be at least 1; hasPixels turns smaller
    // bitmaps away before the painters are set.
    int64_t u = floorMod(p.u, uSize), v = floorMod(p.v, vSize);
    // The remainder keeps the sign, so a leftward step stays leftward. In a tile 4 wide, a step of
    // 0x50000 becomes 0x10000 and lands on the same texels.
    const int64_t du = p.du % uSize, dv = p.dv % vSize;  // same positions, smaller steps
    for (int32_t k = 0; k < count;) {
        int64_t piece = count - k;
        if (piece > kRepeatPiece) piece = kRepeatPiece;
        int64_t su = stepsBeforeLeaving(u, du, uLimit);
        int64_t sv = stepsBeforeLeaving(v, dv, vLimit);
        if (su < piece) piece = su;
        if (sv < piece) piece = sv;
        // Reached only when smoothing, at the last column or row. Without smoothing the limits
        // equal the tile size, and a wrapped position has at least one step left.
        if (piece <= 0) {
            edge(u, v, k, true);
            piece = 1;
        } else {
            fast(u, v, du, dv, k, int32_t(piece));
        }
        k += int32_t(piece);
        // Carries the position into the next tile. In a tile 4 wide, 0x38000 with a step of
        // 0x10000 allows one pixel, and the resulting 0x48000 wraps to 0x8000.
        u = floorMod(u + piece * du, uSize);
        v = floorMod(v + piece * dv, vSize);
    }
}

}  // namespace

void sampleBitmapSpan(const FillSource& s, int32_t x, int32_t y, int32_t count, PixelColor* out) {
    // Without pixels or a sampler the span takes the source's plain colour, and the colour table
    // is not applied to it.
    if (!s.bitmap || !s.bitmap->pixels || !s.sampler) {
        for (int32_t i = 0; i < count; ++i) out[i] = s.colour;
        return;
    }
    walkSpan(
        s, x, y, count,
        [&](int64_t u, int64_t v, int64_t du, int64_t dv, int32_t offset, int32_t n) {
            s.sampler(s, u, v, du, dv, n, out + offset);
        },
        [&](int64_t u, int64_t v, int32_t offset, bool wrap) { out[offset] = sampleEdge(s, u, v, wrap); });
    // The table is applied after sampling, so smoothing mixes the bitmap's own colours and the
    // transform acts on the mixed result.
    if (s.cxformTable) {
        for (int32_t i = 0; i < count; ++i) out[i] = applyColorTable(*s.cxformTable, out[i]);
    }
}

namespace {

// ---- Direct painters: nearest samples converted straight to the frame format ----

template <int32_t Format, uint8_t Type>
void storePixel(const FillSource& s, uint8_t* p, int32_t x, uint32_t raw) {
    constexpr bool k555 = Type == kBitmapRgb555;
    if constexpr (Format == kFormatRgb565) {
        store16(p, k555 ? rgb565FromRgb555(raw) : rgb565FromArgb(raw));
    } else if constexpr (Format == kFormatRgb444) {
        store16(p, k555 ? rgb444FromRgb555(raw) : rgb444FromArgb(raw));
    } else if constexpr (Format == kFormatRgb555) {
        store16(p, k555 ? raw : rgb555FromArgb(raw));
    } else if constexpr (Format == kFormatArgb32) {
        store32(p, k555 ? argbFromRgb555(raw) : raw);
    } else {
        const FillContext& c = *s.context;
        uint32_t d = kDither8[(c.y & 7) * 8 + (x & 7)];
        *p = indexFromArgb(k555 ? argbFromRgb555(raw) : raw, d, c.colourMap);
    }
}

template <int32_t Format>
constexpr int32_t bytesOf() {
    return Format == kFormatIndexed ? 1 : Format == kFormatArgb32 ? 4 : 2;
}

// Writes to the frame without smoothing or a colour table, so buildBitmapPainters picks it only
// when the source has neither.
template <int32_t Format, uint8_t Type>
void bitmapDirect(FillSource& s, int32_t x0, int32_t x1) {
    // This instance can write one pixel size only. When the formats differ, the span goes to
    // whatever directPainter holds once paintersCurrent has returned true, and is left unpainted
    // when it returns false.
    if (s.paintFormat != s.context->format) {
        if (paintersCurrent(s)) s.directPainter(s, x0, x1);
        return;
    }
    uint8_t* row = s.context->row;
    constexpr int32_t bytes = bytesOf<Format>();
    walkSpan(
        s, x0, s.context->y, x1 - x0,
        [&](int64_t u, int64_t v, int64_t du, int64_t dv, int32_t offset, int32_t n) {
            uint8_t* p = row + size_t(x0 + offset) * bytes;
            for (int32_t i = 0; i < n; ++i, u += du, v += dv, p += bytes) {
                uint32_t raw = fetchRaw<Type>(s, int32_t(u >> 16), int32_t(v >> 16));
                storePixel<Format, Type>(s, p, x0 + offset + i, raw);
            }
        },
        [&](int64_t u, int64_t v, int32_t offset, bool wrap) {
            int32_t x = edgeCoordinate(u >> 16, s.bitmapWidth, wrap);
            int32_t y = edgeCoordinate(v >> 16, s.bitmapHeight, wrap);
            storePixel<Format, Type>(s, row + size_t(x0 + offset) * bytes, x0 + offset,
                                     fetchRaw<Type>(s, x, y));
        });
}

// Bitmaps of 1, 2 and 4 bits yield null, which sends them through paintSampledDirect.
template <int32_t Format>
DirectPainter directForType(uint8_t type) {
    switch (type) {
    case kBitmapIndexed: return bitmapDirect<Format, kBitmapIndexed>;
    case kBitmapRgb555: return bitmapDirect<Format, kBitmapRgb555>;
    case kBitmapArgb: return bitmapDirect<Format, kBitmapArgb>;
    default: return nullptr;
    }
}

// A null result is not a failure: the caller falls back to paintSampledDirect. Indexed frames get
// a direct painter only for dither modes up to 1, as storePixel always applies the ordered dither
// there.
DirectPainter chooseDirect(int32_t format, uint8_t type, uint8_t ditherMode) {
    switch (format) {
    case kFormatRgb565: return directForType<kFormatRgb565>(type);
    case kFormatRgb444: return directForType<kFormatRgb444>(type);
    case kFormatRgb555: return directForType<kFormatRgb555>(type);
    case kFormatArgb32:
    case kFormatArgb32b: return directForType<kFormatArgb32>(type);
    case kFormatIndexed: return ditherMode <= 1 ? directForType<kFormatIndexed>(type) : nullptr;
    default: return nullptr;
    }
}

// Smoothing is pointless when the inverse matrix is (nearly) a plain translation.
bool nearTranslation(const FixedMatrix& m) {
    // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart.
    int64_t a = m.a < 0 ? -int64_t(m.a) : int64_t(m.a);
    // Masking the low five bits after adding 15 accepts a from 65521 to 65552, around 65536 for a
    // scale of 1, so rounding in the inverse matrix does not switch smoothing on.
    return ((a + 15) & ~int64_t(31)) == 0x10000 && m.b == 0 && m.c == 0;
}

bool hasPixels(const DecodedBitmap* b) {
    if (!b || !b->pixels || b->width < 1 || b->height < 1) return false;
    // A stride shorter than the width needs would let reads at the right of a row run on past it,
    // so such a bitmap is refused.
    if (bitmapRowBytes(b->type, b->width) > b->rowBytes) return false;
    // The other types hold palette indices, which cannot be turned into colours without a palette.
    return b->type == kBitmapRgb555 || b->type == kBitmapArgb || b->palette;
}

}  // namespace

void buildBitmapPainters(FillSource& source) {
    FillContext& context = *source.context;
    DecodedBitmap* bitmap = source.bitmap;
    // An unusable bitmap turns the fill into solid opaque red, so none of the bitmap painters is
    // reached with missing pixels or a zero size.
    if (!hasPixels(bitmap)) {
        source.type = kFillSolid;
        source.colour = makeColour(255, 0, 0, 255);
        source.transparent = false;
        buildSolidPainters(source);
        return;
    }
    source.bitmapRowBytes = bitmap->rowBytes;
    source.bitmapWidth = bitmap->width;
    source.bitmapHeight = bitmap->height;
    // Only ever raised from here on, so a source already marked transparent stays so.
    // paintSampledCompose blends transparent sources and overwrites the work buffer for the rest.
    if (bitmap->hasAlpha) source.transparent = true;
    const ColorXform& cx = source.cxform;
    const bool withCxform = !cxformIsIdentity(cx);
    // Either an alpha factor below 256 or a negative alpha offset can lower alpha, so even an
    // opaque bitmap must then be blended. This is settled before the colour table is built, which
    // takes the flag.
    if (withCxform && ((cx.flags & kCxHasMul && cx.aMul < 256) || (cx.flags & kCxHasAdd && cx.aAdd < 0))) {
        source.transparent = true;
    }
    source.smooth = context.smoothing && !(source.styleFlags & 0x02) && !nearTranslation(source.matrix);
    // A table the source already has is kept and not rebuilt.
    if (withCxform && !source.cxformTable) {
        source.cxformTable = static_cast<ColorTable*>(poolAlloc(context.tablePool));
        if (source.cxformTable) {
            buildColorTable(*source.cxformTable, cx, source.transparent);
        } else {
            // The fill still goes on: with no table, sampling leaves the bitmap's colours
            // untransformed and a direct painter may be chosen below.
            reportError(context.player, kOutOfMemory, kErrorDecompress);
        }
    }
    source.sampler = chooseSampler(bitmap->type, source.smooth);
    DirectPainter direct = nullptr;
    // Tests the table itself and not withCxform, so this must come after the allocation.
    if (!source.smooth && !source.cxformTable) {
        direct = chooseDirect(context.format, bitmap->type, context.ditherMode);
    }
    source.directPainter = direct ? direct : paintSampledDirect;
    source.composePainter = paintSampledCompose;
}
