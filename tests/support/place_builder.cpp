// Bodies of placement and definition tags for the display-list and timeline tests.
#include "tests/support/place_builder.h"

#include <cmath>

namespace fixture {

Bytes placeObject2(const Place& p) {
    Writer w;
    // Each flag announces a field written below, and apart from move the fields follow in the
    // order of their bits, so a flag and its write must change together. Place(3).id(7) gives 02
    // 03 00 07 00: flags, depth, id.
    uint8_t flags = 0;
    if (p.move_) flags |= 0x01;
    if (p.id_) flags |= 0x02;
    if (p.matrix_) flags |= 0x04;
    if (p.cxform_) flags |= 0x08;
    if (p.ratio_) flags |= 0x10;
    if (p.name_) flags |= 0x20;
    if (p.clipDepth_) flags |= 0x40;
    if (p.clipActions_) flags |= 0x80;
    w.u8(flags).u16(p.depth_);
    if (p.id_) w.u16(*p.id_);
    if (p.matrix_) w.matrix(*p.matrix_);
    if (p.cxform_) w.cxform(*p.cxform_, true);
    if (p.ratio_) w.u16(*p.ratio_);
    if (p.name_) w.string(*p.name_);
    if (p.clipDepth_) w.u16(*p.clipDepth_);
    if (p.clipActions_) w.bytes(*p.clipActions_);
    return w.take();
}

Bytes placeObject(uint16_t id, uint16_t depth, const FixedMatrix& m) {
    Writer w;
    w.u16(id).u16(depth).matrix(m);
    return w.take();
}

Bytes removeObject(uint16_t id, uint16_t depth) {
    Writer w;
    w.u16(id).u16(depth);
    return w.take();
}

Bytes removeObject2(uint16_t depth) {
    Writer w;
    w.u16(depth);
    return w.take();
}

Bytes shapeBody(uint16_t id, const BoundsRect& bounds) {
    Writer w;
    w.u16(id).rect(bounds);
    w.u8(0).u8(0);  // no fill styles, no line styles
    w.u8(0);        // 0 fill bits, 0 line bits
    w.u8(0);        // the end record
    return w.take();
}

Bytes frameLabelBody(const std::string& label) {
    Writer w;
    w.string(label);
    return w.take();
}

Bytes clipActions(const std::vector<std::pair<uint16_t, Bytes>>& records) {
    Writer w;
    uint16_t all = 0;
    // The block opens with the events of all records combined: records for 0x0001 and 0x0004 give
    // 0x0005.
    for (const auto& r : records) all |= r.first;
    w.u16(0).u16(all);
    for (const auto& r : records) w.u16(r.first).u32(uint32_t(r.second.size())).bytes(r.second);
    // A zero event word ends the list, so a record whose own events are 0 would look like the end.
    w.u16(0);
    return w.take();
}

Bytes button2Body(uint16_t id, const std::vector<ButtonPart>& parts, uint8_t flags) {
    Writer w;
    w.u16(id).u8(flags).u16(0);  // no action records
    for (const ButtonPart& p : parts) {
        w.u8(p.states).u16(p.id).u16(p.layer).matrix(p.matrix);
        w.cxform(ColorXform{}, true);
    }
    // A zero states byte ends the part list, so each part needs at least one state bit set.
    w.u8(0);
    return w.take();
}

Bytes editTextBody(uint16_t id, const BoundsRect& bounds, uint16_t flags) {
    Writer w;
    w.u16(id).rect(bounds).u16(flags);
    return w.take();
}

FixedMatrix translate(int32_t tx, int32_t ty) {
    FixedMatrix m;
    m.tx = tx;
    m.ty = ty;
    return m;
}

FixedMatrix turned(double degrees, double scale, int32_t tx, int32_t ty) {
    const double r = degrees * 3.14159265358979323846 / 180;
    FixedMatrix m;
    // Matrix entries are 16.16 fixed point, and rounding absorbs the small error of cos and sin:
    // 90 degrees at scale 1 gives a = 0 and b = 65536.
    m.a = int32_t(std::lround(std::cos(r) * scale * 65536));
    m.b = int32_t(std::lround(std::sin(r) * scale * 65536));
    // Taking c and d from the rounded b and a, rather than computing them again, keeps the two
    // axes exactly equal in length and at right angles.
    m.c = -m.b;
    m.d = m.a;
    m.tx = tx;
    m.ty = ty;
    return m;
}

}  // namespace fixture
