// What a button transition or key starts: condition-action lists and DefineButtonSound entries.
#include "engine/core/button_tracking.h"

#include "engine/core/dictionary.h"
#include "engine/core/display_button.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"

namespace {

constexpr int32_t kKeyShift = 9;    // the key field holds bits 9 to 15 of the condition word

uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One condition-action record of a DefineButton2.
struct ConditionActions {
    uint16_t condition = 0;
    const uint8_t* actions = nullptr;
    int32_t length = 0;
};

// Walks the records: the body starts with the offset of the first one; each record starts
// with its size (0 for the last, which runs to the end of the tag) and its condition word.
struct ConditionCursor {
    const uint8_t* body = nullptr;
    int32_t length = 0;
    int32_t pos = 0;          // of the next record, 0 when there is none
};

ConditionCursor openConditions(const CharacterDef& def) {
    ConditionCursor c;
    if (def.tagCode != 34 || !def.body || def.bodyLength < 2) return c;
    c.body = def.body;
    c.length = def.bodyLength;
    const int32_t first = u16At(def.body);
    // An offset of 0 means no actions; one that points into itself or past the tag is refused.
    if (first >= 2) c.pos = first;
    return c;
}

bool nextConditions(ConditionCursor& c, ConditionActions& out) {
    if (c.pos <= 0 || c.pos + 4 > c.length) return false;
    const int32_t size = u16At(c.body + c.pos);
    out.condition = u16At(c.body + c.pos + 2);
    out.actions = c.body + c.pos + 4;
    if (size == 0) {
        out.length = c.length - (c.pos + 4);
        c.pos = 0;
    } else {
        if (size < 4 || c.pos + size > c.length) return false;  // the record lies about its size
        out.length = size - 4;
        c.pos += size;
    }
    return true;
}

void queueFor(DisplayNode& button, const uint8_t* actions, int32_t length) {
    if (button.timeline && length > 0) queueTimelineActions(*button.timeline, actions, length);
}

// DefineButton: the action list after the button records, run on a release inside.
void queueButton1Actions(DisplayNode& button, const CharacterDef& def) {
    ButtonRecordCursor cursor;
    ButtonRecord record;
    openButtonRecords(cursor, def);
    while (nextButtonRecord(cursor, record)) {}
    const TagReader& r = cursor.records;
    if (r.overrun || r.pos >= r.loaded) return;
    queueFor(button, r.data + r.pos, r.loaded - r.pos);
}

bool isButton(const DisplayNode& node) {
    return node.character && node.character->kind == kButtonKind;
}

// The DefineButtonSound entry a transition plays: 0 the first, 1 the second ...; -1 none.
int32_t soundEntryOf(int32_t transition) {
    switch (transition) {
    case kIdleToOver: case kIdleToDownMenu: return 1;
    case kOverToIdle: case kOutDownToIdle: case kDownToIdleMenu: return 0;
    case kOverToDown: return 2;
    case kDownToOver: return 3;
    default: return -1;
    }
}

}  // namespace

void queueTransitionActions(DisplayNode& button, int32_t transition) {
    if (!isButton(button)) return;
    const CharacterDef& def = *button.character;
    if (def.tagCode != 34) {
        if (transition == kDownToOver) queueButton1Actions(button, def);
        return;
    }
    ConditionCursor c = openConditions(def);
    ConditionActions record;
    while (nextConditions(c, record))
        if (record.condition & (1u << transition)) queueFor(button, record.actions, record.length);
}

bool queueKeyActions(DisplayNode& button, int32_t code) {
    if (!isButton(button) || code <= 0) return false;
    ConditionCursor c = openConditions(*button.character);
    ConditionActions record;
    while (nextConditions(c, record)) {
        if ((record.condition >> kKeyShift) != code) continue;
        queueFor(button, record.actions, record.length);
        return true;
    }
    return false;
}

void startTransitionSound(DisplayNode& button, int32_t transition) {
    if (!isButton(button) || !button.timeline) return;
    const CharacterDef& def = *button.character;
    const int32_t entry = soundEntryOf(transition);
    if (entry < 0 || !def.button.soundBody || !def.owner) return;
    TagReader r;
    initReader(r, def.button.soundBody, def.button.soundLength);
    uint16_t id = 0;
    SoundInfo info;
    for (int32_t i = 0; i <= entry; ++i) {
        id = readU16(r);
        info = SoundInfo{};
        if (id != 0) readSoundInfo(r, &info);
    }
    if (r.overrun || id == 0) return;
    CharacterDef* sound = findCharacter(*def.owner, id);
    if (sound && sound->kind == kSoundKind) startTimelineSound(*button.timeline, *sound, info);
}
