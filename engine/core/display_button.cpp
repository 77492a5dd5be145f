// Button states as display children: records of the old state go, records of the new one come.
#include "engine/core/display_button.h"

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"

// Reads a button's records and turns a change of state into removed and placed children. A cursor
// walks the record list and, for the older button tag, a separate list of colour transforms in
// step with it. setButtonState walks the records twice with a fresh cursor, first to remove and
// then to place, and leaves alone the children that both states show.
void openButtonRecords(ButtonRecordCursor& cursor, const CharacterDef& button) {
    cursor = ButtonRecordCursor{};
    cursor.button2 = button.tagCode == 34;
    initReader(cursor.records, button.body, button.body ? button.bodyLength : 0);
    initReader(cursor.cxforms, button.button.cxformBody,
               button.button.cxformBody ? button.button.cxformLength : 0);
    if (cursor.button2) readU16(cursor.records);  // offset of the first action record
}

bool nextButtonRecord(ButtonRecordCursor& cursor, ButtonRecord& record) {
    TagReader& r = cursor.records;
    if (r.overrun) return false;
    uint8_t states = readU8(r);
    // A zero states byte ends the list.
    if (states == 0 || r.overrun) return false;
    record = ButtonRecord{};
    record.states = states;
    record.characterId = readU16(r);
    record.layer = readU16(r);
    record.matrix = readMatrix(r);
    if (cursor.button2) {
        record.cxform = readCxform(r, true);
    } else if (cursor.cxforms.data && !cursor.cxforms.overrun) {
        // Read for each record, shown or not, because the transforms are matched to records by
        // order alone. If they run out, the record keeps its default transform.
        ColorXform cx = readCxform(cursor.cxforms, false);
        if (!cursor.cxforms.overrun) record.cxform = cx;
    }
    return !r.overrun;
}

uint8_t recordFlagsForState(uint8_t state) {
    switch (state) {
    case kButtonIdle: return kRecordUp;
    case kButtonOver: return kRecordOver;
    case kButtonDown: return kRecordDown;
    // Pressed but outside looks the same as over, so there are no flags of its own.
    case kButtonOutDown: return kRecordOver;
    default: return 0;
    }
}

void setButtonState(DisplayNode& button, uint8_t state) {
    CharacterDef* def = button.character;
    if (!def || def->kind != kButtonKind || !def->owner) return;
    // Must be taken before buttonState is overwritten. A state without flags gives 0, so nothing
    // counts as shown before.
    const uint8_t oldFlags = recordFlagsForState(button.buttonState);
    const uint8_t newFlags = recordFlagsForState(state);
    button.buttonState = state;
    ButtonRecordCursor cursor;
    ButtonRecord record;
    openButtonRecords(cursor, *def);
    while (nextButtonRecord(cursor, record)) {
        const bool wasShown = record.states & oldFlags;
        const bool isShown = record.states & newFlags;
        const uint16_t depth = uint16_t(button.depth + record.layer);
        // Removal has a pass of its own so that a depth is vacant before a new record is placed
        // there. Going from over (2) to down (4), a record with states 3 is removed and one with 6
        // stays.
        if (wasShown && !isShown) removeAtDepth(button, depth);
    }
    openButtonRecords(cursor, *def);
    while (nextButtonRecord(cursor, record)) {
        const bool wasShown = record.states & oldFlags;
        const bool isShown = record.states & newFlags;
        if (!isShown || wasShown) continue;
        CharacterDef* child = findCharacter(*def->owner, record.characterId);
        // A record that names an undefined character is skipped; the others are still placed.
        if (!child) continue;
        PlaceInfo info;
        info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceCxform;
        info.character = child;
        // Must be the same sum as in the removal pass, or the child would not be found later:
        // depth 5 and layer 2 give 7.
        info.depth = uint16_t(button.depth + record.layer);
        info.matrix = record.matrix;
        info.cxform = record.cxform;
        placeNode(button, info);
    }
    markDirty(button);
}
