// Placement tags read into PlaceInfo and carried out on the timeline's instance.
#include "engine/core/place_object.h"

#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"

// Carries out the tags that place, change and remove instances on a timeline, and sorts a clip's
// event handlers. A placement is first read whole into a PlaceInfo, and only then is its character
// looked up and the display tree changed, so a tag that is cut short has no effect. Clip actions
// are left as a pointer into the tag data, which readClipActions splits into handlers that point
// there too.
bool readPlacement(Timeline& t, int32_t code, PlaceInfo& info, uint16_t& characterId) {
    TagReader& r = t.reader;
    info = PlaceInfo{};
    characterId = 0;
    if (code == 4) {
        characterId = readU16(r);
        info.depth = readU16(r);
        info.matrix = readMatrix(r);
        info.flags = kPlaceCharacter | kPlaceMatrix;
        alignBits(r);
        // This form has no flags byte, so bytes left after the matrix are the one sign of a colour
        // transform.
        if (bytesLeft(r) > 0) {
            info.cxform = readCxform(r, false);
            info.flags |= kPlaceCxform;
        }
        return !r.overrun;
    }
    const uint8_t flags = readU8(r);
    info.flags = flags;
    info.depth = readU16(r);
    // The optional fields follow in this fixed order, and skipping or swapping one would misread
    // all those after it.
    if (flags & kPlaceCharacter) characterId = readU16(r);
    if (flags & kPlaceMatrix) info.matrix = readMatrix(r);
    if (flags & kPlaceCxform) {
        info.cxform = readCxform(r, true);
        alignBits(r);
    }
    if (flags & kPlaceRatio) info.ratio = readU16(r);
    if (flags & kPlaceName) info.name = readStringInPlace(r);
    if (flags & kPlaceClipDepth) info.clipDepth = readU16(r);
    // Clip actions have no length here and take the rest of the tag, so they must be read last.
    if (flags & kPlaceClipActions) {
        info.clipActions = r.data + r.pos;
        info.clipActionsLength = bytesLeft(r);
    }
    return !r.overrun;
}

void handlePlaceTag(Timeline& t, int32_t code) {
    if (!t.node || !t.movie) return;
    PlaceInfo info;
    uint16_t id = 0;
    if (!readPlacement(t, code, info, id)) return;
    if (info.flags & kPlaceCharacter) {
        info.character = findCharacter(*t.movie, id);
        if (!info.character) return;  // an undefined character is not placed
    }
    // A move changes the instance already there, with or without a new character. Without the move
    // flag a character is required.
    if (code == 26 && (info.flags & kPlaceMove)) {
        modifyNode(*t.node, info);
        return;
    }
    if (!info.character) return;
    placeNode(*t.node, info);
}

void handleRemoveTag(Timeline& t, int32_t code) {
    if (!t.node) return;
    TagReader& r = t.reader;
    // Code 5 puts a character id before the depth. It is read just to get past it, since removal
    // goes by depth alone.
    if (code == 5) readU16(r);  // the character id
    uint16_t depth = readU16(r);
    if (r.overrun) return;
    removeAtDepth(*t.node, depth);
}

void readClipActions(Timeline& t, const uint8_t* actions, int32_t length) {
    if (!actions || length <= 0) return;
    // Kept with the timeline, so that a duplicate of the instance gets the same handlers.
    t.clipActions = actions;
    t.clipActionsLength = length;
    TagReader r;
    initReader(r, actions, length);
    // Two 16-bit values come before the records; the first is passed over and the second kept as
    // the event flags.
    readU16(r);
    t.clipEventFlags = readU16(r);
    while (!r.overrun) {
        const uint16_t event = readU16(r);
        if (event == 0 || r.overrun) break;
        const uint32_t size = readU32(r);
        // A record longer than what is left of the tag is cut off there and not used.
        if (r.overrun || size > uint32_t(bytesLeft(r))) break;
        const uint8_t* block = r.data + r.pos;
        const int32_t blockLength = int32_t(size);
        // The reader moves on before the event is looked at, so an unhandled event is passed over
        // without losing the next record.
        skipBytes(r, blockLength);
        // The block is not copied, so the tag data must stay in memory as long as the handlers do.
        ClipHandler handler{block, blockLength, &t};
        switch (event) {
        // Load actions are queued at once, while the other handled events are registered for
        // later.
        case kClipLoad: queueTimelineActions(t, block, blockLength); break;
        case kClipEnterFrame: t.enterFrameHandlers.push_back(handler); break;
        case kClipUnload: t.unloadHandlers.push_back(handler); break;
        case kClipMouseMove: case kClipMouseDown: case kClipMouseUp: case kClipKeyDown:
        case kClipKeyUp:
            addGlobalClipHandler(t, event, block, blockLength);
            break;
        default: break;
        }
    }
}
