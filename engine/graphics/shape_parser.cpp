// The shape parser: style arrays, shape records, edges and strokes.
#include "engine/graphics/shape_parser.h"

#include <algorithm>

#include "engine/core/host_services.h"

namespace {

// Turns bit-packed shape data into edges and fill sources. Style arrays become FillSource objects
// linked into the caller's list; shape records move a pen whose device positions give curves for
// the edge builder and the stroker. initShapeParser comes first, then buildShapeEdges repeats two
// steps: readShapeRecord decodes a record into the parser's state, and takeShapeRecord acts on it.
// The steps share the pen, the last device point and the selected style indices. Running out of
// memory sets a failed flag, which ends the loop.
constexpr uint8_t kEndRecord = 128;

// The pen moves like a 32-bit register: hostile deltas wrap, they never trap.
inline void move(int32_t& v, int32_t d) { v = int32_t(uint32_t(v) + uint32_t(d)); }

}  // namespace

namespace {

// The parser owns a ramp set aside until takeSpareRamp hands it to a source; one that nobody
// claimed is freed here.
void dropSpareRamp(ShapeParser& p) {
    if (p.spareRamp) poolFree(p.spareRamp);
    p.spareRamp = nullptr;
}

// A spare source released as a new one; its ramp, if it has one, is set aside.
FillSource* takeSpareSource(ShapeParser& p) {
    FillSource* s = *p.spareSources;
    *p.spareSources = s->next;
    // The ramp is unhooked before releaseSource, so the release finds none and the ramp outlives
    // it. Its records are copied because takeSpareRamp compares them later.
    if (s->ramp) {
        p.spareRamp = s->ramp;
        p.spareGradientCount = std::clamp(s->gradientCount, 0, kMaxGradientRecords);
        for (int32_t i = 0; i < p.spareGradientCount; ++i) p.spareGradient[i] = s->gradient[i];
        s->ramp = nullptr;
    }
    releaseSource(*s);
    return s;
}

// The ramp set aside, when it was made from exactly these records.
bool takeSpareRamp(ShapeParser& p, FillSource& s, const GradientRecord* records, int32_t count) {
    if (!p.spareRamp || count != p.spareGradientCount) return false;
    for (int32_t i = 0; i < count; ++i)
        if (records[i].ratio != p.spareGradient[i].ratio || records[i].colour != p.spareGradient[i].colour)
            return false;
    // Ownership passes to the source, and clearing spareRamp keeps dropSpareRamp from freeing a
    // ramp in use. After a mismatch the ramp stays set aside until the next source or the end of
    // the parse.
    s.ramp = p.spareRamp;
    p.spareRamp = nullptr;
    return true;
}

}  // namespace

// Prefers a spare source to a new one from the pool and pushes it on the front of the list, so the
// newest comes first. When memory runs out it returns null and sets failed; the error is reported
// only if failed was not yet set.
FillSource* newShapeSource(ShapeParser& p, uint32_t layer) {
    // Must come before takeSpareSource, which may overwrite the only pointer to the previous ramp.
    dropSpareRamp(p);
    FillSource* s = p.spareSources && *p.spareSources ? takeSpareSource(p) : poolNew<FillSource>(*p.sourcePool);
    if (!s) {
        if (!p.failed && p.player) reportError(p.player, 768, 774);
        p.failed = true;
        return nullptr;
    }
    initSource(*s, p.fills);
    // Just the low 16 bits count: layer 65537 becomes 1.
    s->layer = layer & 0xFFFF;
    s->next = *p.sourceList;
    *p.sourceList = s;
    return s;
}

// Transforms the colour, then multiplies it by its alpha unless that is 255. The factor is (alpha
// + 1) / 256: red 200 at alpha 127 gives 200 * 128 >> 8 = 100.
PixelColor shapeColour(ShapeParser& p, PixelColor c, bool& transparent) {
    cxformApply(p.cxform, &c, 1);
    transparent = c.alpha <= 254;
    if (transparent) {
        uint32_t k = uint32_t(c.alpha) + 1;
        c.red = uint16_t((c.red * k) >> 8);
        c.green = uint16_t((c.green * k) >> 8);
        c.blue = uint16_t((c.blue * k) >> 8);
    }
    return c;
}

namespace {

FillSource* newSource(ShapeParser& p, uint32_t layer) { return newShapeSource(p, layer); }

}  // namespace

// Created at the first request and then shared by every fill style of a clip. It stays null if no
// source could be had, and newShapeSource has then set failed.
FillSource* clipSourceOf(ShapeParser& p) {
    if (!p.clipSource) {
        p.clipSource = newSource(p, 0);
        if (p.clipSource) {
            setClipFill(*p.clipSource);
            buildSource(*p.clipSource);
        }
    }
    return p.clipSource;
}

// Tells whether the transform can lower alpha: aMul 128 does, and so does aMul 256 with aAdd -1,
// but aMul 256 with aAdd 0 does not.
bool cxformFades(const ColorXform& cx) { return cx.flags != 0 && (cx.aMul < 256 || cx.aAdd < 0); }

namespace {

PixelColor readColour(TagReader& r, bool hasAlpha) {
    PixelColor c = readRgb(r, hasAlpha);
    if (!hasAlpha) c.alpha = 255;
    return c;
}

// Bit 0x10 is tested before 0x40, as in readFillRecord, so a type with both is a gradient in both
// places and only fields that were read are used.
void setFill(ShapeParser& p, FillSource& s, const FillStyleRecord& f) {
    if (f.type & 0x10) {
        GradientRecord records[kMaxGradientRecords];
        const int32_t count = std::clamp(f.gradientCount, 0, kMaxGradientRecords);
        for (int32_t i = 0; i < count; ++i) records[i] = f.gradient[i];
        bool transparent = false;
        if (!cxformIsIdentity(p.cxform)) {
            // The colours sit inside larger records, so the stride is given in units of
            // PackedRgba.
            cxformApplyList(p.cxform, &records[0].colour, count,
                            int(sizeof(GradientRecord) / sizeof(PackedRgba)));
            transparent = cxformFades(p.cxform);
        }
        // The top byte is alpha; one record below 255 makes the whole gradient transparent, even
        // without a transform.
        for (int32_t i = 0; i < count; ++i)
            if ((records[i].colour >> 24) < 255) transparent = true;
        setGradientFill(s, f.type, records, count, gradientFillInverse(p.matrix, f.fill, p.sampleShift),
                        transparent);
        // A ramp depends on the colours alone: a spare one of the same colours is taken as it is.
        takeSpareRamp(p, s, s.gradient, s.gradientCount);
    } else if (f.type & 0x40) {
        DecodedBitmap* bitmap = p.findBitmap ? p.findBitmap(p.lookupContext, f.bitmapId) : nullptr;
        setBitmapFill(s, f.type, bitmap, bitmapFillInverse(p.matrix, f.fill, p.sampleShift), p.cxform,
                      cxformFades(p.cxform));
    } else {
        bool transparent;
        PixelColor c = shapeColour(p, f.colour, transparent);
        setSolidFill(s, c, transparent);
    }
    // Comes last, so that a ramp taken over is already in place when the source is built.
    buildSource(s);
}

// A style array of count entries: the inline one while it is long enough, else the heap (a
// previous heap array is freed).
template <class T>
T* styleArray(ShapeParser& p, T* inlineArray, T* current, int32_t count) {
    // The old array is gone even if the allocation below fails, so the caller must replace its
    // pointer on null too, as openFillStyles does with the inline array.
    if (current != inlineArray) hostFree(current);
    T* array = inlineArray;
    if (count > kInlineStyles) {
        void* memory = hostAlloc(sizeof(T) * size_t(count + 1));
        if (!memory) {
            if (p.player) reportError(p.player, 768, 774);
            return nullptr;
        }
        array = static_cast<T*>(memory);
    }
    // Styles are numbered from 1, so entries 0 to count are cleared and the inline array needs
    // kInlineStyles + 1 of them. Entries never reached because the data ends stay empty and draw
    // nothing.
    for (int32_t i = 0; i <= count; ++i) array[i] = T{};
    return array;
}

}  // namespace

void readFillRecord(TagReader& r, bool hasAlpha, FillStyleRecord& f) {
    f.type = readU8(r);
    if (f.type & 0x10) {
        f.fill = readMatrix(r);
        f.gradientCount = readGradientRecords(r, hasAlpha, f.gradient);
        // setFill takes a top byte below 255 for transparency, so colours read without alpha are
        // made opaque here.
        if (!hasAlpha)
            for (int32_t i = 0; i < f.gradientCount; ++i) f.gradient[i].colour |= 0xFF000000u;
    } else if (f.type & 0x40) {
        f.bitmapId = readU16(r);
        f.fill = readMatrix(r);
    } else {
        f.colour = readColour(r, hasAlpha);
    }
}

void readLineRecord(TagReader& r, bool hasAlpha, LineStyleRecord& line) {
    line.width = readU16(r);
    line.colour = readColour(r, hasAlpha);
}

// No count may exceed what the remaining bytes could hold (each style takes at least one byte).
int32_t readStyleCount(TagReader& r) {
    // A byte of 255 announces a 16-bit count. A count of 300 with 40 bytes left is cut to 40,
    // which bounds the allocation in styleArray.
    int32_t count = readU8(r);
    if (count == 255) count = readU16(r);
    return std::min(count, std::max(0, bytesLeft(r)));
}

void initShapeParser(ShapeParser& p, const uint8_t* data, int32_t length, int32_t tagCode,
                     const FixedMatrix& matrix, const ColorXform& cxform, int32_t sampleShift,
                     const BoundsRect& devBounds, RecordPool& edgePool, ShapeEdge** edgeList,
                     RecordPool& sourcePool, FillSource** sourceList, FillContext* fills,
                     SPlayer* player) {
    initReader(p.reader, data, std::max(0, length));
    p.player = player;
    p.fills = fills;
    p.sourcePool = &sourcePool;
    p.sourceList = sourceList;
    p.matrix = matrix;
    p.cxform = cxform;
    p.hasAlpha = tagCode == 32 || tagCode == 46;
    p.sampleShift = sampleShift;
    p.builder.pool = &edgePool;
    p.builder.list = edgeList;
    p.builder.player = player;
    p.builder.flattenShift = sampleShift;
    p.builder.clipToRange = reachesOutsideRange(devBounds);
    // Strokes go through the same builder as fills, so both end up in one edge list.
    p.stroker.out = &p.builder;
    p.stroker.sampleShift = sampleShift;
}

// Frees the style arrays but not the sources they point to, which stay in the caller's list. With
// the pointers back on the inline arrays, a second call finds nothing to free.
void finishShapeParser(ShapeParser& p) {
    dropSpareRamp(p);
    if (p.fillStyles != p.inlineFills) hostFree(p.fillStyles);
    if (p.lineStyles != p.inlineLines) hostFree(p.lineStyles);
    p.fillStyles = p.inlineFills;
    p.lineStyles = p.inlineLines;
    p.fillCount = p.lineCount = 0;
}

bool openFillStyles(ShapeParser& p, int32_t count) {
    FillSource** fills = styleArray(p, p.inlineFills, p.fillStyles, count);
    p.fillStyles = fills ? fills : p.inlineFills;
    // After a failure the count is 0, so fillAt finds no style for any index.
    p.fillCount = fills ? count : 0;
    if (!fills) p.failed = true;
    return fills != nullptr;
}

bool openLineStyles(ShapeParser& p, int32_t count) {
    LineStyle* lines = styleArray(p, p.inlineLines, p.lineStyles, count);
    p.lineStyles = lines ? lines : p.inlineLines;
    p.lineCount = lines ? count : 0;
    if (!lines) p.failed = true;
    return lines != nullptr;
}

void placeFillStyle(ShapeParser& p, int32_t i, const FillStyleRecord& fill) {
    FillSource* s = nullptr;
    if (p.asClip) {
        // All styles of a clip share one source, so takeShapeRecord sees the same fill on both
        // sides of an inner edge and drops it; only the outline remains.
        s = clipSourceOf(p);
    } else if (!p.failed) {
        s = newSource(p, uint32_t(p.styleBase + i));
        if (s) setFill(p, *s, fill);
    }
    p.fillStyles[i] = s;
}

void placeLineStyle(ShapeParser& p, int32_t i, const LineStyleRecord& line) {
    bool transparent;
    PixelColor c = shapeColour(p, line.colour, transparent);
    // In a clip the entry keeps its null source, so takeShapeRecord starts no stroke for it.
    if (p.asClip || p.failed) return;
    // Lines lie above the fills of their own arrays: with styleBase 0, three fills take layers 1
    // to 3 and two lines take 4 and 5. This needs fillCount, so the fill array must be opened
    // first.
    FillSource* s = newSource(p, uint32_t(p.styleBase + p.fillCount + i));
    if (!s) return;
    setSolidFill(*s, c, transparent);
    buildSource(*s);
    p.lineStyles[i] = {s, scaleLength(p.matrix, line.width), scaleLength256(p.matrix, line.width)};
}

bool readStyles(ShapeParser& p) {
    const int32_t fillCount = readStyleCount(p.reader);
    if (!openFillStyles(p, fillCount)) return false;
    for (int32_t i = 1; i <= fillCount && !p.reader.overrun; ++i) {
        FillStyleRecord fill;
        readFillRecord(p.reader, p.hasAlpha, fill);
        placeFillStyle(p, i, fill);
    }
    const int32_t lineCount = readStyleCount(p.reader);
    if (!openLineStyles(p, lineCount)) return false;
    for (int32_t i = 1; i <= lineCount && !p.reader.overrun; ++i) {
        LineStyleRecord line;
        readLineRecord(p.reader, p.hasAlpha, line);
        placeLineStyle(p, i, line);
    }
    alignBits(p.reader);  // a fill matrix may have left part of a byte
    // These widths, 0 to 15 bits, are what readRecordFields uses for style indices until the next
    // arrays replace them.
    p.fillBits = int32_t(readBits(p.reader, 4));
    p.lineBits = int32_t(readBits(p.reader, 4));
    return !p.failed;
}

// A first bit of 1 means both deltas follow; otherwise the second bit chooses vertical (1) or
// horizontal (0), and the other delta stays 0.
void readStraightEdge(TagReader& r, int bits, int32_t& dx, int32_t& dy) {
    dx = dy = 0;
    if (readBits(r, 1)) {
        dx = readSignedBits(r, bits);
        dy = readSignedBits(r, bits);
    } else if (readBits(r, 1)) {
        dy = readSignedBits(r, bits);
    } else {
        dx = readSignedBits(r, bits);
    }
}

// Returns 0 for an edge, kEndRecord for the end, or the flags, 1 to 31, of a style change. It
// changes only the reader, the pen and the record.
int32_t readRecordFields(TagReader& r, int32_t fillBits, int32_t lineBits, Point& pen,
                         ShapeRecord& record) {
    if (readBits(r, 1)) {
        bool straight = readBits(r, 1) != 0;
        // Widths are stored less 2, so a delta has 2 to 17 bits.
        int n = int(readBits(r, 4)) + 2;
        if (straight) {
            int32_t dx, dy;
            readStraightEdge(r, n, dx, dy);
            move(pen.x, dx);
            move(pen.y, dy);
            record.type = kRecordLine;
            record.a = pen;
        } else {
            // The second delta counts from the control point, not from the start: from (0, 0),
            // deltas (10, 0) and (0, 10) give control (10, 0) and end (10, 10).
            int32_t cx = readSignedBits(r, n), cy = readSignedBits(r, n);
            int32_t ax = readSignedBits(r, n), ay = readSignedBits(r, n);
            move(pen.x, cx);
            move(pen.y, cy);
            record.a = pen;
            move(pen.x, ax);
            move(pen.y, ay);
            record.type = kRecordCurve;
            record.b = pen;
        }
        return 0;
    }
    uint32_t flags = readBits(r, 5);
    record.flags = uint8_t(flags);
    if (flags == 0) {
        record.type = kRecordEnd;
        return kEndRecord;
    }
    record.type = kRecordStyle;
    if (flags & 1) {
        int n = int(readBits(r, 5));
        // Unlike edges, a move is absolute: it replaces the pen position.
        pen.x = readSignedBits(r, n);
        pen.y = readSignedBits(r, n);
        record.a = pen;
    }
    // The indices come before any new arrays in the data, so they are read with the old widths
    // even when flag 16 is set.
    if (flags & 2) record.fill0 = readBits(r, fillBits);
    if (flags & 4) record.fill1 = readBits(r, fillBits);
    if (flags & 8) record.line = readBits(r, lineBits);
    return int32_t(flags);
}

void takeRecordFields(ShapeParser& p, const ShapeRecord& record, QuadCurve& curve) {
    // Each edge starts at the device point where the last one ended, and each end is transformed
    // from the absolute pen position. Outlines therefore have no gaps, and rounding errors do not
    // add up.
    const Point start = p.device;
    switch (record.type) {
    case kRecordLine:
        p.device = transformPointNearest(p.matrix, record.a);
        curve = lineCurve(start, p.device);
        break;
    case kRecordCurve: {
        const Point control = transformPointNearest(p.matrix, record.a);
        p.device = transformPointNearest(p.matrix, record.b);
        curve = QuadCurve{start, control, p.device, false};
        break;
    }
    case kRecordStyle:
        if (record.flags & 1) p.device = transformPointNearest(p.matrix, record.a);
        if (record.flags & 2) p.fill0Index = record.fill0;
        if (record.flags & 4) p.fill1Index = record.fill1;
        if (record.flags & 8) p.lineIndex = record.line;
        break;
    default: break;
    }
}

void selectNewStyles(ShapeParser& p, int32_t flags) {
    // Indices given with the new arrays refer to them; the others start over.
    if (!(flags & 2)) p.fill0Index = 0;
    if (!(flags & 4)) p.fill1Index = 0;
    if (!(flags & 8)) p.lineIndex = 0;
}

int32_t readShapeRecord(ShapeParser& p, QuadCurve& curve) {
    ShapeRecord record;
    const int32_t kind = readRecordFields(p.reader, p.fillBits, p.lineBits, p.local, record);
    takeRecordFields(p, record, curve);
    if (kind & 16) {
        // Must use the old counts, before readStyles replaces them. It puts the new styles in
        // layers above all earlier ones.
        p.styleBase += p.fillCount + p.lineCount;
        alignBits(p.reader);
        // The result is not needed here: buildShapeEdges checks overrun after this call and failed
        // before the next record.
        readStyles(p);
        selectNewStyles(p, kind);
    }
    return kind;
}

namespace {

// Out-of-range indices mean no style.
FillSource* fillAt(const ShapeParser& p, uint32_t index) {
    return index >= 1 && index <= uint32_t(p.fillCount) ? p.fillStyles[index] : nullptr;
}

const LineStyle* lineAt(const ShapeParser& p, uint32_t index) {
    return index >= 1 && index <= uint32_t(p.lineCount) ? &p.lineStyles[index] : nullptr;
}

}  // namespace

bool takeShapeRecord(ShapeParser& p, int32_t kind, const QuadCurve& curve) {
    if (kind == 0) {
        // The stroker gets the curve even when no fill edge is wanted, so a line between equal
        // fills is still drawn.
        if (p.builder.leftSource) addEdge(p.builder, curve);
        if (p.stroker.open) addSegment(p.stroker, curve);
        return true;
    }
    if (kind == kEndRecord) return false;
    if (kind & (2 | 4 | 16)) {
        FillSource* left = fillAt(p, p.fill0Index);
        FillSource* right = fillAt(p, p.fill1Index);
        // An edge with a single fill must have it on the left, since leftSource alone decides
        // whether edges are added.
        if (!left && right) std::swap(left, right);
        if (left == right) right = nullptr, left = nullptr;  // same fill both sides: no edge
        p.builder.leftSource = left;
        p.builder.rightSource = right;
        p.builder.rule = right ? kRuleBoth : p.glyphMode ? kRuleWinding : kRuleEvenOdd;
    }
    // A move also ends the current stroke, and the same style begins again at the new point; the
    // fills are left alone.
    if (kind & (1 | 8 | 16)) {
        if (p.stroker.open) endLine(p.stroker);
        const LineStyle* line = lineAt(p, p.lineIndex);
        if (line && line->source) beginLine(p.stroker, line->width, line->source, line->width256);
    }
    return true;
}

bool finishShapeBuild(ShapeParser& p) {
    // Closing the last stroke may add edges and so fail, hence it comes before the flags are read.
    if (p.stroker.open) endLine(p.stroker);
    const bool ok = !p.failed && !p.builder.failed;
    finishShapeParser(p);
    return ok;
}

// Without withStyles, the caller must have set up the styles and index widths already. Data that
// ends early is not a failure: the edges built so far are kept.
bool buildShapeEdges(ShapeParser& p, bool withStyles) {
    if (withStyles && !readStyles(p)) {
        finishShapeParser(p);
        return false;
    }
    QuadCurve curve;
    for (;;) {
        if (p.failed || p.builder.failed) break;
        int32_t kind = readShapeRecord(p, curve);
        if (p.reader.overrun) break;  // a record cut off by the end of the data
        if (!takeShapeRecord(p, kind, curve)) break;
    }
    return finishShapeBuild(p);
}

void freeSources(FillSource*& list) {
    while (list) {
        // The link is read before the source goes back to its pool. The caller's pointer ends up
        // null.
        FillSource* n = list->next;
        releaseSource(*list);
        poolDelete(list);
        list = n;
    }
}
