// Assembles action byte code for test movies.
#include "tests/support/action_builder.h"

#include <cstdio>
#include <cstdlib>

namespace fixture {

namespace {

// Overwrites two bytes that must already be there, low byte first; it never grows the buffer.
// Jumps rely on this, since their offset is first written as two zero bytes.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// Builds one push entry: the type byte, then the value exactly as given. The type tells the reader
// how many bytes follow, so the caller must supply the width that type calls for.
Bytes pushPayload(uint8_t type, const Bytes& value) {
    Bytes out;
    out.push_back(type);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The closing zero is the only mark of where the text ends, so an empty string still takes one
// byte.
Bytes textBytes(std::string_view s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

ActionBuilder& ActionBuilder::op(uint8_t code) {
    // Going through action() with an empty payload adds the two length bytes: op(0x9E) writes 9E
    // 00 00, while op(0x17) writes just 17.
    if (code >= 0x80) return action(code, {});  // long records always carry a length
    code_.push_back(code);
    return *this;
}

ActionBuilder& ActionBuilder::action(uint8_t code, const Bytes& payload) {
    code_.push_back(code);
    // The length field has 16 bits, low byte first, so a payload must stay below 65536 bytes.
    // Codes below 0x80 have no length field, and their payload follows the code directly.
    if (code >= 0x80) {
        code_.push_back(uint8_t(payload.size() & 0xFF));
        code_.push_back(uint8_t((payload.size() >> 8) & 0xFF));
    }
    code_.insert(code_.end(), payload.begin(), payload.end());
    return *this;
}

ActionBuilder& ActionBuilder::raw(const Bytes& bytes) {
    code_.insert(code_.end(), bytes.begin(), bytes.end());
    return *this;
}

ActionBuilder& ActionBuilder::pushString(std::string_view s) {
    return action(kActPush, pushPayload(kPushString, textBytes(s)));
}

ActionBuilder& ActionBuilder::pushFloat(uint32_t bits) {
    return action(kActPush, pushPayload(kPushFloat, le32(bits)));
}

ActionBuilder& ActionBuilder::pushNull() { return action(kActPush, {kPushNull}); }
ActionBuilder& ActionBuilder::pushUndefined() { return action(kActPush, {kPushUndefined}); }

ActionBuilder& ActionBuilder::pushRegister(uint8_t n) {
    return action(kActPush, {kPushRegister, n});
}

ActionBuilder& ActionBuilder::pushBoolean(bool b) {
    return action(kActPush, {kPushBoolean, uint8_t(b ? 1 : 0)});
}

// The words go high first, but the bytes inside each word go low first. 1.0 is high 0x3FF00000 and
// low 0, written as 00 00 F0 3F 00 00 00 00.
ActionBuilder& ActionBuilder::pushDouble(uint32_t high, uint32_t low) {
    Bytes v = le32(high);
    Bytes l = le32(low);
    v.insert(v.end(), l.begin(), l.end());
    return action(kActPush, pushPayload(kPushDouble, v));
}

ActionBuilder& ActionBuilder::pushInteger(int32_t n) {
    return action(kActPush, pushPayload(kPushInteger, le32(uint32_t(n))));
}

ActionBuilder& ActionBuilder::pushConstant(uint16_t index) {
    // Index 255 takes one byte after the type; 256 needs the wide form, written as 00 01.
    if (index < 256) return action(kActPush, {kPushConstant8, uint8_t(index)});
    return pushConstant16(index);
}

ActionBuilder& ActionBuilder::pushConstant16(uint16_t index) {
    return action(kActPush, {kPushConstant16, uint8_t(index & 0xFF), uint8_t(index >> 8)});
}

ActionBuilder& ActionBuilder::constantPool(const std::vector<std::string>& strings) {
    Bytes payload;
    payload.push_back(uint8_t(strings.size() & 0xFF));
    payload.push_back(uint8_t(strings.size() >> 8));
    // The order of the strings sets the index pushConstant() uses, counting from 0.
    for (const std::string& s : strings) {
        Bytes t = textBytes(s);
        payload.insert(payload.end(), t.begin(), t.end());
    }
    return action(kActConstantPool, payload);
}

ActionBuilder& ActionBuilder::storeRegister(uint8_t n) { return action(kActStoreRegister, {n}); }

ActionBuilder& ActionBuilder::label(const std::string& name) {
    // Records the position of whatever is appended next, so a label set last points just past the
    // code.
    labels_.emplace_back(name, code_.size());
    return *this;
}

ActionBuilder& ActionBuilder::jump(const std::string& target) {
    action(kActJump, {0, 0});
    // Both positions are read after the action is appended. For a jump at the very start the
    // record is 99 02 00 00 00, so the offset sits at 3 and counts from 5.
    fixups_.push_back({code_.size() - 2, code_.size(), target});
    return *this;
}

ActionBuilder& ActionBuilder::ifTrue(const std::string& target) {
    action(kActIf, {0, 0});
    fixups_.push_back({code_.size() - 2, code_.size(), target});
    return *this;
}

// The offset counts from the end of this five-byte record, so -5 jumps back to the record itself.
// No fixup is kept, and bytes() leaves the value alone.
ActionBuilder& ActionBuilder::jumpBy(int16_t offset) {
    return action(kActJump, {uint8_t(uint16_t(offset) & 0xFF), uint8_t(uint16_t(offset) >> 8)});
}

ActionBuilder& ActionBuilder::ifBy(int16_t offset) {
    return action(kActIf, {uint8_t(uint16_t(offset) & 0xFF), uint8_t(uint16_t(offset) >> 8)});
}

ActionBuilder& ActionBuilder::defineFunction(std::string_view name,
                                             const std::vector<std::string>& params,
                                             const ActionBuilder& body) {
    Bytes payload = textBytes(name);
    payload.push_back(uint8_t(params.size() & 0xFF));
    payload.push_back(uint8_t(params.size() >> 8));
    for (const std::string& p : params) {
        Bytes t = textBytes(p);
        payload.insert(payload.end(), t.begin(), t.end());
    }
    // The body resolves its own labels here. Offsets are relative, so they still hold once the
    // code is copied in, but a body cannot jump to a label of the enclosing builder.
    Bytes code = body.bytes();
    payload.push_back(uint8_t(code.size() & 0xFF));
    payload.push_back(uint8_t(code.size() >> 8));
    // The record's length covers the name, parameters and code size, not the body, which follows
    // as plain actions.
    action(kActDefineFunction, payload);
    return raw(code);
}

ActionBuilder& ActionBuilder::with(const ActionBuilder& body) {
    Bytes code = body.bytes();
    action(kActWith, {uint8_t(code.size() & 0xFF), uint8_t(code.size() >> 8)});
    return raw(code);
}

ActionBuilder& ActionBuilder::gotoFrame(uint16_t frame) {
    return action(kActGotoFrame, {uint8_t(frame & 0xFF), uint8_t(frame >> 8)});
}

ActionBuilder& ActionBuilder::gotoLabel(std::string_view label) {
    return action(kActGoToLabel, textBytes(label));
}

ActionBuilder& ActionBuilder::gotoFrame2(bool play, int sceneBias) {
    // Bit 0 means play and bit 1 says a bias follows. gotoFrame2(true, 5) gives 03 05 00; without
    // a bias the payload is the single byte 01.
    Bytes payload{uint8_t((play ? 1 : 0) | (sceneBias >= 0 ? 2 : 0))};
    if (sceneBias >= 0) {
        payload.push_back(uint8_t(sceneBias & 0xFF));
        payload.push_back(uint8_t((sceneBias >> 8) & 0xFF));
    }
    return action(kActGotoFrame2, payload);
}

ActionBuilder& ActionBuilder::setTarget(std::string_view target) {
    return action(kActSetTarget, textBytes(target));
}

ActionBuilder& ActionBuilder::waitForFrame(uint16_t frame, uint8_t skip) {
    return action(kActWaitForFrame, {uint8_t(frame & 0xFF), uint8_t(frame >> 8), skip});
}

ActionBuilder& ActionBuilder::waitForFrame2(uint8_t skip) {
    return action(kActWaitForFrame2, {skip});
}

ActionBuilder& ActionBuilder::getUrl(std::string_view url, std::string_view target) {
    Bytes payload = textBytes(url);
    Bytes t = textBytes(target);
    payload.insert(payload.end(), t.begin(), t.end());
    return action(kActGetUrl, payload);
}

ActionBuilder& ActionBuilder::getUrl2(uint8_t flags) { return action(kActGetUrl2, {flags}); }

ActionBuilder& ActionBuilder::getVariable(std::string_view name) {
    return pushString(name).op(kActGetVariable);
}

ActionBuilder& ActionBuilder::setVariable(std::string_view name) {
    // The value is below the name: push the name, then swap it under the value.
    return pushString(name).op(kActStackSwap).op(kActSetVariable);
}

Bytes ActionBuilder::bytes() const {
    // Offsets are patched in a copy, so the builder can be extended and assembled again.
    Bytes out = code_;
    for (const Fixup& f : fixups_) {
        size_t target = SIZE_MAX;
        for (const auto& [name, at] : labels_) {
            // The search does not stop at a match, so the last label set under a name wins.
            if (name == f.label) target = at;
        }
        if (target == SIZE_MAX) {
            std::fprintf(stderr, "action builder: unknown label %s\n", f.label.c_str());
            std::abort();
        }
        // Signed arithmetic lets a backward jump come out negative: target 0 with next 5 gives -5,
        // stored as FB FF. Only the low 16 bits are kept, so the distance must fit a signed 16-bit
        // value.
        int32_t offset = int32_t(target) - int32_t(f.next);
        put16(out, f.at, uint32_t(offset) & 0xFFFF);
    }
    return out;
}

Bytes ActionBuilder::doAction() const {
    Bytes out = bytes();
    // A label set at the end of the code lands on this End byte.
    out.push_back(kActEnd);
    return out;
}

Bytes movieWithActions(const std::vector<ActionBuilder>& frames, uint8_t version) {
    MovieHeader header;
    header.version = version;
    MovieBuilder movie(header);
    for (const ActionBuilder& frame : frames) {
        // Each frame is assembled separately, so labels do not reach across frames. An empty
        // builder still yields a tag holding just End.
        movie.tag(kDoAction, frame.doAction());
        movie.showFrame();
    }
    return movie.build();
}

}  // namespace fixture
