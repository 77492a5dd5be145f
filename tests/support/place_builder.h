// Bodies of the placement and definition tags the display-list and timeline tests use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/movie_builder.h"

namespace fixture {

// A PlaceObject2 body; every field left unset stays out of the record.
struct Place {
    explicit Place(uint16_t depth) : depth_(depth) {}
    Place& id(uint16_t v) { id_ = v; return *this; }
    Place& move() { move_ = true; return *this; }
    Place& matrix(const FixedMatrix& v) { matrix_ = v; return *this; }
    Place& cxform(const ColorXform& v) { cxform_ = v; return *this; }
    Place& ratio(uint16_t v) { ratio_ = v; return *this; }
    Place& name(const std::string& v) { name_ = v; return *this; }
    Place& clipDepth(uint16_t v) { clipDepth_ = v; return *this; }
    Place& clipActions(const Bytes& v) { clipActions_ = v; return *this; }  // see clipActions()

    uint16_t depth_;
    std::optional<uint16_t> id_;
    bool move_ = false;
    std::optional<FixedMatrix> matrix_;
    std::optional<ColorXform> cxform_;
    std::optional<uint16_t> ratio_;
    std::optional<std::string> name_;
    std::optional<uint16_t> clipDepth_;
    std::optional<Bytes> clipActions_;
};

Bytes placeObject2(const Place& p);
Bytes placeObject(uint16_t id, uint16_t depth, const FixedMatrix& m = {});
Bytes removeObject(uint16_t id, uint16_t depth);
Bytes removeObject2(uint16_t depth);

// A DefineShape body with the given bounds and no fills, lines or edges.
Bytes shapeBody(uint16_t id, const BoundsRect& bounds);
Bytes frameLabelBody(const std::string& label);
// A clip-actions block: the reserved word, the union of the events, each (events, actions)
// record with its 32-bit length, and the closing 0.
Bytes clipActions(const std::vector<std::pair<uint16_t, Bytes>>& records);

struct ButtonPart {
    ButtonPart(uint8_t s, uint16_t character, uint16_t l = 1, const FixedMatrix& m = {})
        : states(s), id(character), layer(l), matrix(m) {}
    uint8_t states;   // up 1, over 2, down 4, hit 8
    uint16_t id;
    uint16_t layer;
    FixedMatrix matrix;
};
// A DefineButton2 body with no actions.
Bytes button2Body(uint16_t id, const std::vector<ButtonPart>& parts, uint8_t flags = 0);

// An edit text body: bounds and two flags bytes, nothing else.
Bytes editTextBody(uint16_t id, const BoundsRect& bounds, uint16_t flags);

FixedMatrix translate(int32_t tx, int32_t ty);
// Turned by degrees (clockwise on the screen, y down) and scaled, then translated.
FixedMatrix turned(double degrees, double scale, int32_t tx, int32_t ty);

}  // namespace fixture
