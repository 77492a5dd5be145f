// Colour-transform tables: a colour transform turned into four 256-entry channel tables.
#pragma once

#include "engine/graphics/fill_source.h"

// Fills the tables of cx; colours are taken out of premultiplied form first when the transform
// can lower alpha (aMul < 256 or aAdd < 0) or the source is transparent.
void buildColorTable(ColorTable& table, const ColorXform& cx, bool transparent);
// Maps one premultiplied colour (channels 0-255) through the tables.
PixelColor applyColorTable(const ColorTable& table, PixelColor colour);
