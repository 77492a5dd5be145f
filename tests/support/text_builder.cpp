// Font, text and edit text bodies written bit by bit as the movie format lays them out.
#include "tests/support/text_builder.h"

#include <algorithm>

namespace fixture {

namespace {

// Encodes glyph outlines as shape records and assembles font, static text and edit text bodies
// around them. The font writers encode all glyphs first, because their offset tables depend on the
// byte size of each shape. Glyph order ties the parts together: offsets, codes and advances follow
// the same list, and the indices in a text run refer to positions in it. defineFont and
// defineFontInfo therefore need the same glyphs in the same order.
void straightEdge(Writer& w, int32_t dx, int32_t dy) {
    int n = std::max({signedBitsFor(dx), signedBitsFor(dy), 2});
    // Both deltas are always written, even when one is zero. The width is stored less 2, which is
    // why it never falls below 2.
    w.bits(1, 1).bits(1, 1).bits(uint32_t(n - 2), 4).bits(1, 1);
    w.signedBits(dx, n).signedBits(dy, n);
}

}  // namespace

Bytes glyphShape(const Glyph& g) {
    Writer w;
    w.bits(1, 4).bits(0, 4);  // one fill bit, no line bits
    Point pen{0, 0};
    bool first = true;
    for (const auto& contour : g.contours) {
        // Skipping an empty contour leaves first untouched, so the first contour with points still
        // selects the fill.
        if (contour.empty()) continue;
        const Point start = contour[0];
        int n = std::max({signedBitsFor(start.x), signedBitsFor(start.y), 1});
        // Style change: move, and fill 0 = style 1 on the first contour.
        w.bits(0, 1).bits(first ? 0x03 : 0x01, 5).bits(uint32_t(n), 5);
        w.signedBits(start.x, n).signedBits(start.y, n);
        // The fill index fits the single bit declared above. Later contours omit it because the
        // selection stays in force.
        if (first) w.bits(1, 1);
        first = false;
        pen = start;
        // Running up to and including size() wraps the last step to point 0 and closes the
        // outline: a box of 4 points gives 4 edges.
        for (size_t i = 1; i <= contour.size(); ++i) {
            const Point p = contour[i % contour.size()];
            straightEdge(w, p.x - pen.x, p.y - pen.y);
            pen = p;
        }
    }
    // Six zero bits end the records. A glyph without contours, such as a space, is just the widths
    // and this end.
    w.bits(0, 6);
    return w.take();
}

Glyph boxGlyph(uint16_t code, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t advance) {
    Glyph g;
    g.contours = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    g.code = code;
    g.advance = advance;
    return g;
}

Bytes defineFont2(uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs,
                  bool withLayout, bool wideOffsets, bool wideCodes, const FontLayoutDefinition& layout) {
    std::vector<Bytes> shapes;
    for (const Glyph& g : glyphs) shapes.push_back(glyphShape(g));
    const uint32_t entry = wideOffsets ? 4 : 2;
    Writer table;
    // Offsets count from the start of the table, which has one extra entry for the code table. Two
    // glyphs of 10 and 12 bytes with 2-byte entries give 6, 16 and 28.
    uint32_t offset = entry * uint32_t(glyphs.size() + 1);
    for (const Bytes& s : shapes) {
        wideOffsets ? table.u32(offset) : table.u16(offset);
        offset += uint32_t(s.size());
    }
    wideOffsets ? table.u32(offset) : table.u16(offset);  // the code table
    for (const Bytes& s : shapes) table.bytes(s);
    // One-byte codes reach only 255, so higher character codes need wideCodes.
    for (const Glyph& g : glyphs) wideCodes ? table.u16(g.code) : table.u8(g.code);
    if (withLayout) {
        table.u16(layout.ascent).u16(layout.descent).s16(layout.leading);
        for (const Glyph& g : glyphs) table.s16(g.advance);
        // The layout holds one bounds rectangle per glyph, so empty ones are written to keep the
        // fields after them in place.
        for (size_t i = 0; i < glyphs.size(); ++i) table.rect(0, 0, 0, 0);
        table.u16(0);  // no kerning
    }
    const uint8_t flags = uint8_t((withLayout ? 0x80 : 0) | (wideOffsets ? 0x08 : 0) | (wideCodes ? 0x04 : 0));
    Writer w;
    w.u16(id).u8(flags).u8(0).u8(uint8_t(name.size())).text(name).u16(uint32_t(glyphs.size()));
    w.bytes(table.take());
    return w.take();
}

Bytes defineFont(uint16_t id, const std::vector<Glyph>& glyphs) {
    std::vector<Bytes> shapes;
    for (const Glyph& g : glyphs) shapes.push_back(glyphShape(g));
    Writer w;
    w.u16(id);
    // There is no code table entry here, so the first offset is twice the glyph count. That is how
    // a reader learns the count: 6 means 3 glyphs.
    uint32_t offset = 2 * uint32_t(glyphs.size());
    for (const Bytes& s : shapes) {
        w.u16(offset);
        offset += uint32_t(s.size());
    }
    for (const Bytes& s : shapes) w.bytes(s);
    return w.take();
}

Bytes defineFontInfo(uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs,
                     bool wideCodes) {
    Writer w;
    w.u16(id).u8(uint8_t(name.size())).text(name).u8(wideCodes ? 0x01 : 0);
    for (const Glyph& g : glyphs) wideCodes ? w.u16(g.code) : w.u8(g.code);
    return w.take();
}

Bytes defineText(uint16_t id, const BoundsRect& bounds, const FixedMatrix& m,
                 const std::vector<TextRun>& runs, bool withAlpha) {
    // The widths are written once in the header and serve all runs, so every glyph must be
    // measured before anything is written.
    int glyphBits = 1, advanceBits = 1;
    for (const TextRun& r : runs)
        for (auto [index, advance] : r.glyphs) {
            glyphBits = std::max(glyphBits, unsignedBitsFor(index));
            advanceBits = std::max(advanceBits, signedBitsFor(advance));
        }
    Writer w;
    w.u16(id).rect(bounds).matrix(m).u8(uint8_t(glyphBits)).u8(uint8_t(advanceBits));
    for (const TextRun& r : runs) {
        // The top bit is set even in a run that changes nothing, which tells it apart from the
        // zero byte ending the list.
        const uint8_t flags = uint8_t(0x80 | (r.fontId >= 0 ? 0x08 : 0) | (r.hasColour ? 0x04 : 0) |
                                      (r.hasY ? 0x02 : 0) | (r.hasX ? 0x01 : 0));
        w.u8(flags);
        if (r.fontId >= 0) w.u16(uint32_t(r.fontId));
        if (r.hasColour) withAlpha ? w.rgba(r.r, r.g, r.b, r.a) : w.rgb(r.r, r.g, r.b);
        if (r.hasX) w.s16(r.x);
        if (r.hasY) w.s16(r.y);
        // The height belongs to the font flag but comes after the offsets, so it cannot be written
        // together with the font id.
        if (r.fontId >= 0) w.u16(r.height);
        w.u8(uint8_t(r.glyphs.size()));
        for (auto [index, advance] : r.glyphs) w.bits(index, glyphBits).signedBits(advance, advanceBits);
        // Glyph entries are packed bits, while the next run's flags start on a whole byte.
        w.align();
    }
    w.u8(0);
    return w.take();
}

Bytes defineEditText(uint16_t id, const EditTextDefinition& s) {
    // Bits are only added here, so s.flags must not carry one of these five by itself: it would
    // announce a field that is not written.
    uint16_t flags = s.flags;
    if (s.fontId >= 0) flags |= 0x0001;
    if (s.maxLength >= 0) flags |= 0x0002;
    if (s.hasColour) flags |= 0x0004;
    if (s.hasText) flags |= 0x0080;
    if (s.hasLayout) flags |= 0x2000;
    Writer w;
    w.u16(id).rect(s.bounds).u16(flags);
    if (s.fontId >= 0) w.u16(uint32_t(s.fontId)).u16(s.height);
    if (s.hasColour) w.rgba(s.r, s.g, s.b, s.a);
    if (s.maxLength >= 0) w.u16(uint32_t(s.maxLength));
    if (s.hasLayout)
        w.u8(s.align).u16(s.leftMargin).u16(s.rightMargin).u16(s.indent).s16(s.leading);
    // The variable name has no flag, so it is written even when empty.
    w.string(s.variable);
    if (s.hasText) w.string(s.text);
    return w.take();
}

}  // namespace fixture
