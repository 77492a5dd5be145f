// Static text characters (DefineText, DefineText2): glyph records drawn with the fonts' outlines.
#pragma once

#include "engine/graphics/glyph_build.h"

struct CharacterDef;

// Adds the edges and colour sources of a text character under world (twips to device units)
// and cx. Fonts are found in the text's own movie; a missing font hides its glyphs while their
// advances still move the pen; glyphs before any colour draw nothing.
void buildTextEdges(GlyphBuild& b, const CharacterDef& text, const FixedMatrix& world,
                    const ColorXform& cx);
