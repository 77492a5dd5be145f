// Edit text fields: the live instances of DefineEditText, with their text, binding, layout,
// input and drawing.
#pragma once

#include "engine/graphics/glyph_build.h"

struct DisplayNode;

// Adds the edges of an edit text node: glyph outlines, selection, caret and border, or the
// device-text image.
void buildEditTextEdges(GlyphBuild& b, DisplayNode& node, const FixedMatrix& world,
                        const ColorXform& cx);
