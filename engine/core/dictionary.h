// The dictionary of a movie: characters declared by its definition tags, found by id.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

struct LoadedMovie;
struct Timeline;
struct DecodedBitmap;
struct ShapeOutline;

enum CharacterKind : uint8_t {
    kShapeKind = 0,
    kBitmapKind = 1,
    kButtonKind = 2,
    kFontKind = 3,
    kTextKind = 4,
    kSoundKind = 5,
    kSpriteKind = 6,
    kMorphKind = 7,
    kEditTextKind = 9,
    kDeviceSoundKind = 0x33,  // the digit 3: the music of tag 201
    kLevelRootKind = 0x62,    // the letter b: the root instance of a level
};

constexpr uint16_t kDeviceSoundId = 0xFFFA;
constexpr uint16_t kLevelRootId = 0xFFFE;
constexpr int kDictionaryBuckets = 128;
constexpr int kExportLimit = 255;
constexpr int kCharactersPerBlock = 32;

// Kind data. Bodies are parsed when the character is first drawn or played; everything here
// points into the movie buffer, which lives as long as the movie.
struct BitmapData {
    // The decoded bitmap, filled by the bitmap decoder, with the function that drops its use.
    DecodedBitmap* decoded = nullptr;
    void (*releaseDecoded)(DecodedBitmap* decoded) = nullptr;
};

// Shapes: the outline their records read as, kept by the drawing code from the first time the
// shape is drawn, with the function that frees it. A cache: keeping it changes nothing shown.
struct ShapeData {
    ShapeOutline* outline = nullptr;
    void (*releaseOutline)(ShapeOutline* outline) = nullptr;
    bool outlineRead = false;             // tried once: without an outline the shape is read each time
};

struct ButtonData {
    const uint8_t* soundBody = nullptr;   // DefineButtonSound, after its id
    const uint8_t* cxformBody = nullptr;  // DefineButtonCxform, after its id
    int32_t soundLength = 0;              // bytes of those bodies after the id
    int32_t cxformLength = 0;
    uint8_t flags = 0;                    // DefineButton2 flags byte; 0 for DefineButton
};

struct FontData {
    const uint8_t* infoBody = nullptr;    // DefineFontInfo, after its id
    int32_t infoLength = 0;
    uint16_t glyphCount = 0;              // DefineFont2
    uint16_t flagsAndLanguage = 0;        // DefineFont2: flags byte | language byte << 8
    int32_t nameDistance = 0;             // DefineFont2: from the name length byte to the body
};

struct SoundData {
    uint8_t format = 0;                   // the format byte of DefineSound
    uint32_t sampleCount = 0;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    uint16_t seekSamples = 0;             // MP3 only
};

struct SpriteData {
    uint16_t frameCount = 0;
    int32_t blockLength = 0;              // bytes of the sprite's tag block (body)
};

struct DeviceSoundData {
    uint8_t flags = 0;                    // bit 0: loop
    int32_t length = 0;                   // bytes of the sound file at body
};

// One dictionary entry, a record of the movie's definition pool.
struct CharacterDef {
    CharacterDef* next = nullptr;         // next entry of the same bucket
    LoadedMovie* owner = nullptr;
    uint16_t id = 0;
    uint8_t kind = 0;
    uint8_t tagCode = 0;                  // low byte of the defining tag's code
    const uint8_t* body = nullptr;        // where the kind's parser starts
    int32_t bodyLength = 0;               // bytes from body to the end of the defining tag
    BoundsRect bounds;                    // read by the defining tag, else empty
    int32_t useCount = 0;                 // display nodes showing it
    bool freed = false;                   // FreeCharacter took it out of the dictionary while
                                          // in use: the record goes with its last use

    BitmapData bitmap;
    mutable ShapeData shape;
    ButtonData button;
    FontData font;
    SoundData sound;
    SpriteData sprite;
    BoundsRect endBounds;                 // morph shapes
    DeviceSoundData deviceSound;
};

// A new entry with next, owner and id set, or none when the id is taken or the pool is full.
CharacterDef* defineCharacter(LoadedMovie& movie, uint16_t id);
CharacterDef* findCharacter(const LoadedMovie& movie, uint16_t id);
// Removes every entry with the id from the dictionary (unless one is the level root), so that
// the id can be defined again. An entry still shown by an instance keeps its record until
// the last instance lets go of it (releaseCharacterUse).
void freeCharacter(LoadedMovie& movie, uint16_t id);
// One instance stops showing the entry; the last use of a freed entry releases it.
void releaseCharacterUse(CharacterDef* def);
// Releases every entry and empties the buckets and the export table.
void clearDictionary(LoadedMovie& movie);

// Adds (name, id) unless the table is full or holds the name (compared with case).
bool exportCharacter(LoadedMovie& movie, uint16_t id, const char* name);
// The id exported under name (any letter case), last entry first; -1 when none.
int32_t findExport(const LoadedMovie& movie, const char* name);

// Handles a definition tag (or FreeCharacter, ExportAssets, DefineButtonSound,
// DefineButtonCxform, DefineFontInfo) whose body the timeline's reader stands at, defining into
// the timeline's movie; false when the code is none of them. A definition whose fields run past
// its tag leaves no entry.
bool handleDefinitionTag(Timeline& timeline, int32_t code);
