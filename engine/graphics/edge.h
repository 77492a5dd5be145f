// Shape edges in device sample coordinates, and the curve operations shapes and hit tests use.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

struct FillSource;

enum : uint8_t {
    kRuleBoth = 0,     // sources on both sides; crossing toggles both
    kRuleEvenOdd = 1,  // one source (left); crossing toggles it
    kRuleWinding = 2,  // one source; crossing adds dir to its winding count
};

// One monotone edge, y0 <= y1. Records come from the display tree's edge pool.
struct ShapeEdge {
    ShapeEdge* next = nullptr;        // the owner's edge list
    ShapeEdge* bucketNext = nullptr;  // the rasteriser's bucket of the current region
    FillSource* leftSource = nullptr;
    FillSource* rightSource = nullptr;
    int16_t x0 = 0, y0 = 0, xc = 0, yc = 0, x1 = 0, y1 = 0;
    uint8_t isLine = 0;
    uint8_t rule = kRuleBoth;
    int8_t dir = 1;                   // +1 defined downwards, -1 reversed
    // Goes on from where the edge before it in the list ends, with the same sides, rule and
    // direction (continuesLine held when it was stored; edges are not changed afterwards).
    uint8_t joined = 0;
    // Set by the rasteriser with supersampling: the edge is followed from the one before it
    // rather than taken from a bucket.
    uint8_t chained = 0;
};

// Whether line n goes on straight from where line e ends, with the same sides and rule.
inline bool continuesLine(const ShapeEdge* e, const ShapeEdge* n) {
    return n->y0 == e->y1 && n->x0 == e->x1 && n->y1 > n->y0 && n->isLine && e->isLine &&
           n->leftSource == e->leftSource && n->rightSource == e->rightSource && n->rule == e->rule &&
           n->dir == e->dir;
}

QuadCurve lineCurve(Point p0, Point p1);  // control point at the integer midpoint
void splitHalf(const QuadCurve& c, QuadCurve& first, QuadCurve& second);
void splitAt(const QuadCurve& c, int32_t t, QuadCurve& first, QuadCurve& second);  // t 16.16
Point pointAt(const QuadCurve& c, int32_t t);
int32_t flatness(const QuadCurve& c);     // 0 for lines
BoundsRect curveBounds(const QuadCurve& c);
// Number of times a ray from point to the right crosses the curve (0 or 1 for monotone pieces).
int32_t crossings(const QuadCurve& c, Point point, int depth = 0);
int32_t curveLength(const QuadCurve& c);
int32_t parameterAtLength(const QuadCurve& c, int32_t length);  // 0..0x10000
// The parameter of the point of c nearest to p, and its distance.
int32_t nearestPoint(const QuadCurve& c, Point p, int32_t* distance = nullptr);
