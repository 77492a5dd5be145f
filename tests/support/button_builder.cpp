// Writes button definitions with their action records.
#include "tests/support/button_builder.h"

namespace fixture {

namespace {

// Each record opens with its states byte, and the zero byte after the loop takes that place to end
// the list. A part whose states are 0 would therefore read as the end. The terminator is written
// even when there are no parts.
void writeParts(Writer& w, const std::vector<ButtonPart>& parts, bool withCxform) {
    for (const ButtonPart& p : parts) {
        w.u8(p.states).u16(p.id).u16(p.layer).matrix(p.matrix);
        if (withCxform) w.cxform(ColorXform{}, true);
    }
    w.u8(0);
}

}  // namespace

Bytes button2WithActions(uint16_t id, const std::vector<ButtonPart>& parts,
                         const std::vector<ButtonCondition>& conditions, uint8_t flags) {
    // The parts go into a writer of their own because the offset field ahead of them needs their
    // size: 30 bytes of parts give 32.
    Writer records;
    writeParts(records, parts, true);
    Bytes partBytes = records.take();
    Writer w;
    w.u16(id).u8(flags);
    // The offset counts from its own first byte; 0 when there are no records.
    w.u16(conditions.empty() ? 0 : uint32_t(2 + partBytes.size()));
    w.bytes(partBytes);
    for (size_t i = 0; i < conditions.size(); ++i) {
        const ButtonCondition& c = conditions[i];
        const bool last = i + 1 == conditions.size();
        // The size field counts itself and the condition word, 2 + 2 bytes, so 5 bytes of actions
        // give 9. A 0 marks the last record.
        w.u16(last ? 0 : uint32_t(4 + c.actions.size())).u16(c.condition).bytes(c.actions);
    }
    return w.take();
}

Bytes button1Body(uint16_t id, const std::vector<ButtonPart>& parts, const Bytes& actions) {
    Writer w;
    w.u16(id);
    writeParts(w, parts, false);
    w.bytes(actions);
    return w.take();
}

Bytes buttonCxformBody(uint16_t id, const std::vector<ColorXform>& cxforms) {
    Writer w;
    w.u16(id);
    for (const ColorXform& cx : cxforms) w.cxform(cx, false);
    return w.take();
}

Bytes buttonSoundBody(uint16_t id, uint16_t overToIdle, uint16_t idleToOver, uint16_t overToDown,
                      uint16_t downToOver) {
    Writer w;
    w.u16(id);
    // A zero id has no SOUNDINFO byte after it, so a body without sounds is 2 + 4 * 2 = 10 bytes.
    for (uint16_t sound : {overToIdle, idleToOver, overToDown, downToOver}) {
        w.u16(sound);
        if (sound) w.u8(0);  // SOUNDINFO: no options
    }
    return w.take();
}

}  // namespace fixture
