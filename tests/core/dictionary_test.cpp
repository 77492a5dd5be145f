// The dictionary: definitions by id, FreeCharacter, the export table and refused definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/dictionary.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/record_pool.h"
#include "engine/sound/sound_mixer.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

using namespace fixture;

namespace {

// Builds small tag streams, loads them into a headless player and looks characters up by id to see
// what the definition tags left behind. The first frame has been played once the player exists, so
// its definitions and frees are in effect before the first check; tests that need a later frame
// call tick(). A refused definition shows as a null lookup, or as the earlier record still in
// place. Where two definitions share an id, their bounds or kinds differ, so that a lookup tells
// which one it found. Damaged tags are written byte by byte.
MovieBuilder withShape(uint16_t id, const BoundsRect& bounds = {0, 200, 0, 100}) {
    MovieBuilder m;
    m.tag(kDefineShape, shapeBody(id, bounds));
    return m;
}

// The layout is a 16-bit count, then for each entry a 16-bit id and a name with its terminating
// zero.
Bytes exportBody(const std::vector<std::pair<uint16_t, std::string>>& entries) {
    Writer w;
    w.u16(uint32_t(entries.size()));
    for (const auto& e : entries) w.u16(e.first).string(e.second);
    return w.take();
}

LoadedMovie& level(MoviePlayer& p) { return p->level0; }

}  // namespace

TEST(RecordPool, ReusesFreedRecordsAndStopsAtItsBlockLimit) {
    RecordPool pool;
    // Records of 24 bytes, two to a block; with a limit of one block, the third allocation must
    // fail.
    initPool(pool, 24, 2);
    pool.blockLimit = 1;
    void* a = poolAlloc(pool);
    void* b = poolAlloc(pool);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(poolAlloc(pool), nullptr);  // one block of two records is all there is
    // The fill makes the later check for zero meaningful, since a fresh block might be zero
    // anyway.
    std::memset(a, 0xAB, 24);
    poolFree(a);
    void* c = poolAlloc(pool);
    EXPECT_EQ(c, a);
    EXPECT_EQ(static_cast<uint8_t*>(c)[5], 0);  // handed out cleared
    // The reused record and b are out; the failed allocation isn't counted.
    EXPECT_EQ(pool.inUse, 2);
    destroyPool(pool);
}

TEST(Dictionary, TheFirstDefinitionOfAnIdWins) {
    MovieBuilder m = withShape(5, {0, 100, 0, 100});
    m.tag(kDefineShape, shapeBody(5, {0, 900, 0, 900})).showFrame();
    MoviePlayer p(m.build());
    ASSERT_TRUE(p);
    const CharacterDef* def = findCharacter(level(p), 5);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, kShapeKind);
    // 100 belongs to the first body; 900 would mean that the second had replaced it.
    EXPECT_EQ(def->bounds.xmax, 100);
    EXPECT_EQ(def->tagCode, kDefineShape);
}

TEST(Dictionary, IdsSharingABucketAreBothFound) {
    MovieBuilder m = withShape(1);
    m.tag(kDefineShape, shapeBody(129, {0, 50, 0, 50})).showFrame();
    MoviePlayer p(m.build());
    ASSERT_NE(findCharacter(level(p), 1), nullptr);
    ASSERT_NE(findCharacter(level(p), 129), nullptr);
    EXPECT_EQ(findCharacter(level(p), 129)->bounds.xmax, 50);
    // 1, 129 and 257 are each 128 apart. The last isn't defined, so a lookup has to compare the id
    // itself and not stop at the bucket.
    EXPECT_EQ(findCharacter(level(p), 257), nullptr);
}

TEST(Dictionary, FreeCharacterLeavesPlacedInstancesTheirRecord) {
    // This first shape 1 has xmax 200 and the later one 30, so the bounds tell which record a
    // pointer leads to.
    MovieBuilder m = withShape(1);
    m.tag(kDefineShape, shapeBody(2, {0, 10, 0, 10}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.tag(kFreeCharacter, Bytes{1, 0});       // placed: out of the dictionary, kept for it
    m.tag(kFreeCharacter, Bytes{2, 0});       // not placed: freed
    m.tag(kFreeCharacter, Bytes{77, 0});      // never defined: nothing
    // Ids are stored low byte first, so these bytes read as 0xFFFE.
    m.tag(kFreeCharacter, Bytes{0xFE, 0xFF}); // the level root: kept
    m.tag(kDefineShape, shapeBody(1, {0, 30, 0, 30}));  // the id may be defined again
    m.showFrame();
    MoviePlayer p(m.build());
    const CharacterDef* redefined = findCharacter(level(p), 1);
    ASSERT_NE(redefined, nullptr);
    EXPECT_EQ(redefined->bounds.xmax, 30);
    EXPECT_EQ(findCharacter(level(p), 2), nullptr);
    ASSERT_NE(findCharacter(level(p), kLevelRootId), nullptr);
    // The instance keeps pointing at the old record, which stays readable and is marked freed
    // although the id now leads elsewhere.
    const CharacterDef* shown = p.levelNode()->firstChild->character;
    EXPECT_NE(shown, redefined);
    EXPECT_EQ(shown->bounds.xmax, 200);
    EXPECT_TRUE(shown->freed);
}

TEST(Dictionary, FreeCharacterAfterRemovalFrees) {
    MovieBuilder m = withShape(1);
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    // With the instance gone before the free, nothing holds the record any longer, unlike in the
    // test above.
    m.tag(kRemoveObject2, removeObject2(1));
    m.tag(kFreeCharacter, Bytes{1, 0});
    m.showFrame();
    MoviePlayer p(m.build());
    EXPECT_EQ(findCharacter(level(p), 1), nullptr);
    EXPECT_EQ(p.levelNode()->firstChild, nullptr);
}

TEST(Dictionary, FreeingASoundEndsTheChannelsThatPlayIt) {
    MovieBuilder m;
    // Id 9, format byte 0x3F, a sample count of 1 in four bytes, then one byte of sound data.
    m.tag(kDefineSound, Bytes{9, 0, 0x3F, 1, 0, 0, 0, 7});
    m.tag(kDefineSound, Bytes{8, 0, 0x3F, 1, 0, 0, 0, 7});
    m.showFrame();
    // The free waits for frame 2, so that the channels can be attached after frame 1 has defined
    // both sounds.
    m.tag(kFreeCharacter, Bytes{9, 0}).showFrame();
    MoviePlayer p(m.build());
    // The host has no sound output, so channels are put in by hand, as a device would keep them.
    for (uint16_t id : {9, 8}) {
        auto* c = new SoundChannel;
        c->useCount = 1;
        c->mixer = &p->mixer;
        c->sound = findCharacter(level(p), id);
        // Each channel goes in at the head, so the list reads 8, 9. Ending sound 9 must unlink the
        // tail and leave 8 with a null next.
        c->next = p->mixer.channels;
        p->mixer.channels = c;
    }
    p.tick();
    EXPECT_EQ(findCharacter(level(p), 9), nullptr);
    ASSERT_NE(p->mixer.channels, nullptr);
    EXPECT_EQ(p->mixer.channels->sound, findCharacter(level(p), 8));
    EXPECT_EQ(p->mixer.channels->next, nullptr);
}

TEST(Dictionary, ARemovedSpriteWaitingForItsUnloadActionsIsFreedOnceTheyRan) {
    // Sprite 11 has an unload action; it is removed and freed in the same frame, and a new
    // definition of id 11 follows, and one of 12 that would take a freed record.
    MovieBuilder inner;
    inner.showFrame();
    MovieBuilder m;
    m.tag(kDefineSprite, spriteBody(11, inner));
    // Event flag 0x04 is unload, and its handler is a single End action: enough to make the
    // removal wait for it.
    m.tag(kPlaceObject2, placeObject2(Place(1).id(11).clipActions(clipActions({{0x04, Bytes{0}}}))));
    m.showFrame();
    m.tag(kRemoveObject2, removeObject2(1));
    m.tag(kFreeCharacter, Bytes{11, 0});
    m.tag(kDefineShape, shapeBody(12, {0, 10, 0, 10}));
    m.tag(kDefineShape, shapeBody(11, {0, 20, 0, 20}));
    // Depth 2 differs from the sprite's depth 1, so the checks can't mistake the old instance for
    // the new one.
    m.tag(kPlaceObject2, placeObject2(Place(2).id(11)));
    m.showFrame();
    MoviePlayer p(m.build());
    // Looked up to show that the sprite was there at first. The pointer isn't read after the tick,
    // as the record has been released by then.
    const CharacterDef* sprite = findCharacter(level(p), 11);
    ASSERT_NE(sprite, nullptr);
    p.tick();
    // The redefinition took the id, and the new shape is what the movie shows.
    const CharacterDef* shape = findCharacter(level(p), 11);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, kShapeKind);
    ASSERT_NE(p.levelNode()->firstChild, nullptr);
    EXPECT_EQ(p.levelNode()->firstChild->character, shape);
    // The new shape is the sole child, so the removed sprite has left the display list too.
    EXPECT_EQ(p.levelNode()->firstChild->next, nullptr);
    // The list of freed records must be empty again; a record still on it would mean that the
    // release never followed the actions.
    EXPECT_EQ(level(p).freedEntries, nullptr) << "released once the unload actions ran";
}

TEST(ExportTable, KeepsTheFirstIdOfANameAndAtMost255Entries) {
    std::vector<std::pair<uint16_t, std::string>> entries;
    entries.push_back({1, "Hero"});
    entries.push_back({2, "Hero"});  // same name: ignored
    // "Hero" takes the first slot and e0 to e253 the other 254, which makes 255. The ids are 100 +
    // i, so e253 has id 353.
    for (int i = 0; i < 300; ++i) entries.push_back({uint16_t(100 + i), "e" + std::to_string(i)});
    MovieBuilder m;
    m.tag(kExportAssets, exportBody(entries)).showFrame();
    MoviePlayer p(m.build());
    LoadedMovie& movie = level(p);
    EXPECT_EQ(movie.exportCount, 255);
    // The lookup ignores case, and id 1 shows that the second "Hero" didn't replace the first.
    EXPECT_EQ(findExport(movie, "hERO"), 1);
    EXPECT_EQ(findExport(movie, "e253"), 100 + 253);
    EXPECT_EQ(findExport(movie, "e254"), -1);  // the 256th entry
    EXPECT_EQ(findExport(movie, "missing"), -1);
}

TEST(ExportTable, ANameCutOffByItsTagIsNotStored) {
    Writer w;
    // The count promises two entries, but text() writes no terminator, so the second name runs
    // into the end of the tag.
    w.u16(2).u16(1).string("whole").u16(2).text("cut");
    MovieBuilder m;
    m.tag(kExportAssets, w.take()).showFrame();
    MoviePlayer p(m.build());
    EXPECT_EQ(level(p).exportCount, 1);
    EXPECT_EQ(findExport(level(p), "whole"), 1);
}

TEST(Definitions, SoundsOfUnknownFormatsLeaveNoEntry) {
    // A test row: the format byte, whether a definition should result, and the seek value that it
    // should hold.
    struct Case {
        uint8_t format;
        bool defined;
        uint16_t seek;
    };
    // The upper four bits select the format: 6 is refused, while 2, 3 and 15 are accepted.
    for (const Case& c : {Case{0x6F, false, 0}, Case{0x2F, true, 576}, Case{0x3F, true, 0},
                          Case{0xF0, true, 0}}) {
        Writer w;
        w.u16(9).u8(c.format).u32(1000);
        // Format 2, MP3, has a 16-bit seek count between the sample count and the data.
        if ((c.format >> 4) == 2) w.u16(576);
        w.bytes({1, 2, 3, 4});
        MovieBuilder m;
        m.tag(kDefineSound, w.take()).showFrame();
        MoviePlayer p(m.build());
        const CharacterDef* def = findCharacter(level(p), 9);
        SCOPED_TRACE(c.format);
        ASSERT_EQ(def != nullptr, c.defined);
        EXPECT_EQ(p->lastSoundFormat, c.format);  // unknown formats too
        if (!def) continue;
        EXPECT_EQ(def->kind, kSoundKind);
        EXPECT_EQ(def->sound.sampleCount, 1000u);
        EXPECT_EQ(def->sound.seekSamples, c.seek);
        // Four for each accepted format, so the seek field isn't counted as sound data.
        EXPECT_EQ(def->sound.length, 4);
    }
}

TEST(Definitions, ASecondDefineSoundOfAnIdIsIgnoredWholly) {
    MovieBuilder m;
    m.tag(kDefineSound, Bytes{9, 0, 0x3F, 1, 0, 0, 0, 7});
    m.tag(kDefineSound, Bytes{9, 0, 0x0E, 1, 0, 0, 0, 7});
    m.tag(kDefineShape, shapeBody(4, {0, 10, 0, 10}));
    m.tag(kDefineSound, Bytes{4, 0, 0x6F, 1, 0, 0, 0, 7});  // unknown format over a shape
    m.showFrame();
    MoviePlayer p(m.build());
    // The repeated id 9 and the id taken by a shape are turned away before their format bytes are
    // noted. On a free id even an unknown format is noted, as the test above shows.
    EXPECT_EQ(p->lastSoundFormat, 0x3F);
    ASSERT_NE(findCharacter(level(p), 9), nullptr);
    EXPECT_EQ(findCharacter(level(p), 9)->sound.format, 0x3F);
    ASSERT_NE(findCharacter(level(p), 4), nullptr);  // the shape stays
    EXPECT_EQ(findCharacter(level(p), 4)->kind, kShapeKind);
}

TEST(Definitions, ButtonSoundAttachesOnlyToAButtonAndOnlyOnce) {
    MovieBuilder m = withShape(1);
    m.tag(kDefineButton2, button2Body(2, {ButtonPart(1, 1)}));
    m.tag(kDefineButtonSound, Bytes{1, 0, 0, 0});         // a shape: ignored
    m.tag(kDefineButtonSound, Bytes{2, 0, 7, 0});         // stored
    m.tag(kDefineButtonSound, Bytes{2, 0, 8, 0, 9});      // a second one: ignored
    m.showFrame();
    MoviePlayer p(m.build());
    const CharacterDef* button = findCharacter(level(p), 2);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->button.soundBody, nullptr);
    // The stored body starts after the 2-byte button id, which leaves 7, 0 and a length of 2; the
    // second tag would have given 8 and a length of 3.
    EXPECT_EQ(button->button.soundBody[0], 7);
    EXPECT_EQ(button->button.soundLength, 2);
    EXPECT_EQ(findCharacter(level(p), 1)->button.soundBody, nullptr);
}

TEST(Definitions, BitmapBodiesPointAtTheirOwnTagHeader) {
    // A short tag header has 2 bytes and a long one 6, so a body located with a fixed step back
    // would fail in one of the two rounds.
    for (bool longForm : {false, true}) {
        MovieBuilder m;
        m.tag(kDefineBitsLossless, Bytes{3, 0, 3, 1, 0, 1, 0, 0xAA}, longForm).showFrame();
        MoviePlayer p(m.build());
        const CharacterDef* def = findCharacter(level(p), 3);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->kind, kBitmapKind);
        TagReader r;
        initReader(r, def->body, def->bodyLength);
        // Opening the tag again from the stored body and then reading id 3 proves that the pointer
        // stands exactly on the header.
        EXPECT_EQ(openTag(r, def->bodyLength), kDefineBitsLossless) << longForm;
        EXPECT_EQ(readU16(r), 3);
    }
}

TEST(Definitions, FieldsRunningPastTheTagAreRefused) {
    Writer shape;  // a RECT of 31-bit fields in a 4-byte body
    // Five bits of width and four 31-bit coordinates need 129 bits, but 32 are there.
    shape.u16(4).bits(31, 5).bits(0, 27);
    Writer sprite;
    sprite.u16(5).u8(1);  // the frame count is cut off
    Writer font2;
    font2.u16(6).u16(0).u8(40).text("short");  // the name claims 40 bytes
    MovieBuilder m;
    m.tag(kDefineShape, shape.take());
    m.tag(kDefineSprite, sprite.take());
    m.tag(kDefineFont2, font2.take());
    m.tag(kDefineShape, Bytes{7});  // not even an id
    m.showFrame();
    MoviePlayer p(m.build());
    // Id 0 is checked as well, because a one-byte body read as an incomplete id could end up
    // there.
    for (uint16_t id : {4, 5, 6, 7, 0}) EXPECT_EQ(findCharacter(level(p), id), nullptr) << id;
}

TEST(Definitions, FontsTextsMorphsAndSpritesRecordTheirFields) {
    Writer font2;
    // After the id come flags 0x84, language 1, a name length of 4, the name, a glyph count of 3
    // and the first body byte 0xEE.
    font2.u16(6).u8(0x84).u8(1).u8(4).text("Sans").u16(3).bytes({0xEE});
    Writer morph;
    morph.u16(8).rect(0, 10, 0, 10).rect(0, 40, 0, 40).u8(0x55);
    MovieBuilder inner;
    inner.showFrame().showFrame();
    MovieBuilder m;
    m.tag(kDefineFont2, font2.take());
    m.tag(kDefineFontInfo, Bytes{6, 0, 1, 'x'});
    m.tag(kDefineMorphShape, morph.take());
    m.tag(kDefineSprite, spriteBody(9, inner));
    m.tag(kDefineEditText, editTextBody(10, {0, 100, 0, 40}, 0x0000));  // device font
    m.showFrame();
    MoviePlayer p(m.build());
    LoadedMovie& movie = level(p);
    const CharacterDef* font = findCharacter(movie, 6);
    ASSERT_NE(font, nullptr);
    // The language sits in the high byte and the flags in the low one.
    EXPECT_EQ(font->font.flagsAndLanguage, 0x0184);
    EXPECT_EQ(font->font.glyphCount, 3);
    // The way back from the body to the name's length byte: one byte of length, four letters and
    // two bytes of glyph count.
    EXPECT_EQ(font->font.nameDistance, 1 + 4 + 2);
    EXPECT_EQ(font->body[0], 0xEE);
    ASSERT_NE(font->font.infoBody, nullptr);
    EXPECT_EQ(font->font.infoBody[0], 1);
    const CharacterDef* m8 = findCharacter(movie, 8);
    ASSERT_NE(m8, nullptr);
    EXPECT_EQ(m8->bounds.xmax, 10);
    // A morph shape keeps two rectangles, the start in bounds and the end in endBounds.
    EXPECT_EQ(m8->endBounds.xmax, 40);
    EXPECT_EQ(m8->body[0], 0x55);
    const CharacterDef* s9 = findCharacter(movie, 9);
    ASSERT_NE(s9, nullptr);
    EXPECT_EQ(s9->sprite.frameCount, 2);
    // The sprite's block is its whole inner tag stream, without the id and frame count before it.
    EXPECT_EQ(s9->sprite.blockLength, int32_t(inner.tagStream().size()));
    EXPECT_TRUE(p->display.deviceText);
}

TEST(Definitions, AMovieCharacterAtTheDeviceSoundIdIsNotPlayedAsMusic) {
    Writer music;
    music.u8(0).text("MThd").bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    // The shape takes the id before the music tag comes, so the first definition wins here too.
    MovieBuilder m = withShape(kDeviceSoundId);
    m.tag(kDeviceMusic, Bytes(music.data())).showFrame();
    MoviePlayer p(m.build());
    const CharacterDef* def = findCharacter(level(p), kDeviceSoundId);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, kShapeKind);
    EXPECT_TRUE(p.host.opened.empty());
}

TEST(Definitions, TheDeviceSoundTagDefinesAndPlaysItsMusic) {
    Writer music;
    // The leading 1 is the flags byte and asks for looping; the music after it is 4 letters and 10
    // bytes, hence the length of 14.
    music.u8(1).text("MThd").bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    MovieBuilder m;
    m.tag(kDeviceMusic, music.take()).showFrame();
    MoviePlayer p(m.build());
    const CharacterDef* def = findCharacter(level(p), kDeviceSoundId);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, kDeviceSoundKind);
    EXPECT_EQ(def->deviceSound.flags, 1);
    EXPECT_EQ(def->deviceSound.length, 14);
    ASSERT_EQ(p.host.opened.size(), 1u);
    EXPECT_TRUE(p.host.opened[0].loop);
}
