// Movies for input tests: square shapes to build buttons of, buttons whose every transition
// traces its name, and a headless run with a frame buffer that takes pointer and key events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/input.h"
#include "tests/support/button_builder.h"
#include "tests/support/clip_movie.h"
#include "tests/support/shape_builder.h"

namespace inputtest {

using fixture::Bytes;

constexpr uint16_t kUpShape = 1;     // red, 20 x 20 pixels
constexpr uint16_t kOverShape = 2;   // green
constexpr uint16_t kDownShape = 3;   // blue

inline Bytes squareShape(uint16_t id, int32_t pixels, uint8_t r, uint8_t g, uint8_t b) {
    fixture::ShapeBuilder s;
    const int32_t twips = pixels * 20;
    const int fill = s.solidFill(r, g, b);
    s.style(fill).rect(0, 0, twips, twips);
    return s.body(id, BoundsRect{0, twips, 0, twips});
}

// The three state shapes, defined first in every input movie.
inline void defineStateShapes(fixture::MovieBuilder& m) {
    m.tag(fixture::kDefineShape3, squareShape(kUpShape, 20, 255, 0, 0));
    m.tag(fixture::kDefineShape3, squareShape(kOverShape, 20, 0, 255, 0));
    m.tag(fixture::kDefineShape3, squareShape(kDownShape, 20, 0, 0, 255));
}

// Up, over and down shapes at layers 1 to 3, the up shape as the hit area at layer 4.
inline std::vector<fixture::ButtonPart> stateParts() {
    return {fixture::ButtonPart(1, kUpShape, 1), fixture::ButtonPart(2, kOverShape, 2),
            fixture::ButtonPart(4, kDownShape, 3), fixture::ButtonPart(8, kUpShape, 4)};
}

inline Bytes traceActions(const std::string& text) {
    fixture::ActionBuilder a;
    a.pushString(text).trace();
    return a.doAction();
}

// A DefineButton2 tracing NAME + "t" + n for every transition n it makes.
inline Bytes tracingButton(uint16_t id, const std::string& name, uint8_t flags = 0) {
    std::vector<fixture::ButtonCondition> conditions;
    for (int n = 0; n <= 8; ++n)
        conditions.push_back({uint16_t(1u << n), traceActions(name + "t" + std::to_string(n))});
    return fixture::button2WithActions(id, stateParts(), conditions, flags);
}

inline Bytes placeAt(uint16_t depth, uint16_t id, int32_t xPixels, int32_t yPixels,
                     const char* name = nullptr) {
    return fixture::placeBody(depth, id, name, xPixels * 20, yPixels * 20);
}

// A 240 x 320 frame buffer at one pixel per 20 twips.
struct InputRun : fixture::TraceRun {
    explicit InputRun(const Bytes& movie) { start(movie); }
    void move(int32_t x, int32_t y) { postEvent(player, kEventMouseMove, x, y); }
    void down(int32_t x, int32_t y) { postEvent(player, kEventMouseDown, x, y); }
    void up(int32_t x, int32_t y) { postEvent(player, kEventMouseUp, x, y); }
    // Over, down and up at one point.
    void press(int32_t x, int32_t y) {
        move(x, y);
        down(x, y);
        up(x, y);
    }
    void key(int32_t code) {
        postEvent(player, kEventKeyDown, code, 0);
        postEvent(player, kEventKeyUp, code, 0);
    }
    std::string traced() const {
        std::string out;
        for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
        return out;
    }
    DisplayNode* at(std::initializer_list<uint16_t> depths) const {
        DisplayNode* n = fixture::levelRoot(player);
        for (uint16_t d : depths) n = fixture::childAt(n, d);
        return n;
    }
};

}  // namespace inputtest
