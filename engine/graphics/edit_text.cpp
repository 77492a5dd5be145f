// Edit text fields.
#include "engine/graphics/edit_text.h"

void buildEditTextEdges(GlyphBuild&, DisplayNode&, const FixedMatrix&, const ColorXform&) {}
