// Writes shape definition bodies (styles and shape records) for tests and the demo movie.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/support/movie_builder.h"

namespace fixture {

struct GradientStop {
    uint8_t ratio;
    uint8_t r, g, b, a;
};

// Coordinates are twips. Style indices start at 1 within the current style group.
class ShapeBuilder {
public:
    explicit ShapeBuilder(uint16_t tagCode = kDefineShape3) : tagCode_(tagCode) { groups_.emplace_back(); }

    int solidFill(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    int linearGradient(const FixedMatrix& m, std::initializer_list<GradientStop> stops);
    int radialGradient(const FixedMatrix& m, std::initializer_list<GradientStop> stops);
    int bitmapFill(uint16_t bitmapId, const FixedMatrix& m, uint8_t type = 0x41);
    int lineStyle(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // A raw fill style record (type byte and what follows), for malformed cases.
    int rawFill(const Bytes& bytes);
    ShapeBuilder& extendedCounts() { extended_ = true; return *this; }

    // Records. style(): -1 leaves a selection unchanged.
    ShapeBuilder& style(int fill0, int fill1 = -1, int line = -1);
    ShapeBuilder& moveTo(int32_t x, int32_t y);
    ShapeBuilder& lineTo(int32_t x, int32_t y);
    ShapeBuilder& curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // Later styles go into a new style group, announced by a new-styles record.
    ShapeBuilder& newStyles();
    ShapeBuilder& rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // moveTo + 4 lines

    // The shape data after the bounds: styles, then records and the end record.
    Bytes shapeData(bool withEnd = true) const;
    // The first style group's bit widths, records and end record, without the styles (the
    // edges of a morph shape).
    Bytes recordData() const;
    // A whole DefineShape body: id, bounds, shape data.
    Bytes body(uint16_t id, const BoundsRect& bounds) const;
    uint16_t tagCode() const { return tagCode_; }

private:
    struct Op {
        int kind;  // 0 style, 1 move, 2 line, 3 curve
        int32_t a, b, c, d;
    };
    struct Group {
        std::vector<Bytes> fills;
        std::vector<Bytes> lines;
        std::vector<Op> ops;
    };
    void writeStyles(Writer& w, const Group& g) const;
    void writeRecords(Writer& w, const Group& g) const;
    int fillBits(const Group& g) const;
    int lineBits(const Group& g) const;
    int gradient(uint8_t type, const FixedMatrix& m, std::initializer_list<GradientStop> stops);

    uint16_t tagCode_;
    bool extended_ = false;
    std::vector<Group> groups_;
    int32_t penX_ = 0, penY_ = 0;
};

}  // namespace fixture
