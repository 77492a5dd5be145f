// Gradient ramps: 257 premultiplied colours built from up to eight (ratio, colour) records.
#pragma once

#include <cstdint>

#include "engine/graphics/fill_source.h"

// Fills ramp (kRampEntries entries of blue, green, red, alpha) from count >= 1 records taken
// in their stored order.
void buildRamp(const GradientRecord* records, int32_t count, uint8_t* ramp);

// Ramp index of a point in gradient units × 256.
int32_t linearIndex(int64_t gx);
int32_t radialIndex(int64_t gx, int64_t gy);
// Ramp index of a squared ring number (0 to 0x10000) along a radial span: the entry i with
// squares[i] <= ring < squares[i + 1] (squares: i * i clamped to 0xFFFF), 256 from 0xFFFF on.
// It is where the walk from the previous pixel's entry through the table of squares ends,
// wherever the walk starts.
int32_t ringIndex(uint32_t ring);
