// Shape outlines kept per character: read once from the shape's bytes, built into edges under
// each new matrix through the parser's own steps.
#include "engine/graphics/outline_shape.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/dictionary.h"
#include "engine/core/host_services.h"
#include "engine/core/loaded_movie.h"
#include "engine/graphics/edge_builder.h"

namespace {

constexpr int32_t kEndRecord = 128;

// What an outline holds; its lists are filled when given, else only counted.
struct OutlineLists {
    int32_t groups = 0, fills = 0, lines = 0, records = 0;
    ShapeOutline* store = nullptr;
    // What the walk sees of where the records reach and what they draw.
    BoundsRect reach;
    bool reached = false;           // reach holds a point
    bool moved = false;             // a move came
    bool startsAtOrigin = false;
    bool strokesLines = false;
    bool hasBitmapFill = false;
    int32_t widestLine = 0;
    int32_t groupLines = 0;         // line styles of the current group
    int32_t groupFirstLine = 0;
    uint32_t line = 0;              // the chosen line style
};

// Takes every point in, also one whose x is the empty marker (the reach then reads as empty,
// and the shape is never moved whole).
void reachPoint(OutlineLists& n, Point p) {
    if (!n.reached) {
        n.reach = BoundsRect{p.x, p.x, p.y, p.y};
        n.reached = true;
        return;
    }
    n.reach.xmin = std::min(n.reach.xmin, p.x);
    n.reach.xmax = std::max(n.reach.xmax, p.x);
    n.reach.ymin = std::min(n.reach.ymin, p.y);
    n.reach.ymax = std::max(n.reach.ymax, p.y);
}

// What a record shows of the shape: the points it names, and what it draws.
void noteRecord(OutlineLists& n, const ShapeRecord& record, int32_t kind) {
    switch (record.type) {
    case kRecordLine:
        reachPoint(n, record.a);
        if (!n.moved) n.startsAtOrigin = true;
        if (n.line >= 1 && n.line <= uint32_t(n.groupLines)) {
            n.strokesLines = true;
            if (n.store) n.store->lines[n.groupFirstLine + int32_t(n.line) - 1].strokesLines = true;
        }
        break;
    case kRecordCurve:
        reachPoint(n, record.a);
        reachPoint(n, record.b);
        if (!n.moved) n.startsAtOrigin = true;
        break;
    case kRecordStyle:
        if (record.flags & 1) {
            reachPoint(n, record.a);
            n.moved = true;
        }
        if (record.flags & 8) n.line = record.line;
        else if (kind & 16) n.line = 0;
        break;
    default: break;
    }
}

// One style group as readStyles reads it, with the bit widths of the records after it; false
// when the data ended within it.
bool walkStyles(TagReader& r, bool hasAlpha, OutlineLists& n, int32_t& fillBits, int32_t& lineBits) {
    OutlineStyles group;
    group.firstFill = n.fills;
    group.firstLine = n.lines;
    group.fillCount = readStyleCount(r);
    for (int32_t i = 1; i <= group.fillCount && !r.overrun; ++i) {
        FillStyleRecord fill;
        readFillRecord(r, hasAlpha, fill);
        if (!(fill.type & 0x10) && (fill.type & 0x40)) n.hasBitmapFill = true;
        if (n.store) n.store->fills[n.fills] = fill;
        ++n.fills;
    }
    group.lineCount = readStyleCount(r);
    for (int32_t i = 1; i <= group.lineCount && !r.overrun; ++i) {
        LineStyleRecord line;
        readLineRecord(r, hasAlpha, line);
        n.widestLine = std::max(n.widestLine, int32_t(line.width));
        if (n.store) n.store->lines[n.lines] = line;
        ++n.lines;
    }
    n.groupLines = group.lineCount;
    n.groupFirstLine = group.firstLine;
    alignBits(r);
    fillBits = int32_t(readBits(r, 4));
    lineBits = int32_t(readBits(r, 4));
    if (n.store) n.store->groups[n.groups] = group;
    ++n.groups;
    return !r.overrun;
}

// Every style group and record up to the end record, in the order buildShapeEdges reads them;
// false when the data ends before the end record (such shapes are parsed as they stand).
bool walkOutline(const uint8_t* data, int32_t length, bool hasAlpha, OutlineLists& n) {
    TagReader r;
    initReader(r, data, length);
    int32_t fillBits = 0, lineBits = 0;
    if (!walkStyles(r, hasAlpha, n, fillBits, lineBits)) return false;
    Point pen;
    for (;;) {
        ShapeRecord record;
        const int32_t kind = readRecordFields(r, fillBits, lineBits, pen, record);
        if (kind & 16) {
            alignBits(r);
            if (!walkStyles(r, hasAlpha, n, fillBits, lineBits)) return false;
        }
        if (r.overrun) return false;
        noteRecord(n, record, kind);
        if (n.store) n.store->records[n.records] = record;
        ++n.records;
        if (kind == kEndRecord) return true;
    }
}

template <class T>
size_t listBytes(int32_t count) {
    return (sizeof(T) * size_t(count) + 15) & ~size_t(15);
}

// count records made in place at memory, one by one (an array new may want room of its own).
template <class T>
T* placeList(uint8_t* memory, int32_t count) {
    T* list = reinterpret_cast<T*>(memory);
    for (int32_t i = 0; i < count; ++i) new (list + i) T();
    return list;
}

void releaseOutline(ShapeOutline* outline) { freeShapeOutline(outline); }

// The place of a record's style group: the kind readShapeRecord answers for it.
int32_t kindOf(const ShapeRecord& record) {
    switch (record.type) {
    case kRecordLine:
    case kRecordCurve: return 0;
    case kRecordEnd: return kEndRecord;
    default: return record.flags;
    }
}

// Makes style group g the parser's style arrays, as readStyles does.
bool placeStyles(ShapeParser& p, const ShapeOutline& o, int32_t g) {
    const OutlineStyles& group = o.groups[g];
    if (!openFillStyles(p, group.fillCount)) return false;
    for (int32_t i = 1; i <= group.fillCount; ++i) placeFillStyle(p, i, o.fills[group.firstFill + i - 1]);
    if (!openLineStyles(p, group.lineCount)) return false;
    for (int32_t i = 1; i <= group.lineCount; ++i) placeLineStyle(p, i, o.lines[group.firstLine + i - 1]);
    return !p.failed;
}

}  // namespace

ShapeOutline* readShapeOutline(const uint8_t* data, int32_t length, int32_t tagCode, int64_t budget) {
    if (!data || length <= 0 || budget <= 0) return nullptr;
    const bool hasAlpha = tagCode == 32 || tagCode == 46;
    OutlineLists counts;
    if (!walkOutline(data, length, hasAlpha, counts)) return nullptr;
    const size_t head = listBytes<ShapeOutline>(1);
    const size_t groups = listBytes<OutlineStyles>(counts.groups);
    const size_t fills = listBytes<FillStyleRecord>(counts.fills);
    const size_t lines = listBytes<LineStyleRecord>(counts.lines);
    const size_t records = listBytes<ShapeRecord>(counts.records);
    const size_t total = head + groups + fills + lines + records;
    if (int64_t(total) > budget) return nullptr;
    uint8_t* memory = static_cast<uint8_t*>(hostAlloc(total));
    if (!memory) return nullptr;
    ShapeOutline* o = new (memory) ShapeOutline();
    o->bytes = int64_t(total);
    o->groupCount = counts.groups;
    o->fillCount = counts.fills;
    o->lineCount = counts.lines;
    o->recordCount = counts.records;
    o->reach = counts.reach;
    o->startsAtOrigin = counts.startsAtOrigin;
    o->strokesLines = counts.strokesLines;
    o->hasBitmapFill = counts.hasBitmapFill;
    o->widestLine = counts.widestLine;
    o->groups = placeList<OutlineStyles>(memory + head, counts.groups);
    o->fills = placeList<FillStyleRecord>(memory + head + groups, counts.fills);
    o->lines = placeList<LineStyleRecord>(memory + head + groups + fills, counts.lines);
    o->records = placeList<ShapeRecord>(memory + head + groups + fills + lines, counts.records);
    OutlineLists filled;
    filled.store = o;
    walkOutline(data, length, hasAlpha, filled);  // the same walk: the same counts
    return o;
}

void freeShapeOutline(ShapeOutline* outline) {
    if (!outline) return;
    if (outline->movie) outline->movie->outlineBytes -= outline->bytes;
    hostFree(outline);  // the records are plain data
}

const ShapeOutline* keptOutline(const CharacterDef& shape) {
    ShapeData& kept = shape.shape;
    if (kept.outline || kept.outlineRead) return kept.outline;
    kept.outlineRead = true;
    LoadedMovie* movie = shape.owner;
    if (shape.kind != kShapeKind || !shape.body || !movie) return nullptr;
    ShapeOutline* o = readShapeOutline(shape.body, shape.bodyLength, shape.tagCode,
                                       kMovieOutlineBudget - movie->outlineBytes);
    if (!o) return nullptr;
    o->movie = movie;
    movie->outlineBytes += o->bytes;
    kept.outline = o;
    kept.releaseOutline = releaseOutline;
    return o;
}

namespace {

// Well inside the edge range: what is built there is neither clamped, clipped nor dropped.
constexpr double kWellInside = kEdgeNear;

// Whether every point of the twips box, and margin around it, lies well inside under m.
bool wellInside(const BoundsRect& box, const FixedMatrix& m, double margin) {
    const double xs[2] = {double(box.xmin), double(box.xmax)}, ys[2] = {double(box.ymin), double(box.ymax)};
    for (double x : xs)
        for (double y : ys) {
            const double dx = (double(m.a) * x + double(m.c) * y) / 65536 + double(m.tx);
            const double dy = (double(m.b) * x + double(m.d) * y) / 65536 + double(m.ty);
            if (std::fabs(dx) + margin > kWellInside || std::fabs(dy) + margin > kWellInside) return false;
        }
    return true;
}

bool clipsToRange(const FixedMatrix& m, const BoundsRect& declared) {
    return reachesOutsideRange(transformRect(m, declared));
}

}  // namespace

bool movesWhole(const ShapeOutline& o, const FixedMatrix& from, const FixedMatrix& to,
                int32_t sampleShift, const BoundsRect& declared, Point& by) {
    if (from.a != to.a || from.b != to.b || from.c != to.c || from.d != to.d) return false;
    if (o.startsAtOrigin || rectIsEmpty(o.reach)) return false;
    by = {int32_t(int64_t(to.tx) - from.tx), int32_t(int64_t(to.ty) - from.ty)};
    if (std::abs(int64_t(to.tx) - from.tx) > 32000 || std::abs(int64_t(to.ty) - from.ty) > 32000) return false;
    if (sampleShift > 0 && o.strokesLines && ((by.x & 3) != 0 || (by.y & 3) != 0)) {
        // Off the pixel grid: only where no straight line is stroked at a width that snaps.
        for (int32_t i = 0; i < o.lineCount; ++i) {
            const LineStyleRecord& line = o.lines[i];
            if (line.strokesLines &&
                snapsToGrid(strokeWidth(scaleLength(to, line.width), scaleLength256(to, line.width), sampleShift),
                            sampleShift))
                return false;
        }
    }
    // Outlines of lines reach half their width out, arcs a little more.
    const double margin = double(scaleLength(to, o.widestLine)) + 64;
    if (!wellInside(o.reach, from, margin) || !wellInside(o.reach, to, margin)) return false;
    return !clipsToRange(from, declared) && !clipsToRange(to, declared);
}

void moveEdges(ShapeEdge* edges, Point by) {
    for (ShapeEdge* e = edges; e; e = e->next) {
        e->x0 = int16_t(e->x0 + by.x);
        e->xc = int16_t(e->xc + by.x);
        e->x1 = int16_t(e->x1 + by.x);
        e->y0 = int16_t(e->y0 + by.y);
        e->yc = int16_t(e->yc + by.y);
        e->y1 = int16_t(e->y1 + by.y);
    }
}

bool moveSources(FillSource* sources, const ShapeOutline& o, const FixedMatrix& to, int32_t sampleShift) {
    if (o.hasBitmapFill) return false;
    int32_t count = 0;
    for (FillSource* s = sources; s; s = s->next) ++count;
    if (count != o.fillCount + o.lineCount) return false;
    // Newest first: the last group's lines, then its fills, back to the first group.
    FillSource* s = sources;
    for (int32_t g = o.groupCount - 1; g >= 0; --g) {
        const OutlineStyles& group = o.groups[g];
        for (int32_t i = group.lineCount; i >= 1; --i) s = s->next;  // solid: nothing moves
        for (int32_t i = group.fillCount; i >= 1; --i, s = s->next) {
            const FillStyleRecord& fill = o.fills[group.firstFill + i - 1];
            s->sampleKey = 0xFFFFFFFFu;
            if (fill.type & 0x10) s->matrix = gradientFillInverse(to, fill.fill, sampleShift);
        }
    }
    return true;
}

bool buildOutlineEdges(ShapeParser& p, const ShapeOutline& o) {
    if (o.groupCount < 1 || !placeStyles(p, o, 0)) {
        finishShapeParser(p);
        return false;
    }
    int32_t group = 1;
    QuadCurve curve;
    for (int32_t i = 0; i < o.recordCount; ++i) {
        if (p.failed || p.builder.failed) break;
        const ShapeRecord& record = o.records[i];
        const int32_t kind = kindOf(record);
        takeRecordFields(p, record, curve);
        if (kind & 16) {
            p.styleBase += p.fillCount + p.lineCount;
            if (group < o.groupCount) placeStyles(p, o, group++);
            selectNewStyles(p, kind);
        }
        if (!takeShapeRecord(p, kind, curve)) break;
    }
    return finishShapeBuild(p);
}
