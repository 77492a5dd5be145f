// Painters of sampled bitmap fills (transformed, smoothed or colour-transformed bitmaps):
// spans of colours handed to the rasteriser's writer or composited into its work buffer.
#include "engine/graphics/fill_painters.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/painter_simd.h"

void paintSampledDirect(FillSource& source, int32_t x0, int32_t x1) {
    FillContext& context = *source.context;
    if (!context.writer) return;
    for (int32_t x = x0; x < x1; x += kSpanChunk) {
        int32_t n = x1 - x < kSpanChunk ? x1 - x : kSpanChunk;
        sampleBitmapSpan(source, x, context.y, n, context.scratch);
        context.writer(context.rasterizer, x, n, context.scratch);
    }
}

void paintSampledCompose(FillSource& source, int32_t x0, int32_t x1, PixelColor* work) {
    const int32_t y = source.context->y;
    for (int32_t x = x0; x < x1; x += kSpanChunk) {
        int32_t n = x1 - x < kSpanChunk ? x1 - x : kSpanChunk;
        PixelColor* out = work + (x - x0);
        if (!source.transparent) {
            sampleBitmapSpan(source, x, y, n, out);
            continue;
        }
        PixelColor colours[kSpanChunk];
        sampleBitmapSpan(source, x, y, n, colours);
        blendColoursOver(colours, n, out);
    }
}
