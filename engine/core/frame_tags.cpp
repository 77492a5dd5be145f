// What each tag of a frame does: definitions, placements, actions, sounds and the own tags.
#include "engine/core/frame_tags.h"

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/place_object.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"

namespace {

const uint8_t* here(const TagReader& r) { return r.data + r.pos; }

void startSound(Timeline& t) {
    if (t.seeking || t.streamChannel) return;
    TagReader& r = t.reader;
    const uint16_t id = readU16(r);
    SoundInfo info;
    readSoundInfo(r, &info);
    if (r.overrun) return;
    CharacterDef* def = findCharacter(*t.movie, id);
    if (def && def->kind == kSoundKind) startTimelineSound(t, *def, info);
}

void soundStreamHead(Timeline& t) {
    TagReader& r = t.reader;
    // A head too short for its samples-per-block field starts no stream.
    t.streamHeader = bytesLeft(r) >= 4 ? here(r) : nullptr;
    t.streamPlayback = readU8(r);
    const uint8_t format = readU8(r);
    if (!r.overrun) noteSoundFormat(t, format);
}

void frameLabel(Timeline& t) {
    const char* label = readStringInPlace(t.reader);
    if (!t.reader.overrun) t.frameLabel = label;
}

void jpegTables(Timeline& t) {
    LoadedMovie& movie = *t.movie;
    if (movie.jpegTablesBody) return;
    movie.jpegTablesBody = here(t.reader);
    movie.jpegTablesLength = bytesLeft(t.reader);
}

}  // namespace

void handleDeviceSoundTag(Timeline& t) {
    if (t.seeking) return;
    TagReader& r = t.reader;
    const uint8_t flags = readU8(r);
    if (r.overrun) return;
    CharacterDef* def = findCharacter(*t.movie, kDeviceSoundId);
    if (!def) {
        def = defineCharacter(*t.movie, kDeviceSoundId);
        if (!def) {
            reportOutOfMemory(t, kOutOfMemoryPlayer);
            return;
        }
        def->kind = kDeviceSoundKind;
        def->body = here(r);
        def->bodyLength = bytesLeft(r);
        def->deviceSound.flags = flags;
        def->deviceSound.length = def->bodyLength;
    }
    // The movie may have used the id for a character of its own.
    if (def->kind != kDeviceSoundKind) return;
    playDeviceSoundCharacter(t, *def);
}

void handleFileInfoTag(Timeline& t) {
    storeFileInformation(t, here(t.reader), bytesLeft(t.reader));
}

void handleFrameTag(Timeline& t, int32_t code) {
    TagReader& r = t.reader;
    switch (code) {
    case 0: t.ended = true; return;
    case 1: ++t.currentFrame; return;
    case 4: case 26: handlePlaceTag(t, code); return;
    case 5: case 28: handleRemoveTag(t, code); return;
    case 8: jpegTables(t); return;
    case 9: {
        const PackedRgba colour = readRgbPacked(r, false);
        if (r.overrun) return;
        t.background = colour;
        if (t.tree) offerBackground(*t.tree, colour, 1);
        return;
    }
    case 12:
        if (!t.seeking) queueTimelineActions(t, here(r), bytesLeft(r));
        return;
    case 15: startSound(t); return;
    case 18: case 45: soundStreamHead(t); return;
    case 19: startStreamSound(t); return;
    case 43: frameLabel(t); return;
    case 201: handleDeviceSoundTag(t); return;
    case 202: loadLyricsTag(t, here(r), bytesLeft(r)); return;
    case 203: handleFileInfoTag(t); return;
    default: handleDefinitionTag(t, code); return;
    }
}
