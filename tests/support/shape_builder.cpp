// Shape definition bodies written bit by bit as the shape records lay them out.
#include "tests/support/shape_builder.h"

#include <algorithm>

namespace fixture {

namespace {

// Collects styles and path operations in style groups and packs them into shape records on
// request. Styles become bytes as soon as they are added, while operations stay symbolic until
// writeRecords, so index widths come from a group's final style counts and a selection may precede
// later styles. Drawing calls share one absolute pen position, which turns line and curve points
// into deltas as they are stored. The output methods are const and build into fresh Writers:
// shapeData covers all groups, recordData the first one, and body puts the id and bounds in front
// of shapeData.
bool withAlpha(uint16_t code) { return code == kDefineShape3; }

void colour(Writer& w, uint16_t code, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    w.rgb(r, g, b);
    if (withAlpha(code)) w.u8(a);
}

int signedBitsOf(std::initializer_list<int32_t> values) {
    int n = 1;
    for (int32_t v : values) n = std::max(n, signedBitsFor(v));
    return n;
}

}  // namespace

int ShapeBuilder::solidFill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Writer w;
    w.u8(0x00);
    colour(w, tagCode_, r, g, b, a);
    groups_.back().fills.push_back(w.take());
    // The size after the push is the 1-based index of the new style, leaving 0 free to be selected
    // as "no fill".
    return int(groups_.back().fills.size());
}

int ShapeBuilder::gradient(uint8_t type, const FixedMatrix& m, std::initializer_list<GradientStop> stops) {
    Writer w;
    w.u8(type).matrix(m);
    w.u8(uint32_t(stops.size()));
    for (const GradientStop& s : stops) {
        w.u8(s.ratio);
        colour(w, tagCode_, s.r, s.g, s.b, s.a);
    }
    groups_.back().fills.push_back(w.take());
    return int(groups_.back().fills.size());
}

int ShapeBuilder::linearGradient(const FixedMatrix& m, std::initializer_list<GradientStop> stops) {
    return gradient(0x10, m, stops);
}

int ShapeBuilder::radialGradient(const FixedMatrix& m, std::initializer_list<GradientStop> stops) {
    return gradient(0x12, m, stops);
}

int ShapeBuilder::bitmapFill(uint16_t bitmapId, const FixedMatrix& m, uint8_t type) {
    Writer w;
    w.u8(type).u16(bitmapId).matrix(m);
    groups_.back().fills.push_back(w.take());
    return int(groups_.back().fills.size());
}

int ShapeBuilder::rawFill(const Bytes& bytes) {
    // The bytes go in unchecked, yet they count as a fill: they take an index and can widen the
    // index fields.
    groups_.back().fills.push_back(bytes);
    return int(groups_.back().fills.size());
}

int ShapeBuilder::lineStyle(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Writer w;
    w.u16(width);
    colour(w, tagCode_, r, g, b, a);
    groups_.back().lines.push_back(w.take());
    return int(groups_.back().lines.size());
}

ShapeBuilder& ShapeBuilder::style(int fill0, int fill1, int line) {
    groups_.back().ops.push_back({0, fill0, fill1, line, 0});
    return *this;
}

ShapeBuilder& ShapeBuilder::moveTo(int32_t x, int32_t y) {
    // A move keeps absolute coordinates, unlike lines and curves. After moveTo(100, 50),
    // lineTo(300, 50) stores the delta (200, 0).
    groups_.back().ops.push_back({1, x, y, 0, 0});
    penX_ = x;
    penY_ = y;
    return *this;
}

ShapeBuilder& ShapeBuilder::lineTo(int32_t x, int32_t y) {
    groups_.back().ops.push_back({2, x - penX_, y - penY_, 0, 0});
    penX_ = x;
    penY_ = y;
    return *this;
}

ShapeBuilder& ShapeBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    // The control point is relative to the pen, and the end point to the control point. From (0,
    // 0), curveTo(50, 0, 100, 100) stores 50, 0, 50, 100.
    groups_.back().ops.push_back({3, cx - penX_, cy - penY_, x - cx, y - cy});
    penX_ = x;
    penY_ = y;
    return *this;
}

ShapeBuilder& ShapeBuilder::newStyles() {
    // Indices restart at 1 in the new group, but the pen stays put, so a following lineTo
    // continues from the last point.
    groups_.emplace_back();
    return *this;
}

ShapeBuilder& ShapeBuilder::rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    moveTo(x0, y0);
    lineTo(x1, y0);
    lineTo(x1, y1);
    lineTo(x0, y1);
    return lineTo(x0, y0);
}

// The highest index equals the count, so the count itself sets the width: 3 fills need 2 bits.
int ShapeBuilder::fillBits(const Group& g) const { return unsignedBitsFor(uint32_t(g.fills.size())); }
int ShapeBuilder::lineBits(const Group& g) const { return unsignedBitsFor(uint32_t(g.lines.size())); }

void ShapeBuilder::writeStyles(Writer& w, const Group& g) const {
    auto count = [&](size_t n) {
        // A count byte of 255 announces a 16-bit count, so exactly 255 styles must already use the
        // long form. extended_ forces that form for smaller counts too.
        if (extended_ || n >= 255) w.u8(255).u16(uint32_t(n));
        else w.u8(uint32_t(n));
    };
    count(g.fills.size());
    for (const Bytes& b : g.fills) w.bytes(b);
    count(g.lines.size());
    for (const Bytes& b : g.lines) w.bytes(b);
    // A reader decodes style selections with these two widths, so they must match the ones
    // writeRecords uses.
    w.bits(uint32_t(fillBits(g)), 4).bits(uint32_t(lineBits(g)), 4);
}

void ShapeBuilder::writeRecords(Writer& w, const Group& g) const {
    int fb = fillBits(g), lb = lineBits(g);
    for (const Op& op : g.ops) {
        switch (op.kind) {
        case 0: {
            // An index of 0 is written as a real selection; a negative one drops both its flag and
            // its field. style(1) gives flags 2 and one fill index.
            uint32_t flags = (op.a >= 0 ? 2 : 0) | (op.b >= 0 ? 4 : 0) | (op.c >= 0 ? 8 : 0);
            w.bits(0, 1).bits(flags, 5);
            if (op.a >= 0) w.bits(uint32_t(op.a), fb);
            if (op.b >= 0) w.bits(uint32_t(op.b), fb);
            if (op.c >= 0) w.bits(uint32_t(op.c), lb);
            break;
        }
        case 1: {
            int n = signedBitsOf({op.a, op.b});
            w.bits(0, 1).bits(1, 5).bits(uint32_t(n), 5).signedBits(op.a, n).signedBits(op.b, n);
            break;
        }
        case 2: {
            // The width is stored less 2 in four bits, hence the minimum of 2. A delta of 200
            // needs 9 signed bits and is stored as 7.
            int n = std::max(2, signedBitsOf({op.a, op.b}));
            w.bits(1, 1).bits(1, 1).bits(uint32_t(n - 2), 4);
            // Lines along an axis take a shorter form with one delta. A zero-length line lands in
            // the vertical form with a delta of 0.
            if (op.a != 0 && op.b != 0) {
                w.bits(1, 1).signedBits(op.a, n).signedBits(op.b, n);
            } else if (op.a == 0) {
                w.bits(0, 1).bits(1, 1).signedBits(op.b, n);
            } else {
                w.bits(0, 1).bits(0, 1).signedBits(op.a, n);
            }
            break;
        }
        default: {
            // The four deltas share one width, so the largest decides the size of them all.
            int n = std::max(2, signedBitsOf({op.a, op.b, op.c, op.d}));
            w.bits(1, 1).bits(0, 1).bits(uint32_t(n - 2), 4);
            w.signedBits(op.a, n).signedBits(op.b, n).signedBits(op.c, n).signedBits(op.d, n);
            break;
        }
        }
    }
}

Bytes ShapeBuilder::recordData() const {
    Writer w;
    const Group& g = groups_.front();
    // The widths still come from the style counts although the styles are left out, so the fills
    // and lines must be added for selections to fit.
    w.bits(uint32_t(fillBits(g)), 4).bits(uint32_t(lineBits(g)), 4);
    writeRecords(w, g);
    w.bits(0, 1).bits(0, 5);
    return w.take();
}

Bytes ShapeBuilder::shapeData(bool withEnd) const {
    Writer w;
    for (size_t gi = 0; gi < groups_.size(); ++gi) {
        const Group& g = groups_[gi];
        if (gi == 0) {
            writeStyles(w, g);
        } else {
            w.bits(0, 1).bits(16, 5);
            // The six-bit record can end in the middle of a byte, while the style counts that
            // follow start on a byte boundary.
            w.align();
            writeStyles(w, g);
        }
        writeRecords(w, g);
    }
    if (withEnd) w.bits(0, 1).bits(0, 5);
    return w.take();
}

Bytes ShapeBuilder::body(uint16_t id, const BoundsRect& bounds) const {
    Writer w;
    w.u16(id).rect(bounds);
    w.bytes(shapeData());
    return w.take();
}

}  // namespace fixture
