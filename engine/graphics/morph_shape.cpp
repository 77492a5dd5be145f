// Interpolated styles and edges of a morph shape.
#include "engine/graphics/morph_shape.h"

#include <algorithm>

#include "engine/core/host_services.h"

namespace {

// Record results share one int: 0 for an edge, 1 to 15 for style-change flags. 128 and -1 lie
// outside that range, so neither can be mistaken for flags.
constexpr int32_t kEndRecord = 128;
constexpr int32_t kRefused = -1;

// Adds as unsigned so that a pen driven past the int32 range by large deltas wraps around; signed
// overflow would be undefined.
inline void move(int32_t& v, int32_t d) { v = int32_t(uint32_t(v) + uint32_t(d)); }

Point morphPoint(Point a, Point b, uint16_t t) {
    return {morphValue(a.x, b.x, t), morphValue(a.y, b.y, t)};
}

// Each entry is interpolated on its own, without splitting out rotation or scale. Between a =
// 65536 and a = -65536 (a half turn), ratio 32768 gives 65536 - 65536 = 0, so the fill collapses
// midway instead of turning.
FixedMatrix morphMatrix(const FixedMatrix& a, const FixedMatrix& b, uint16_t t) {
    FixedMatrix m;
    m.a = morphValue(a.a, b.a, t);
    m.b = morphValue(a.b, b.b, t);
    m.c = morphValue(a.c, b.c, t);
    m.d = morphValue(a.d, b.d, t);
    m.tx = morphValue(a.tx, b.tx, t);
    m.ty = morphValue(a.ty, b.ty, t);
    return m;
}

// The start and the end MATRIX, read in that order, interpolated.
FixedMatrix readMorphMatrix(TagReader& r, uint16_t t) {
    FixedMatrix start = readMatrix(r);
    FixedMatrix end = readMatrix(r);
    return morphMatrix(start, end, t);
}

// The shift in morphValue rounds down in both directions: 0 to 255 and 255 to 0 both give 127 at
// ratio 32768.
PixelColor morphColour(const PixelColor& a, const PixelColor& b, uint16_t t) {
    auto channel = [t](uint16_t x, uint16_t y) { return uint16_t(morphValue(x, y, t) & 0xFF); };
    return {channel(a.blue, b.blue), channel(a.green, b.green), channel(a.red, b.red),
            channel(a.alpha, b.alpha)};
}

// Works byte by byte so that a falling channel cannot borrow from its neighbour, as it would if
// the whole words were interpolated.
PackedRgba morphPacked(PackedRgba a, PackedRgba b, uint16_t t) {
    PackedRgba out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t x = int32_t((a >> shift) & 0xFF), y = int32_t((b >> shift) & 0xFF);
        out |= PackedRgba(morphValue(x, y, t) & 0xFF) << shift;
    }
    return out;
}

// A style count bounded by the bytes left (each style takes at least one byte).
int32_t morphStyleCount(TagReader& r) {
    int32_t count = readU8(r);
    // 255 is an escape: the real count follows as 16 bits.
    if (count == 255) count = readU16(r);
    return std::min(count, std::max(0, bytesLeft(r)));
}

// Style arrays of count entries (index 0 unused): the inline ones, or the heap for more.
template <class T>
T* morphStyleArray(ShapeParser& p, T* inlineArray, int32_t count) {
    if (count <= kInlineStyles) return inlineArray;
    void* memory = hostAlloc(sizeof(T) * size_t(count + 1));
    if (!memory) {
        if (p.player) reportError(p.player, 768, 774);
        p.failed = true;
        return nullptr;
    }
    T* array = static_cast<T*>(memory);
    // The heap block arrives raw, so every entry, 0 included, is set here. Styles skipped or not
    // reached later then keep this empty value.
    for (int32_t i = 0; i <= count; ++i) array[i] = T{};
    return array;
}

// Reads one fill record and sets up s from it. s may be null (a clip, or a source that could not
// be made): the record's bytes are still read in full, because the next style starts right after
// them.
void readMorphFill(ShapeParser& p, FillSource* s, uint16_t t) {
    TagReader& r = p.reader;
    uint8_t type = readU8(r);
    // Bit 0x10 is tested before 0x40, and whatever has neither is solid: 0x12 is a gradient, 0x41
    // a bitmap, 0x00 a solid colour.
    if (type & 0x10) {
        FixedMatrix fill = readMorphMatrix(r, t);
        GradientRecord records[kMaxGradientRecords];
        int32_t count = readU8(r);
        int32_t kept = 0;
        bool transparent = false;
        for (int32_t i = 0; i < count && !r.overrun; ++i) {
            uint8_t startRatio = readU8(r);
            PackedRgba startColour = readRgbPacked(r, true);
            uint8_t endRatio = readU8(r);
            PackedRgba endColour = readRgbPacked(r, true);
            // Judged on both stored colours, not on the mix, and before surplus records are
            // dropped. A gradient that is opaque at the start and translucent at the end therefore
            // counts as transparent even at ratio 0.
            if ((startColour >> 24) != 255 || (endColour >> 24) != 255) transparent = true;
            if (kept == kMaxGradientRecords) continue;  // the fill holds eight
            records[kept].ratio = uint8_t(morphValue(startRatio, endRatio, t));
            records[kept].colour = morphPacked(startColour, endColour, t);
            ++kept;
        }
        if (!cxformIsIdentity(p.cxform)) {
            // The colours sit one GradientRecord apart, so the step is passed as that size counted
            // in PackedRgba units.
            cxformApplyList(p.cxform, &records[0].colour, kept,
                            int(sizeof(GradientRecord) / sizeof(PackedRgba)));
            if (cxformFades(p.cxform)) transparent = true;
        }
        if (!s) return;
        setGradientFill(*s, type, records, kept, gradientFillInverse(p.matrix, fill, p.sampleShift),
                        transparent);
    } else if (type & 0x40) {
        uint16_t id = readU16(r);
        FixedMatrix fill = readMorphMatrix(r, t);
        if (!s) return;
        setSolidFill(*s, PixelColor{0, 0, 255, 255}, false);  // opaque red until a bitmap is found
        DecodedBitmap* bitmap = p.findBitmap ? p.findBitmap(p.lookupContext, id) : nullptr;
        if (bitmap)
            setBitmapFill(*s, type, bitmap, bitmapFillInverse(p.matrix, fill, p.sampleShift),
                          p.cxform, cxformFades(p.cxform));
    } else {
        PixelColor start = readRgb(r, true), end = readRgb(r, true);
        bool transparent;
        PixelColor c = shapeColour(p, morphColour(start, end, t), transparent);
        if (!s) return;
        setSolidFill(*s, c, transparent);
    }
    // s is not null here: each branch returns first when it is.
    buildSource(*s);
}

bool readMorphStyles(ShapeParser& p, uint16_t t) {
    TagReader& r = p.reader;
    int32_t fillCount = morphStyleCount(r);
    FillSource** fills = morphStyleArray(p, p.inlineFills, fillCount);
    if (!fills) return false;
    // Stored before any entry is read, so that a failure further on still leaves the array with
    // the parser for finishShapeParser.
    p.fillStyles = fills;
    p.fillCount = fillCount;
    for (int32_t i = 1; i <= fillCount && !r.overrun; ++i) {
        FillSource* s = nullptr;
        // In a clip the fill's look does not matter: the record is read for its length and the
        // entry gets the clip's source.
        if (p.asClip) {
            readMorphFill(p, nullptr, t);
            s = clipSourceOf(p);
        } else {
            s = p.failed ? nullptr : newShapeSource(p, uint32_t(i));
            readMorphFill(p, s, t);
        }
        p.fillStyles[i] = s;
    }
    int32_t lineCount = morphStyleCount(r);
    LineStyle* lines = morphStyleArray(p, p.inlineLines, lineCount);
    if (!lines) return false;
    p.lineStyles = lines;
    p.lineCount = lineCount;
    for (int32_t i = 1; i <= lineCount && !r.overrun; ++i) {
        const int32_t startWidth = readU16(r);  // read in order: arguments have none
        const int32_t width = morphValue(startWidth, readU16(r), t);
        PixelColor start = readRgb(r, true), end = readRgb(r, true);
        bool transparent;
        PixelColor c = shapeColour(p, morphColour(start, end, t), transparent);
        // Tested after the whole record is read, to stay in step with the data. Widths round down,
        // so a line going from 20 to 0 has width 0 at ratio 65535 and is skipped.
        if (p.asClip || p.failed || width < 1) continue;  // a zero-width morph line is not drawn
        FillSource* s = newShapeSource(p, uint32_t(fillCount + i));
        if (!s) continue;
        setSolidFill(*s, c, transparent);
        buildSource(*s);
        p.lineStyles[i] = {s, scaleLength(p.matrix, width), scaleLength256(p.matrix, width)};
    }
    return !p.failed && !r.overrun;
}

// One side of the morph: its records in twips.
struct MorphPen {
    // Each side has its own reader, so both record lists can be read in step from the same data.
    TagReader reader;
    int32_t fillBits = 0, lineBits = 0;
    Point pen;
    // Kept from record to record: a style change replaces just the indices it names. Drawing uses
    // those of the start side.
    uint32_t fill0 = 0, fill1 = 0, line = 0;
};

// 0 after an edge (control and anchor in twips; a line's control is its midpoint), 128 at the
// end record, kRefused for new styles (a morph has none), else the style-change flags.
int32_t readMorphRecord(MorphPen& m, Point& control, Point& anchor, bool& isLine) {
    TagReader& r = m.reader;
    if (readBits(r, 1)) {
        isLine = readBits(r, 1) != 0;
        int n = int(readBits(r, 4)) + 2;
        Point from = m.pen;
        if (isLine) {
            int32_t dx, dy;
            readStraightEdge(r, n, dx, dy);
            move(m.pen.x, dx);
            move(m.pen.y, dy);
            // The midpoint lets a line pair with a curve: from (0,0) to (100,40) the control is
            // (50,20). The sum is 64-bit so that two large coordinates cannot overflow.
            control = {int32_t((int64_t(from.x) + m.pen.x) / 2), int32_t((int64_t(from.y) + m.pen.y) / 2)};
        } else {
            // The control is relative to the pen and the anchor to the control: pen x 10, cx 5, ax
            // 7 give control x 15 and anchor x 22.
            int32_t cx = readSignedBits(r, n), cy = readSignedBits(r, n);
            int32_t ax = readSignedBits(r, n), ay = readSignedBits(r, n);
            move(m.pen.x, cx);
            move(m.pen.y, cy);
            control = m.pen;
            move(m.pen.x, ax);
            move(m.pen.y, ay);
        }
        anchor = m.pen;
        return 0;
    }
    uint32_t flags = readBits(r, 5);
    if (flags == 0) return kEndRecord;
    if (flags & 16) return kRefused;
    if (flags & 1) {
        int n = int(readBits(r, 5));
        // A move sets the pen outright, unlike the edge deltas, which add to it.
        m.pen.x = readSignedBits(r, n);
        m.pen.y = readSignedBits(r, n);
    }
    // The fields follow the move in this fixed order, each present only when its flag is set;
    // reading them out of order would misread the rest of the list.
    if (flags & 2) m.fill0 = readBits(r, m.fillBits);
    if (flags & 4) m.fill1 = readBits(r, m.fillBits);
    if (flags & 8) m.line = readBits(r, m.lineBits);
    return int32_t(flags);
}

// Index 0 means no fill; it and an index past the table both give null.
FillSource* fillAt(const ShapeParser& p, uint32_t index) {
    return index >= 1 && index <= uint32_t(p.fillCount) ? p.fillStyles[index] : nullptr;
}

const LineStyle* lineAt(const ShapeParser& p, uint32_t index) {
    return index >= 1 && index <= uint32_t(p.lineCount) ? &p.lineStyles[index] : nullptr;
}

// Compares sources, not indices, so two styles sharing one source count as the same fill. A lone
// right fill is moved to the left, because readMorphEdges looks at leftSource alone to decide
// whether an edge is added. With fill0 = 0 and fill1 = 2, fill 2 ends up on the left and right is
// null.
void selectFills(ShapeParser& p, const MorphPen& start) {
    FillSource* left = fillAt(p, start.fill0);
    FillSource* right = fillAt(p, start.fill1);
    if (left == right) right = nullptr;
    if (!left && right) std::swap(left, right);
    p.builder.leftSource = left;
    p.builder.rightSource = right;
    p.builder.rule = right ? kRuleBoth : p.glyphMode ? kRuleWinding : kRuleEvenOdd;
}

// Also called for a plain move: the open stroke ends and a new one begins with the same line
// style, so no segment joins across the gap.
void selectLine(ShapeParser& p, const MorphPen& start) {
    if (p.stroker.open) endLine(p.stroker);
    const LineStyle* line = lineAt(p, start.line);
    if (line && line->source) beginLine(p.stroker, line->width, line->source, line->width256);
}

// The start list leads: its records choose the styles and decide when the shape ends. Each start
// edge takes the next end edge, and their mix is transformed and passed to the builder and the
// stroker.
bool readMorphEdges(ShapeParser& p, MorphPen& start, MorphPen& end, uint16_t t) {
    for (;;) {
        if (p.failed || p.builder.failed) return false;
        Point control, anchor;
        bool isLine = false;
        // Saved before the read, which moves the pen on to the edge's anchor.
        const Point startFrom = start.pen;
        int32_t kind = readMorphRecord(start, control, anchor, isLine);
        if (start.reader.overrun || kind == kRefused) return false;
        if (kind == kEndRecord) return true;
        if (kind != 0) {
            if (kind & (2 | 4)) selectFills(p, start);
            if (kind & (1 | 8)) selectLine(p, start);
            continue;
        }
        // The paired end edge; the end edges carry at most a move between edges.
        Point endControl, endAnchor;
        bool endIsLine = false;
        Point endFrom = end.pen;
        int32_t endKind = readMorphRecord(end, endControl, endAnchor, endIsLine);
        if (endKind > 0 && endKind != kEndRecord) {
            // The move shifted the end pen, so the edge's origin is taken again. Just one such
            // record is stepped over; a second, or the end record, fails the pairing test below.
            endFrom = end.pen;
            endKind = readMorphRecord(end, endControl, endAnchor, endIsLine);
        }
        if (endKind != 0 || end.reader.overrun) return false;  // the two lists do not pair
        QuadCurve curve;
        // Points are mixed in twips first and transformed afterwards, so rounding to device units
        // happens once.
        curve.p0 = transformPointNearest(p.matrix, morphPoint(startFrom, endFrom, t));
        curve.p1 = transformPointNearest(p.matrix, morphPoint(anchor, endAnchor, t));
        // A line stays a line when both are lines, and at ratio 0, which is the start shape.
        if (isLine && (endIsLine || t == 0)) {
            curve = lineCurve(curve.p0, curve.p1);
        } else {
            curve.pc = transformPointNearest(p.matrix, morphPoint(control, endControl, t));
            curve.isLine = false;
        }
        if (p.builder.leftSource) addEdge(p.builder, curve);
        if (p.stroker.open) addSegment(p.stroker, curve);
    }
}

}  // namespace

// Data order is the end edges' offset, the styles, the start edges, then the end edges at that
// offset. Failures clear ok instead of returning, so each path reaches the closing steps at the
// bottom.
bool buildMorphEdges(ShapeParser& p, uint16_t ratio) {
    TagReader& r = p.reader;
    // The end edges' offset counts from the first byte after the offset field.
    uint32_t endOffset = readU32(r);
    const int32_t base = r.pos;
    bool ok = !r.overrun && readMorphStyles(p, ratio);
    MorphPen start, end;
    if (ok) {
        alignBits(r);
        start.fillBits = int32_t(readBits(r, 4));
        start.lineBits = int32_t(readBits(r, 4));
        // Copied after the two widths are read, so the start side continues at its first record.
        // The end side's copy is repositioned below.
        start.reader = r;
        end.reader = r;
        // Compared as unsigned before the cast to int32_t: an offset of 0xFFFFFFFF is refused here
        // instead of turning into -1 and pointing before base.
        ok = !r.overrun && endOffset <= uint32_t(readLimit(r) - base);
    }
    if (ok) {
        end.reader.pos = base + int32_t(endOffset);
        // Drops the bits left over from the start side's byte, so reading begins afresh at the new
        // position.
        end.reader.bitsLeft = 0;
        end.fillBits = int32_t(readBits(end.reader, 4));
        end.lineBits = int32_t(readBits(end.reader, 4));
        ok = !end.reader.overrun && readMorphEdges(p, start, end, ratio);
    }
    if (p.stroker.open) endLine(p.stroker);
    // Taken after endLine, so a failure flagged while the last stroke is closed counts too.
    ok = ok && !p.failed && !p.builder.failed;
    finishShapeParser(p);
    return ok;
}
