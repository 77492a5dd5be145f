// Button definitions with actions: DefineButton2 condition-action records, DefineButton with its
// action list, and the DefineButtonSound and DefineButtonCxform bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"

namespace fixture {

// One condition-action record: the transition bits (1 << n) and the key field.
struct ButtonCondition {
    uint16_t condition;
    Bytes actions;          // ended by an End action when built from ActionBuilder::doAction
};

// The condition word of a key press.
inline uint16_t keyCondition(int32_t code) { return uint16_t(code << 9); }

// A DefineButton2 body whose records come after the parts (flags bit 0: menu button).
Bytes button2WithActions(uint16_t id, const std::vector<ButtonPart>& parts,
                         const std::vector<ButtonCondition>& conditions, uint8_t flags = 0);
// A DefineButton body: the parts (without colour transforms) and the action list.
Bytes button1Body(uint16_t id, const std::vector<ButtonPart>& parts, const Bytes& actions);
// A DefineButtonCxform body: one colour transform per record, without alpha.
Bytes buttonCxformBody(uint16_t id, const std::vector<ColorXform>& cxforms);
// A DefineButtonSound body: four (sound id, SOUNDINFO without options) entries; 0 for none.
Bytes buttonSoundBody(uint16_t id, uint16_t overToIdle, uint16_t idleToOver, uint16_t overToDown,
                      uint16_t downToOver);

}  // namespace fixture
