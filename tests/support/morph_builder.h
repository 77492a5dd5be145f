// Writes DefineMorphShape bodies: morph styles in code, the start and end edges taken from
// two ShapeBuilders (the start one declares as many fills and lines as the morph, so that its
// index widths match).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/shape_builder.h"

namespace fixture {

struct Rgba {
    uint8_t r, g, b, a;
};

struct MorphStop {
    uint8_t startRatio;
    Rgba start;
    uint8_t endRatio;
    Rgba end;
};

class MorphBuilder {
public:
    int solidFill(Rgba start, Rgba end);
    int gradient(uint8_t type, const FixedMatrix& start, const FixedMatrix& end,
                 const std::vector<MorphStop>& stops);
    int bitmapFill(uint16_t bitmapId, const FixedMatrix& start, const FixedMatrix& end,
                   uint8_t type = 0x41);
    int lineStyle(uint16_t startWidth, uint16_t endWidth, Rgba start, Rgba end);

    // id, both bounds, the end-edge offset, the styles and both edge lists.
    Bytes body(uint16_t id, const BoundsRect& startBounds, const BoundsRect& endBounds,
               const ShapeBuilder& startEdges, const ShapeBuilder& endEdges) const;
    // The same with edge data given as bytes (for lists that do not pair).
    Bytes body(uint16_t id, const BoundsRect& startBounds, const BoundsRect& endBounds,
               const Bytes& startEdges, const Bytes& endEdges) const;

private:
    std::vector<Bytes> fills_;
    std::vector<Bytes> lines_;
};

}  // namespace fixture
