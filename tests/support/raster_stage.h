// A small stage for rasteriser tests: a frame buffer, pools, solid sources and outlines.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/edge_builder.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/rasteriser.h"
#include "engine/graphics/shape_parser.h"
#include "engine/graphics/stroker.h"
#include "engine/graphics/surface.h"

// Holds all that one render needs. The constructor leaves the stage ready for use: make sources
// with solid(), add shapes with rectObject() or object(), call draw() and read the pixels back.
// Edges and sources passed to object() are remembered until clear() or the destructor frees them.
struct TestStage {
    int32_t width, height, bits;
    std::vector<uint8_t> pixels;
    RenderSurface surface;
    Rasterizer raster;
    RecordPool edgePool, sourcePool;
    std::vector<ShapeEdge*> edgeLists;
    std::vector<FillSource*> sourceLists;

    TestStage(int32_t w, int32_t h, int32_t bitsPerPixel = 32, uint8_t quality = 0)
        : width(w), height(h), bits(bitsPerPixel) {
        // 12-bit pixels are stored in two bytes each, where 12 / 8 would give only one.
        int32_t bytes = bitsPerPixel == 12 ? 2 : bitsPerPixel / 8;
        pixels.assign(size_t(w * h * bytes), 0);
        makeSurface(surface, w, h, pixels.data(), bitsPerPixel, w * bytes);
        initRasterizer(raster, nullptr);
        raster.ditherMode = 0;
        initPool(edgePool, int32_t(sizeof(ShapeEdge)), 600);
        initPool(sourcePool, int32_t(sizeof(FillSource)), 64);
        begin(quality);
    }
    ~TestStage() {
        // Edges and sources are freed while the pools they came from still exist.
        clear();
        destroyRasterizer(raster);
        destroyPool(edgePool);
        destroyPool(sourcePool);
        releaseSurface(surface);
    }
    // The constructor has already called this once; call it again for another quality or a clip
    // rectangle, before adding shapes, since shift() is read as they are added.
    void begin(uint8_t quality, const BoundsRect* clip = nullptr) {
        attachSurface(raster, surface, clip, quality);
        reset(raster);
    }
    void clear() {
        for (ShapeEdge*& e : edgeLists) freeEdges(e);
        for (FillSource*& s : sourceLists) freeSources(s);
        edgeLists.clear();
        sourceLists.clear();
    }
    int32_t shift() const { return raster.sampleShift; }

    FillSource* solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        FillSource* s = poolNew<FillSource>(sourcePool);
        initSource(*s, &raster.fills);
        PixelColor c{b, g, r, a};
        // A translucent colour is premultiplied by (a + 1) / 256: 200 at alpha 127 becomes 200 *
        // 128 >> 8 = 100. At alpha 255 the factor would be 1, so opaque colours skip the step.
        if (a < 255) {
            c.red = uint16_t((r * (a + 1)) >> 8);
            c.green = uint16_t((g * (a + 1)) >> 8);
            c.blue = uint16_t((b * (a + 1)) >> 8);
        }
        setSolidFill(*s, c, a < 255);
        buildSource(*s);
        return s;
    }
    // A rectangle in pixels (scaled to samples), one object.
    void rectObject(FillSource* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint8_t rule = kRuleEvenOdd, FillSource* clip = nullptr) {
        // With a sample shift of 2, pixel 10 becomes sample 40. BoundsRect takes both x values
        // before both y values, unlike the arguments here.
        int32_t k = shift();
        sampleRectObject(s, BoundsRect{x0 << k, x1 << k, y0 << k, y1 << k}, rule, clip);
    }
    // A rectangle in samples, for edges that fall inside pixels; one object.
    void sampleRectObject(FillSource* s, const BoundsRect& samples, uint8_t rule = kRuleEvenOdd,
                          FillSource* clip = nullptr) {
        ShapeEdge* edges = nullptr;
        EdgeBuilder b = builder(edges, s, rule);
        addRectangle(b, samples);
        object(edges, s, clip);
    }
    // A builder of edges of source s with rule, pushed onto edges.
    EdgeBuilder builder(ShapeEdge*& edges, FillSource* s, uint8_t rule) {
        EdgeBuilder b;
        b.pool = &edgePool;
        // The builder keeps the address of the caller's list head, so that variable must outlive
        // it, and the head should be read only once all edges are added.
        b.list = &edges;
        b.rule = rule;
        b.leftSource = s;
        return b;
    }
    void object(ShapeEdge* edges, FillSource* s, FillSource* clip = nullptr) {
        // Cuts s loose so that its entry in sourceLists is a list of one. Each call stores s
        // again, so a source must not be given to two objects, or clear() would free it twice. The
        // clip is not stored.
        if (s) s->next = nullptr;
        addObject(raster, edges, s, clip);
        edgeLists.push_back(edges);
        sourceLists.push_back(s);
    }
    void draw() { render(raster); }

    uint32_t pixel32(int32_t x, int32_t y) const {
        uint32_t v;
        // Valid only for a 32-bit stage, whose rows have no padding: at width 10, pixel (3, 2) is
        // number 23 and starts at byte 92. The copy avoids reading the byte buffer through a wider
        // pointer type.
        std::memcpy(&v, pixels.data() + (size_t(y) * width + x) * 4, 4);
        return v;
    }
    // For stages with two-byte pixels, 12-bit ones included.
    uint16_t pixel16(int32_t x, int32_t y) const {
        uint16_t v;
        std::memcpy(&v, pixels.data() + (size_t(y) * width + x) * 2, 2);
        return v;
    }
    // Drops the top byte, so colours can be compared whatever it holds.
    uint32_t rgb(int32_t x, int32_t y) const { return pixel32(x, y) & 0xFFFFFF; }
};
