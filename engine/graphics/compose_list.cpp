// Composition of a span's sources into the work row, and its writing over the backdrop.
#include "engine/graphics/compose_list.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/painter_simd.h"

void compositeSpan(Rasterizer& r, FillSource* const* vis, int n, int32_t x0, int32_t x1) {
    FillSource* lowest = vis[n - 1];
    for (int32_t cx = x0; cx < x1; cx += kSpanChunk) {
        int32_t len = std::min(kSpanChunk, x1 - cx);
        PixelColor* work = r.work;
        int next;  // index of the next source to blend (sources n-1 .. 0, bottom to top)
        if (lowest->transparent) {
            r.backdropReader(&r, cx, len, work);
            next = n - 1;
        } else if (lowest->type == kFillSolid) {
            PixelColor c = lowest->colour;
            next = n - 2;
            while (next >= 0 && vis[next]->type == kFillSolid) c = sourceOver(vis[next--]->colour, c);
            fillColour(c, len, work);
        } else {
            if (lowest->composePainter) lowest->composePainter(*lowest, cx, cx + len, work);
            else for (int32_t i = 0; i < len; ++i) work[i] = lowest->colour;
            next = n - 2;
        }
        for (int k = next; k >= 0; --k) {
            FillSource* s = vis[k];
            if (s->composePainter) {
                s->composePainter(*s, cx, cx + len, work);
            } else {
                for (int32_t i = 0; i < len; ++i) work[i] = sourceOver(s->colour, work[i]);
            }
        }
        r.writer(&r, cx, len, work);
    }
}

void writeOverBackdrop(Rasterizer& r, int32_t px, int32_t n, PixelColor* colours) {
    // Opaque pixels hide the backdrop: it is read only from the first one that does not.
    uint32_t seeThrough = 0;
    for (int32_t i = 0; i < n; ++i) seeThrough |= colours[i].alpha ^ 255u;
    if (!seeThrough) {
        r.writer(&r, px, n, colours);
        return;
    }
    int32_t first = 0;
    while (first < n && colours[first].alpha == 255) ++first;
    if (first < n) {
        PixelColor back[kSpanChunk];
        r.backdropReader(&r, px + first, n - first, back);
        for (int32_t i = first; i < n; ++i) {
            if (colours[i].alpha != 255) colours[i] = sourceOver(colours[i], back[i - first]);
        }
    }
    r.writer(&r, px, n, colours);
}

namespace {

// Lone pixels take their gradients' colours one by one: the lanes' set-up per source and
// span would cost more than the pixel.

// A widened ramp entry blended over a colour (channels at most 255), as the lane loops
// blend it.
inline PixelColor entryOver(const uint8_t* entry, const PixelColor& below) {
#if ZINTRA_PIXEL_LANES
    using namespace lanes;
    PixelColor c;
    storeHalf(&c, painterLanes::blendTwoKeeping(loadHalf(entry), loadHalf(entry + 8), loadHalf(&below)));
    return c;
#else
    PixelColor c;
    std::memcpy(&c, entry, sizeof c);
    return colourOfLanes(blendLanes(lanesOf(below), lanesOf(c)));
#endif
}

// The gradient's colour of pixel (x, y): set into out, blended over out, or blended over
// below into out.
enum class OneWay { kSet, kBlend, kOverColour };

template <OneWay kWay>
inline void gradientPixel(const FillSource& s, int32_t x, int32_t y, PixelColor& out, const PixelColor& below = PixelColor{}) {
    const uint8_t* entry = gradientEntryAt(s, x, y);
    if constexpr (kWay == OneWay::kSet) std::memcpy(&out, entry, sizeof out);
    else out = entryOver(entry, kWay == OneWay::kBlend ? out : below);
}

}  // namespace

bool composeList(FillSource* const* list, int n, int32_t x0, int32_t len, int32_t py,
                 PixelColor* out) {
    FillSource* lowest = list[n - 1];
    const bool lone = len == 1;
    int next;
    // Opaque below, colours of alpha at most 255 above: every pixel stays opaque, since
    // a + ((256 - a) * 255 >> 8) is 255 for every such alpha a.
    bool opaque = false;
    if (lowest->transparent) {
        fillColour(PixelColor{}, len, out);
        next = n - 1;
    } else if (sampledPerPixel(lowest)) {
        // Opaque gradients have opaque records only, so every ramp entry is opaque.
        if (lone) gradientPixel<OneWay::kSet>(*lowest, x0, py, out[0]);
        else sampleGradientPixels(*lowest, x0, py, len, out);
        opaque = true;
        next = n - 2;
    } else if (lowest->type == kFillSolid || !lowest->composePainter) {
        PixelColor c = lowest->colour;
        next = n - 2;
        while (next >= 0 && list[next]->type == kFillSolid) c = sourceOver(list[next--]->colour, c);
        opaque = lowest->type == kFillSolid && c.alpha == 255;
        // A gradient right above goes over the colour itself, without a pass filling out.
        if (next >= 0 && sampledPerPixel(list[next]) && lone) gradientPixel<OneWay::kOverColour>(*list[next--], x0, py, out[0], c);
        else if (next >= 0 && sampledPerPixel(list[next]) && blendGradientOverColour(*list[next], x0, len, c, out)) --next;
        else fillColour(c, len, out);
    } else {
        lowest->composePainter(*lowest, x0, x0 + len, out);
        next = n - 2;
    }
    for (int k = next; k >= 0; --k) {
        FillSource* s = list[k];
        if (sampledPerPixel(s)) {
            if (lone) gradientPixel<OneWay::kBlend>(*s, x0, py, out[0]);
            else if (s->styleFlags == kStyleRadial) blendRadialPixels(*s, x0, py, len, out);
            else blendLinearPixels(*s, x0, py, len, out);
        } else if (s->composePainter) {
            s->composePainter(*s, x0, x0 + len, out);
            opaque = opaque && s->type == kFillSolid && s->colour.alpha <= 255;
        } else {
            for (int32_t i = 0; i < len; ++i) out[i] = sourceOver(s->colour, out[i]);
            opaque = opaque && s->colour.alpha <= 255;
        }
    }
    return opaque;
}
