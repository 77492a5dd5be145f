// Definition tags: each records kind, id, bounds and where the body lies; bodies are parsed later.
#include <cstring>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"

namespace {

// Turns a definition tag into a dictionary entry without parsing its contents. handleDefinitionTag
// filters the code, reads the id and hands over to a helper for the kind, which usually reads the
// leading fields from the timeline's shared reader and then calls defineChecked. That order
// matters, because the entry's body starts wherever the reader stands at that moment. A read past
// the tag shows in the reader's overrun flag, which is tested once before the entry is made or
// changed.
const uint8_t* here(const TagReader& r) { return r.data + r.pos; }
int32_t restOfTag(const TagReader& r) { return bytesLeft(r); }

// Defines id with the fields read so far, unless a read ran past the tag or the id is taken.
CharacterDef* defineChecked(Timeline& t, uint16_t id, uint8_t kind, int32_t code) {
    // Tested before anything is allocated, so a truncated tag leaves no half-filled entry.
    if (t.reader.overrun) return nullptr;
    // The first definition of an id wins until the id is freed. Testing it here also means that a
    // null from defineCharacter below stands for a full pool, not a taken id.
    if (findCharacter(*t.movie, id)) return nullptr;
    CharacterDef* def = defineCharacter(*t.movie, id);
    if (!def) {
        reportOutOfMemory(t, kOutOfMemoryPlayer);
        return nullptr;
    }
    def->kind = kind;
    def->tagCode = uint8_t(code);
    def->body = here(t.reader);
    def->bodyLength = restOfTag(t.reader);
    return def;
}

void defineWithBounds(Timeline& t, uint16_t id, uint8_t kind, int32_t code) {
    BoundsRect bounds = readRect(t.reader);
    if (CharacterDef* def = defineChecked(t, id, kind, code)) def->bounds = bounds;
}

void defineBitmap(Timeline& t, uint16_t id) {
    // The guards of defineChecked are repeated here because that function would start the body
    // after the id.
    if (t.reader.overrun || findCharacter(*t.movie, id)) return;
    CharacterDef* def = defineCharacter(*t.movie, id);
    if (!def) {
        reportOutOfMemory(t, kOutOfMemoryPlayer);
        return;
    }
    // The decoder opens the tag again from its own header, short or long form.
    def->kind = kBitmapKind;
    def->body = t.reader.data + t.reader.tagStart;
    // Counts the header too, unlike restOfTag: a tag from 100 to 162 gives 62.
    def->bodyLength = t.reader.tagEnd - t.reader.tagStart;
}

void defineButton(Timeline& t, uint16_t id, int32_t code) {
    // Tag 34 has a flags byte ahead of its body; tag 7 has none, so nothing may be read for it.
    uint8_t flags = code == 34 ? readU8(t.reader) : 0;
    if (CharacterDef* def = defineChecked(t, id, kButtonKind, code)) def->button.flags = flags;
}

// DefineButtonSound and DefineButtonCxform attach to a button that has no such body yet.
void attachToButton(Timeline& t, uint16_t id, bool sound) {
    CharacterDef* def = findCharacter(*t.movie, id);
    if (t.reader.overrun || !def || def->kind != kButtonKind) return;
    const uint8_t*& body = sound ? def->button.soundBody : def->button.cxformBody;
    int32_t& length = sound ? def->button.soundLength : def->button.cxformLength;
    // The first body attached stays; body and length are references into the entry, so the two
    // writes below fill the sound or the cxform pair.
    if (body) return;
    body = here(t.reader);
    length = restOfTag(t.reader);
}

void defineFont2(Timeline& t, uint16_t id, int32_t code) {
    TagReader& r = t.reader;
    uint16_t flagsAndLanguage = readU16(r);
    int32_t namePos = r.pos;
    uint8_t nameLength = readU8(r);
    skipBytes(r, nameLength);
    // The reader must have moved by exactly the length byte and the name. If not, the overrun set
    // here makes defineChecked refuse the font.
    if (bytesLeft(r) < 0 || r.pos - namePos != 1 + nameLength) r.overrun = true;
    uint16_t glyphs = readU16(r);
    if (CharacterDef* def = defineChecked(t, id, kFontKind, code)) {
        def->font.flagsAndLanguage = flagsAndLanguage;
        def->font.glyphCount = glyphs;
        // Also covers the two bytes of the glyph count: a 5-byte name gives 1 + 5 + 2 = 8, so body
        // - 8 is the name length byte.
        def->font.nameDistance = r.pos - namePos;
    }
}

void attachFontInfo(Timeline& t, uint16_t id) {
    CharacterDef* def = findCharacter(*t.movie, id);
    // The font has to be defined already, and the first info attached to it is kept.
    if (t.reader.overrun || !def || def->kind != kFontKind || def->font.infoBody) return;
    def->font.infoBody = here(t.reader);
    def->font.infoLength = restOfTag(t.reader);
}

void defineEditText(Timeline& t, uint16_t id, int32_t code) {
    TagReader& r = t.reader;
    BoundsRect bounds = readRect(r);
    // The flags start the body; a field too short to hold them is refused.
    if (bytesLeft(r) < 2) r.overrun = true;
    CharacterDef* def = defineChecked(t, id, kEditTextKind, code);
    if (!def) return;
    def->bounds = bounds;
    // Reading index 1 relies on the two-byte check above. When bit 0 is clear the field does not
    // use outline fonts, which is noted for the whole tree.
    const uint8_t secondFlags = def->body[1];
    if (!(secondFlags & 0x01) && t.tree) t.tree->deviceText = true;
}

void defineSound(Timeline& t, uint16_t id) {
    TagReader& r = t.reader;
    uint8_t format = readU8(r);
    uint32_t samples = readU32(r);
    uint16_t seek = 0;
    bool known = true;
    // The high four bits choose the coding: 0x2F gives 2, which alone has a seek field before its
    // data.
    switch (format >> 4) {
    case 0: case 1: case 3: case 15: break;
    case 2: seek = readU16(r); break;
    default: known = false; break;
    }
    // Comes after the seek field so that the body is the sound data itself. A taken id returns
    // below, so the freeCharacter call further on can only remove the entry just made.
    CharacterDef* def = defineChecked(t, id, kSoundKind, 0);
    if (!def) return;
    noteSoundFormat(t, format);
    if (!known) {
        // A format no decoder reads leaves the id undefined.
        freeCharacter(*t.movie, id);
        return;
    }
    def->sound.format = format;
    def->sound.sampleCount = samples;
    def->sound.seekSamples = seek;
    def->sound.data = def->body;
    def->sound.length = def->bodyLength;
}

void defineSprite(Timeline& t, uint16_t id) {
    uint16_t frames = readU16(t.reader);
    if (CharacterDef* def = defineChecked(t, id, kSpriteKind, 0)) {
        def->sprite.frameCount = frames;
        def->sprite.blockLength = def->bodyLength;
    }
}

void defineMorph(Timeline& t, uint16_t id, int32_t code) {
    BoundsRect start = readRect(t.reader);
    BoundsRect end = readRect(t.reader);
    if (CharacterDef* def = defineChecked(t, id, kMorphKind, code)) {
        def->bounds = start;
        def->endBounds = end;
    }
}

void exportAssets(Timeline& t) {
    TagReader& r = t.reader;
    uint16_t count = readU16(r);
    // A full table or a repeated name is passed over and the loop goes on, since the pairs after
    // it can still be read.
    for (uint32_t i = 0; i < count && !r.overrun; ++i) {
        uint16_t id = readU16(r);
        // The name is not copied: the export table keeps this pointer into the movie data.
        const char* name = readStringInPlace(r);
        if (r.overrun) break;
        exportCharacter(*t.movie, id, name);
    }
}

}  // namespace

bool handleDefinitionTag(Timeline& t, int32_t code) {
    if (!t.movie) return false;
    TagReader& r = t.reader;
    // Filters before the id is read, so an unrelated tag leaves the reader where it was.
    switch (code) {
    case 2: case 22: case 32: case 11: case 33: case 6: case 20: case 21: case 35: case 36:
    case 7: case 34: case 17: case 23: case 10: case 48: case 13: case 37: case 14: case 39:
    case 46: case 3: case 56:
        break;
    default:
        return false;
    }
    // This tag starts with a count, so it must branch off before the id is read.
    if (code == 56) {
        exportAssets(t);
        return true;
    }
    uint16_t id = readU16(r);
    switch (code) {
    case 2: case 22: case 32: defineWithBounds(t, id, kShapeKind, code); break;
    case 11: case 33: defineWithBounds(t, id, kTextKind, code); break;
    case 6: case 20: case 21: case 35: case 36: defineBitmap(t, id); break;
    case 7: case 34: defineButton(t, id, code); break;
    case 17: attachToButton(t, id, true); break;
    case 23: attachToButton(t, id, false); break;
    case 10: if (CharacterDef* d = defineChecked(t, id, kFontKind, code)) d->font = FontData{}; break;
    case 48: defineFont2(t, id, code); break;
    case 13: attachFontInfo(t, id); break;
    case 37: defineEditText(t, id, code); break;
    case 14: defineSound(t, id); break;
    case 39: defineSprite(t, id); break;
    case 46: defineMorph(t, id, code); break;
    // An id cut off by the end of the tag must not free some other character.
    case 3: if (!r.overrun) freeCharacter(*t.movie, id); break;
    }
    // True says that the code belongs here, even if the definition was refused.
    return true;
}
