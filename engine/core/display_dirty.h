// The dirty-rectangle list of the display tree.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

struct DirtyList;

// Grows rect by grow units on each side, clips it to visible and adds it, merging so that at
// most four rectangles are kept.
void addDirtyRect(DirtyList& list, BoundsRect rect, const BoundsRect& visible, int32_t grow);
// Merges while merging saves area, then cuts overlapping rectangles apart; the result covers
// every unit the list covered and no unit twice.
void prepareDirtyRects(DirtyList& list);
void clearDirtyRects(DirtyList& list);
