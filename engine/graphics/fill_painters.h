// Painter choice for each kind of fill source, and the samplers the painters share.
#pragma once

#include <cstdint>

#include "engine/graphics/fill_source.h"

// Each chooses the source's painters (and builds what they need).
void buildSolidPainters(FillSource& source);
void buildGradientPainters(FillSource& source);
void buildBitmapPainters(FillSource& source);
// Direct painters call it first: after the surface's format changed the painters are chosen
// again, so a painter never writes pixels of another size. False when nothing may be painted.
bool paintersCurrent(FillSource& source);
// Painters that leave frame buffer and work buffer as they are.
void useNoPainters(FillSource& source);

// Writes the gradient's colours of [x0, x1) of the current row through the frame writer; the
// index walks along the whole span, however many chunks it takes.
void paintGradientDirect(FillSource& source, int32_t x0, int32_t x1);
// Sets the gradient's colours of [x0, x1) into work, or blends them over it when the
// gradient is transparent; the index walks from x0 (and again from each kSpanChunk pixels).
void paintGradientCompose(FillSource& source, int32_t x0, int32_t x1, PixelColor* work);
// Colours of count pixels of a bitmap fill from pixel column x of row y.
void sampleBitmapSpan(const FillSource& source, int32_t x, int32_t y, int32_t count,
                      PixelColor* out);

// Sampled bitmap spans: the direct painter writes them through the rasteriser's writer, the
// compose painter overwrites or blends them over the work buffer.
void paintSampledDirect(FillSource& source, int32_t x0, int32_t x1);
void paintSampledCompose(FillSource& source, int32_t x0, int32_t x1, PixelColor* work);
