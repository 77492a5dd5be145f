// Span loops of the painters and writers that take several pixels per operation where the
// processor offers 128-bit integer lanes; each gives exactly what its one-pixel form gives.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/pixel_lanes.h"

#if ZINTRA_PIXEL_LANES
namespace painterLanes {

using namespace lanes;

// Two colours (16-bit lanes blue, green, red, alpha each) of premultiplied source s blended
// over two of d: s + ((256 - alpha) · d >> 8). Premultiplied means no colour channel above
// alpha: then each sum stays under 256 while d's channels are at most 255, so no lane needs
// masking.
inline V blendTwoKeeping(V s, V keep, V d) { return add16(s, shiftRight16(mulLow16(keep, d), 8)); }
inline V blendTwo(V s, V d) { return blendTwoKeeping(s, sub16(splat16(256), spreadLane3Of4x16(s)), d); }

}  // namespace painterLanes
#endif

#if ZINTRA_PIXEL_LANES
namespace painterLanes {

// count words widened to colours, handed to put(colours, at, n) with where they go and how
// many (2, or 1 in the low half): four at a time, then a pair, then one alone.
template <class Put>
ZINTRA_LANES_INLINE void eachWidened(const uint32_t* words, int32_t count, PixelColor* out, Put put) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        V w = load(words + i);
        put(widenLow8(w), out + i, 2);
        put(widenHigh8(w), out + i + 2, 2);
    }
    if (i + 2 <= count) {
        put(widenLow8(loadHalf(words + i)), out + i, 2);
        i += 2;
    }
    if (i < count) put(widenLow8(fromWord(words[i])), out + i, 1);
}

}  // namespace painterLanes
#endif

// count 0xAARRGGBB words to colours.
inline void coloursFromArgb(const uint32_t* words, int32_t count, PixelColor* out,
                            PixelLoops loops = kPixelLoops) {
#if ZINTRA_PIXEL_LANES
    if (loops == PixelLoops::kLanes) {
        using namespace painterLanes;
        eachWidened(words, count, out, [](V c, PixelColor* at, int n) ZINTRA_LANES_LAMBDA {
            if (n == 2) store(at, c);
            else storeHalf(at, c);
        });
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i) out[i] = colourOfLanes(lanesFromArgb(words[i]));
}

// Blends count premultiplied 0xAARRGGBB words over work (channels of work at most 255).
// Premultiplied means no colour channel above alpha: then blue plus the scaled blue below
// stays under 256 (and so does red), nothing carries into green (or alpha), and the channels
// can be blended apart from each other.
inline void blendArgbOver(const uint32_t* words, int32_t count, PixelColor* work,
                          PixelLoops loops = kPixelLoops) {
#if ZINTRA_PIXEL_LANES
    if (loops == PixelLoops::kLanes) {
        using namespace painterLanes;
        eachWidened(words, count, work, [](V c, PixelColor* at, int n) ZINTRA_LANES_LAMBDA {
            if (n == 2) store(at, blendTwo(c, load(at)));
            else storeHalf(at, blendTwo(c, loadHalf(at)));
        });
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i)
        work[i] = colourOfLanes(blendLanes(lanesOf(work[i]), lanesFromArgb(words[i])));
}

// count copies of colour c.
inline void fillColour(const PixelColor& c, int32_t count, PixelColor* out, PixelLoops loops = kPixelLoops) {
    int32_t i = 0;
#if ZINTRA_PIXEL_LANES
    if (loops == PixelLoops::kLanes) {
        using namespace lanes;
        const V two = joinHalves(loadHalf(&c), loadHalf(&c));
        for (; i + 4 <= count; i += 4) {
            store(out + i, two);
            store(out + i + 2, two);
        }
    }
#endif
    for (; i < count; ++i) out[i] = c;
}

// Blends colour c over count colours of work (channels of work at most 255). A premultiplied
// c (no colour channel above alpha, alpha at most 255) is blended in lanes, where no lane can
// pass 255; any other takes the one-pixel form, whose carries between channels it keeps.
inline void blendColourOver(const PixelColor& c, int32_t count, PixelColor* work,
                            PixelLoops loops = kPixelLoops) {
#if ZINTRA_PIXEL_LANES
    const bool premultipliedColour = c.alpha <= 255 && c.red <= c.alpha && c.green <= c.alpha && c.blue <= c.alpha;
    if (loops == PixelLoops::kLanes && premultipliedColour) {
        using namespace lanes;
        const V colour = joinHalves(loadHalf(&c), loadHalf(&c));
        const V keep = splat16(int16_t(256 - c.alpha));
        int32_t i = 0;
        for (; i + 2 <= count; i += 2) store(work + i, add16(colour, shiftRight16(mulLow16(keep, load(work + i)), 8)));
        if (i < count) storeHalf(work + i, add16(colour, shiftRight16(mulLow16(keep, loadHalf(work + i)), 8)));
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i) blendOver(work[i], c);
}

// Blends count colours (channels at most 255) over work, each as blendLanes does: pairs of
// premultiplied colours in lanes, any pair with a colour channel above its alpha one by one.
inline void blendColoursOver(const PixelColor* colours, int32_t count, PixelColor* work,
                             PixelLoops loops = kPixelLoops) {
    int32_t i = 0;
#if ZINTRA_PIXEL_LANES
    if (loops == PixelLoops::kLanes) {
        using namespace painterLanes;
        for (; i + 2 <= count; i += 2) {
            const V c = load(colours + i);
            if (topBits8(greater16(c, spreadLane3Of4x16(c))) != 0) {
                work[i] = colourOfLanes(blendLanes(lanesOf(work[i]), lanesOf(colours[i])));
                work[i + 1] = colourOfLanes(blendLanes(lanesOf(work[i + 1]), lanesOf(colours[i + 1])));
                continue;
            }
            store(work + i, blendTwo(c, load(work + i)));
        }
    }
#endif
    for (; i < count; ++i) work[i] = colourOfLanes(blendLanes(lanesOf(work[i]), lanesOf(colours[i])));
}
