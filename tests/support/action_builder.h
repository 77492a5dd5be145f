// Assembles action byte code for test movies: pushes of every type, jumps to labels,
// function and with bodies, constant pools.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/movie_builder.h"

namespace fixture {

// Action codes by name.
enum ActionCode : uint8_t {
    kActEnd = 0x00,
    kActNextFrame = 0x04,
    kActPrevFrame = 0x05,
    kActPlay = 0x06,
    kActStop = 0x07,
    kActToggleQuality = 0x08,
    kActStopSounds = 0x09,
    kActAdd = 0x0A,
    kActSubtract = 0x0B,
    kActMultiply = 0x0C,
    kActDivide = 0x0D,
    kActEquals = 0x0E,
    kActLess = 0x0F,
    kActAnd = 0x10,
    kActOr = 0x11,
    kActNot = 0x12,
    kActStringEquals = 0x13,
    kActStringLength = 0x14,
    kActStringExtract = 0x15,
    kActPop = 0x17,
    kActToInteger = 0x18,
    kActGetVariable = 0x1C,
    kActSetVariable = 0x1D,
    kActSetTarget2 = 0x20,
    kActStringAdd = 0x21,
    kActGetProperty = 0x22,
    kActSetProperty = 0x23,
    kActCloneSprite = 0x24,
    kActRemoveSprite = 0x25,
    kActTrace = 0x26,
    kActStartDrag = 0x27,
    kActEndDrag = 0x28,
    kActStringLess = 0x29,
    kActFsCommand2 = 0x2D,
    kActRandomNumber = 0x30,
    kActMbStringLength = 0x31,
    kActCharToAscii = 0x32,
    kActAsciiToChar = 0x33,
    kActGetTime = 0x34,
    kActMbStringExtract = 0x35,
    kActMbCharToAscii = 0x36,
    kActMbAsciiToChar = 0x37,
    kActDelete = 0x3A,
    kActDelete2 = 0x3B,
    kActDefineLocal = 0x3C,
    kActCallFunction = 0x3D,
    kActReturn = 0x3E,
    kActModulo = 0x3F,
    kActNewObject = 0x40,
    kActDefineLocal2 = 0x41,
    kActInitArray = 0x42,
    kActInitObject = 0x43,
    kActTypeOf = 0x44,
    kActTargetPath = 0x45,
    kActEnumerate = 0x46,
    kActAdd2 = 0x47,
    kActLess2 = 0x48,
    kActEquals2 = 0x49,
    kActToNumber = 0x4A,
    kActToString = 0x4B,
    kActPushDuplicate = 0x4C,
    kActStackSwap = 0x4D,
    kActGetMember = 0x4E,
    kActSetMember = 0x4F,
    kActIncrement = 0x50,
    kActDecrement = 0x51,
    kActCallMethod = 0x52,
    kActInstanceOf = 0x54,
    kActBitAnd = 0x60,
    kActBitOr = 0x61,
    kActBitXor = 0x62,
    kActBitLShift = 0x63,
    kActBitRShift = 0x64,
    kActBitURShift = 0x65,
    kActStrictEquals = 0x66,
    kActGotoFrame = 0x81,
    kActGetUrl = 0x83,
    kActStoreRegister = 0x87,
    kActConstantPool = 0x88,
    kActWaitForFrame = 0x8A,
    kActSetTarget = 0x8B,
    kActGoToLabel = 0x8C,
    kActWaitForFrame2 = 0x8D,
    kActWith = 0x94,
    kActPush = 0x96,
    kActJump = 0x99,
    kActGetUrl2 = 0x9A,
    kActDefineFunction = 0x9B,
    kActIf = 0x9D,
    kActCall = 0x9E,
    kActGotoFrame2 = 0x9F,
};

// Push entry types.
enum PushType : uint8_t {
    kPushString = 0,
    kPushFloat = 1,
    kPushNull = 2,
    kPushUndefined = 3,
    kPushRegister = 4,
    kPushBoolean = 5,
    kPushDouble = 6,
    kPushInteger = 7,
    kPushConstant8 = 8,
    kPushConstant16 = 9,
};

class ActionBuilder {
public:
    // A one-byte action (codes below 0x80), or any code with a payload written as given.
    ActionBuilder& op(uint8_t code);
    ActionBuilder& action(uint8_t code, const Bytes& payload);
    ActionBuilder& raw(const Bytes& bytes);  // bytes as they are (for malformed records)

    // One Push action per call.
    ActionBuilder& pushString(std::string_view s);
    ActionBuilder& pushFloat(uint32_t ieeeBits);
    ActionBuilder& pushNull();
    ActionBuilder& pushUndefined();
    ActionBuilder& pushRegister(uint8_t n);
    ActionBuilder& pushBoolean(bool b);
    ActionBuilder& pushDouble(uint32_t high, uint32_t low);  // IEEE double, high word first
    ActionBuilder& pushInteger(int32_t n);
    ActionBuilder& pushConstant(uint16_t index);             // 8-bit form below 256
    ActionBuilder& pushConstant16(uint16_t index);

    ActionBuilder& constantPool(const std::vector<std::string>& strings);
    ActionBuilder& storeRegister(uint8_t n);

    // Jumps and conditional jumps to a label set before or after them.
    ActionBuilder& label(const std::string& name);
    ActionBuilder& jump(const std::string& label);
    ActionBuilder& ifTrue(const std::string& label);
    ActionBuilder& jumpBy(int16_t offset);   // a raw offset, for jumps outside the list
    ActionBuilder& ifBy(int16_t offset);

    ActionBuilder& defineFunction(std::string_view name, const std::vector<std::string>& params,
                                  const ActionBuilder& body);
    ActionBuilder& with(const ActionBuilder& body);

    ActionBuilder& gotoFrame(uint16_t frame);
    ActionBuilder& gotoLabel(std::string_view label);
    ActionBuilder& gotoFrame2(bool play, int sceneBias = -1);  // -1: no scene bias
    ActionBuilder& setTarget(std::string_view target);
    ActionBuilder& waitForFrame(uint16_t frame, uint8_t skip);
    ActionBuilder& waitForFrame2(uint8_t skip);
    ActionBuilder& getUrl(std::string_view url, std::string_view target);
    ActionBuilder& getUrl2(uint8_t flags);

    // Common pairs: get or set a variable by name, trace the top value.
    ActionBuilder& getVariable(std::string_view name);
    ActionBuilder& setVariable(std::string_view name);  // the value must be on the stack
    ActionBuilder& trace() { return op(kActTrace); }
    ActionBuilder& end() { return op(kActEnd); }

    // The assembled bytes, labels resolved (no End added).
    Bytes bytes() const;
    // The bytes followed by an End action: a DoAction tag body.
    Bytes doAction() const;
    size_t size() const { return code_.size(); }

private:
    struct Fixup {
        size_t at;          // where the 16-bit offset goes
        size_t next;        // position after the jump action
        std::string label;
    };
    Bytes code_;
    std::vector<std::pair<std::string, size_t>> labels_;
    std::vector<Fixup> fixups_;
};

// A movie of frames, each holding the actions of one DoAction tag, then a ShowFrame.
Bytes movieWithActions(const std::vector<ActionBuilder>& frames, uint8_t version = 5);

}  // namespace fixture
