// Composition of the sources showing over a span: every layer of a pixel row blended in one
// pass into a work row, and the work row written over the backdrop.
#pragma once

#include <cstdint>

#include "engine/graphics/gradient_ramp.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/rasteriser.h"

// ---- colours as two words: blue | green << 16, red | alpha << 16 ----

struct Words {
    uint32_t w0, w1;
};

inline Words toWords(const PixelColor& c) {
    return {uint32_t(c.blue) | uint32_t(c.green) << 16, uint32_t(c.red) | uint32_t(c.alpha) << 16};
}

inline PixelColor fromWords(Words w) {
    return {uint16_t(w.w0 & 0xFFFF), uint16_t(w.w0 >> 16), uint16_t(w.w1 & 0xFFFF), uint16_t(w.w1 >> 16)};
}

// s over d, premultiplied.
inline PixelColor sourceOver(const PixelColor& s, const PixelColor& d) {
    uint32_t k = 256 - (s.alpha & 0x1FF);
    Words sw = toWords(s), dw = toWords(d);
    dw.w0 = (sw.w0 + ((k * dw.w0) >> 8)) & 0x00FF00FF;
    dw.w1 = (sw.w1 + ((k * dw.w1) >> 8)) & 0x00FF00FF;
    return fromWords(dw);
}

// Gradients are sampled pixel by pixel where edges are exact: a span painter steps the mapped
// point along the span and may land one ramp entry away from the pixel's own colour. Bitmap
// spans step exactly, so their painters serve.
inline bool sampledPerPixel(const FillSource* s) { return s->type == kFillGradient && s->built && s->ramp; }

// The colour of s at pixel (px, py).
inline PixelColor sourceColour(FillSource* s, int32_t px, int32_t py) {
    // A gradient's colour costs less than looking up the last sample.
    if (sampledPerPixel(s)) return gradientColourAt(*s, px, py);
    if (s->type == kFillSolid || !s->built) return s->colour;
    return sampleOne(*s, px, py);
}

// Writes n colours from column px of the current row, over the backdrop where they are not
// opaque (colours may be changed).
void writeOverBackdrop(Rasterizer& r, int32_t px, int32_t n, PixelColor* colours);

// Composites a row list (top first) over [x0, x0 + len) of pixel row py into out, starting
// from nothing (transparent black) below a transparent lowest source; len <= kSpanChunk.
// True when every pixel of out is surely opaque (no backdrop shows through).
bool composeList(FillSource* const* list, int n, int32_t x0, int32_t len, int32_t py,
                 PixelColor* out);

// Paints [x0, x1) of the current row from the visible sources vis (top first, n > 0) with
// the span painters (no supersampling), over the backdrop below a transparent lowest one.
void compositeSpan(Rasterizer& r, FillSource* const* vis, int n, int32_t x0, int32_t x1);
