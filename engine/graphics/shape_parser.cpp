// The shape parser: style arrays, shape records, edges and strokes.
#include "engine/graphics/shape_parser.h"

#include <algorithm>

#include "engine/core/host_services.h"

namespace {

constexpr uint8_t kEndRecord = 128;

// The pen moves like a 32-bit register: hostile deltas wrap, they never trap.
inline void move(int32_t& v, int32_t d) { v = int32_t(uint32_t(v) + uint32_t(d)); }

}  // namespace

FillSource* newShapeSource(ShapeParser& p, uint32_t layer) {
    FillSource* s = poolNew<FillSource>(*p.sourcePool);
    if (!s) {
        if (!p.failed && p.player) reportError(p.player, 768, 774);
        p.failed = true;
        return nullptr;
    }
    initSource(*s, p.fills);
    s->layer = layer & 0xFFFF;
    s->next = *p.sourceList;
    *p.sourceList = s;
    return s;
}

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

namespace {

PixelColor readSolidColour(ShapeParser& p, bool& transparent) {
    PixelColor c = readRgb(p.reader, p.hasAlpha);
    if (!p.hasAlpha) c.alpha = 255;
    return shapeColour(p, c, transparent);
}

}  // namespace

bool cxformFades(const ColorXform& cx) { return cx.flags != 0 && (cx.aMul < 256 || cx.aAdd < 0); }

namespace {

void readFillStyle(ShapeParser& p, FillSource* s) {
    uint8_t type = readU8(p.reader);
    if (type & 0x10) {
        FixedMatrix fill = readMatrix(p.reader);
        GradientRecord records[kMaxGradientRecords];
        int32_t count = readGradientRecords(p.reader, p.hasAlpha, records);
        if (!p.hasAlpha)
            for (int32_t i = 0; i < count; ++i) records[i].colour |= 0xFF000000u;
        bool transparent = false;
        if (!cxformIsIdentity(p.cxform)) {
            cxformApplyList(p.cxform, &records[0].colour, count,
                            int(sizeof(GradientRecord) / sizeof(PackedRgba)));
            transparent = cxformFades(p.cxform);
        }
        for (int32_t i = 0; i < count; ++i)
            if ((records[i].colour >> 24) < 255) transparent = true;
        if (!s) return;
        setGradientFill(*s, type, records, count, gradientFillInverse(p.matrix, fill, p.sampleShift),
                        transparent);
    } else if (type & 0x40) {
        uint16_t id = readU16(p.reader);
        FixedMatrix fill = readMatrix(p.reader);
        if (!s) return;
        DecodedBitmap* bitmap = p.findBitmap ? p.findBitmap(p.lookupContext, id) : nullptr;
        setBitmapFill(*s, type, bitmap, bitmapFillInverse(p.matrix, fill, p.sampleShift), p.cxform,
                      cxformFades(p.cxform));
    } else {
        bool transparent;
        PixelColor c = readSolidColour(p, transparent);
        if (!s) return;
        setSolidFill(*s, c, transparent);
    }
    buildSource(*s);
}

// A style count: one byte, 255 announcing a 16-bit count. No count may exceed what the
// remaining bytes could hold (each style takes at least one byte).
int32_t readStyleCount(ShapeParser& p, bool& extended) {
    int32_t count = readU8(p.reader);
    extended = count == 255;
    if (extended) count = readU16(p.reader);
    return std::min(count, std::max(0, bytesLeft(p.reader)));
}

template <class T>
T* styleArray(ShapeParser& p, T* inlineArray, T* current, int32_t count, bool extended) {
    if (current != inlineArray) hostFree(current);
    if (!extended) {
        for (int32_t i = 0; i <= kInlineStyles; ++i) inlineArray[i] = T{};
        return inlineArray;
    }
    void* memory = hostAlloc(sizeof(T) * size_t(count + 1));
    if (!memory) {
        if (p.player) reportError(p.player, 768, 774);
        return nullptr;
    }
    T* array = static_cast<T*>(memory);
    for (int32_t i = 0; i <= count; ++i) array[i] = T{};
    return array;
}

}  // namespace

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
    p.builder.clipToRange = !rectIsEmpty(devBounds) &&
                            (devBounds.xmin < -32000 || devBounds.ymin < -32000 ||
                             devBounds.xmax > 32000 || devBounds.ymax > 32000);
    p.stroker.out = &p.builder;
    p.stroker.sampleShift = sampleShift;
}

void finishShapeParser(ShapeParser& p) {
    if (p.fillStyles != p.inlineFills) hostFree(p.fillStyles);
    if (p.lineStyles != p.inlineLines) hostFree(p.lineStyles);
    p.fillStyles = p.inlineFills;
    p.lineStyles = p.inlineLines;
    p.fillCount = p.lineCount = 0;
}

bool readStyles(ShapeParser& p) {
    bool extended;
    int32_t fillCount = readStyleCount(p, extended);
    FillSource** fills = styleArray(p, p.inlineFills, p.fillStyles, fillCount, extended);
    p.fillStyles = fills ? fills : p.inlineFills;
    if (!fills) {
        p.failed = true;
        p.fillCount = 0;
        return false;
    }
    p.fillCount = fillCount;
    for (int32_t i = 1; i <= fillCount && !p.reader.overrun; ++i) {
        FillSource* s = nullptr;
        if (p.asClip) {
            readFillStyle(p, nullptr);  // read past it
            s = clipSourceOf(p);
        } else if (!p.failed) {
            s = newSource(p, uint32_t(p.styleBase + i));
            readFillStyle(p, s);
        } else {
            readFillStyle(p, nullptr);
        }
        p.fillStyles[i] = s;
    }
    int32_t lineCount = readStyleCount(p, extended);
    LineStyle* lines = styleArray(p, p.inlineLines, p.lineStyles, lineCount, extended);
    p.lineStyles = lines ? lines : p.inlineLines;
    if (!lines) {
        p.failed = true;
        p.lineCount = 0;
        return false;
    }
    p.lineCount = lineCount;
    for (int32_t i = 1; i <= lineCount && !p.reader.overrun; ++i) {
        uint16_t width = readU16(p.reader);
        bool transparent;
        PixelColor c = readSolidColour(p, transparent);
        if (p.asClip || p.failed) continue;
        FillSource* s = newSource(p, uint32_t(p.styleBase + p.fillCount + i));
        if (!s) continue;
        setSolidFill(*s, c, transparent);
        buildSource(*s);
        p.lineStyles[i] = {s, scaleLength(p.matrix, width), scaleLength256(p.matrix, width)};
    }
    alignBits(p.reader);  // a fill matrix may have left part of a byte
    p.fillBits = int32_t(readBits(p.reader, 4));
    p.lineBits = int32_t(readBits(p.reader, 4));
    return !p.failed;
}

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

int32_t readShapeRecord(ShapeParser& p, QuadCurve& curve) {
    TagReader& r = p.reader;
    if (readBits(r, 1)) {
        bool straight = readBits(r, 1) != 0;
        int n = int(readBits(r, 4)) + 2;
        Point start = p.device;
        if (straight) {
            int32_t dx, dy;
            readStraightEdge(r, n, dx, dy);
            move(p.local.x, dx);
            move(p.local.y, dy);
            p.device = transformPointNearest(p.matrix, p.local);
            curve = lineCurve(start, p.device);
        } else {
            int32_t cx = readSignedBits(r, n), cy = readSignedBits(r, n);
            int32_t ax = readSignedBits(r, n), ay = readSignedBits(r, n);
            move(p.local.x, cx);
            move(p.local.y, cy);
            Point control = transformPointNearest(p.matrix, p.local);
            move(p.local.x, ax);
            move(p.local.y, ay);
            p.device = transformPointNearest(p.matrix, p.local);
            curve = QuadCurve{start, control, p.device, false};
        }
        return 0;
    }
    uint32_t flags = readBits(r, 5);
    if (flags == 0) return kEndRecord;
    if (flags & 1) {
        int n = int(readBits(r, 5));
        p.local.x = readSignedBits(r, n);
        p.local.y = readSignedBits(r, n);
        p.device = transformPointNearest(p.matrix, p.local);
    }
    if (flags & 2) p.fill0Index = readBits(r, p.fillBits);
    if (flags & 4) p.fill1Index = readBits(r, p.fillBits);
    if (flags & 8) p.lineIndex = readBits(r, p.lineBits);
    if (flags & 16) {
        p.styleBase += p.fillCount + p.lineCount;
        alignBits(r);
        readStyles(p);
        // Indices given with the new arrays refer to them; the others start over.
        if (!(flags & 2)) p.fill0Index = 0;
        if (!(flags & 4)) p.fill1Index = 0;
        if (!(flags & 8)) p.lineIndex = 0;
    }
    return int32_t(flags);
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
        if (kind == 0) {
            if (p.builder.leftSource) addEdge(p.builder, curve);
            if (p.stroker.open) addSegment(p.stroker, curve);
            continue;
        }
        if (kind == kEndRecord) break;
        if (kind & (2 | 4 | 16)) {
            FillSource* left = fillAt(p, p.fill0Index);
            FillSource* right = fillAt(p, p.fill1Index);
            if (!left && right) std::swap(left, right);
            if (left == right) right = nullptr, left = nullptr;  // same fill both sides: no edge
            p.builder.leftSource = left;
            p.builder.rightSource = right;
            p.builder.rule = right ? kRuleBoth : p.glyphMode ? kRuleWinding : kRuleEvenOdd;
        }
        if (kind & (1 | 8 | 16)) {
            if (p.stroker.open) endLine(p.stroker);
            const LineStyle* line = lineAt(p, p.lineIndex);
            if (line && line->source) beginLine(p.stroker, line->width, line->source, line->width256);
        }
    }
    if (p.stroker.open) endLine(p.stroker);
    bool ok = !p.failed && !p.builder.failed;
    finishShapeParser(p);
    return ok;
}

void freeSources(FillSource*& list) {
    while (list) {
        FillSource* n = list->next;
        releaseSource(*list);
        poolDelete(list);
        list = n;
    }
}
