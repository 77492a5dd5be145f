/*
 * Serialises morph fill and line styles as start and end pairs and joins them with two edge lists
 * into one tag body. Each style call encodes its record at once and stores the bytes, so body()
 * can write each count first and then the records in call order. The number a style call returns
 * is its 1-based position in its own list, fills and lines being numbered apart. body() only
 * copies the stored styles, so one builder can write several bodies.
 */
#include "tests/support/morph_builder.h"

namespace fixture {

namespace {

void colour(Writer& w, Rgba c) { w.rgba(c.r, c.g, c.b, c.a); }

// The byte 255 marks a 16-bit count after it, so 255 itself already needs the long form: 254 is
// written FE, 300 is written FF 2C 01.
void count(Writer& w, size_t n) {
    if (n >= 255) w.u8(255).u16(uint32_t(n));
    else w.u8(uint32_t(n));
}

}  // namespace

int MorphBuilder::solidFill(Rgba start, Rgba end) {
    Writer w;
    w.u8(0);
    colour(w, start);
    colour(w, end);
    fills_.push_back(w.take());
    return int(fills_.size());
}

int MorphBuilder::gradient(uint8_t type, const FixedMatrix& start, const FixedMatrix& end,
                           const std::vector<MorphStop>& stops) {
    Writer w;
    w.u8(type).matrix(start).matrix(end).u8(uint32_t(stops.size()));
    for (const MorphStop& s : stops) {
        w.u8(s.startRatio);
        colour(w, s.start);
        w.u8(s.endRatio);
        colour(w, s.end);
    }
    fills_.push_back(w.take());
    return int(fills_.size());
}

int MorphBuilder::bitmapFill(uint16_t bitmapId, const FixedMatrix& start, const FixedMatrix& end,
                             uint8_t type) {
    Writer w;
    w.u8(type).u16(bitmapId).matrix(start).matrix(end);
    fills_.push_back(w.take());
    return int(fills_.size());
}

int MorphBuilder::lineStyle(uint16_t startWidth, uint16_t endWidth, Rgba start, Rgba end) {
    Writer w;
    w.u16(startWidth).u16(endWidth);
    colour(w, start);
    colour(w, end);
    lines_.push_back(w.take());
    return int(lines_.size());
}

Bytes MorphBuilder::body(uint16_t id, const BoundsRect& startBounds, const BoundsRect& endBounds,
                         const ShapeBuilder& startEdges, const ShapeBuilder& endEdges) const {
    return body(id, startBounds, endBounds, startEdges.recordData(), endEdges.recordData());
}

Bytes MorphBuilder::body(uint16_t id, const BoundsRect& startBounds, const BoundsRect& endBounds,
                         const Bytes& startEdges, const Bytes& endEdges) const {
    Writer styles;
    count(styles, fills_.size());
    for (const Bytes& b : fills_) styles.bytes(b);
    count(styles, lines_.size());
    for (const Bytes& b : lines_) styles.bytes(b);
    Bytes styleBytes = styles.take();
    Writer w;
    w.u16(id).rect(startBounds).rect(endBounds);
    // The offset runs from the byte after this field to the first end edge: 30 bytes of styles and
    // 12 of start edges give 42. The styles go through their own Writer because their size must be
    // known here.
    w.u32(uint32_t(styleBytes.size() + startEdges.size()));
    w.bytes(styleBytes).bytes(startEdges).bytes(endEdges);
    return w.take();
}

}  // namespace fixture
