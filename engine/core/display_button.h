// Button records: the characters a button shows in each state and its hit area.
#pragma once

#include <cstdint>

#include "engine/core/tag_reader.h"
#include "engine/graphics/geometry.h"

struct CharacterDef;
struct DisplayNode;

enum : uint8_t {
    kRecordUp = 0x01,
    kRecordOver = 0x02,
    kRecordDown = 0x04,
    kRecordHit = 0x08,
};

struct ButtonRecord {
    uint8_t states = 0;
    uint16_t characterId = 0;
    uint16_t layer = 0;
    FixedMatrix matrix;
    ColorXform cxform;
};

// Walks the records of a button definition, bounded by its tag.
struct ButtonRecordCursor {
    TagReader records;
    TagReader cxforms;      // DefineButton: its DefineButtonCxform body
    bool button2 = false;
};

void openButtonRecords(ButtonRecordCursor& cursor, const CharacterDef& button);
// The next record; false at the end of the list or when a record runs past the tag.
bool nextButtonRecord(ButtonRecordCursor& cursor, ButtonRecord& record);

// The record flags that a button state shows.
uint8_t recordFlagsForState(uint8_t state);
// Shows a state: removes what only the old state showed, places what only the new one shows.
void setButtonState(DisplayNode& button, uint8_t state);
