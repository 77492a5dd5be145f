// Seed movies for fuzz_player: plain and compressed images, long tags, sprites, own tags.
#include "fuzz/seeds/seeds.h"
#include "tests/support/action_builder.h"
#include "tests/support/image_builder.h"
#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"
#include "tests/support/text_builder.h"

using fixture::Bytes;
using fixture::MovieBuilder;
using fixture::MovieHeader;
using fixture::Writer;

// The two seeds made from this hold the same tags and differ only in the compression flag, so both
// image forms lead to the same frames.
static Bytes framesMovie(bool compressed) {
    MovieHeader h;
    h.compressed = compressed;
    MovieBuilder movie(h);
    movie.tag(fixture::kSetBackgroundColor, {0x20, 0x40, 0x60});
    for (int i = 0; i < 4; ++i) movie.tag(fixture::kDoAction, {0x07, 0x00}).showFrame();
    return movie.build();
}

// The sprite has a timeline of two frames of its own, placed on a main timeline of two, so both
// advance together.
static Bytes spriteMovie() {
    MovieBuilder inner;
    inner.tag(fixture::kFrameLabel, Writer().string("loop").take()).showFrame().showFrame();
    MovieBuilder movie;
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(1, inner));
    Writer place;
    place.u8(0x06).u16(1).u16(1);  // PlaceObject2: character and matrix
    place.matrix(FixedMatrix{});
    movie.tag(fixture::kPlaceObject2, place.take()).showFrame().showFrame();
    return movie.build();
}

static Bytes ownTagsMovie() {
    MovieBuilder movie;
    Writer info;
    info.ucs2(u"Title\nAuthor\nCompany\nCategory\n");
    movie.tag(fixture::kFileInfo, info.take());
    Writer lyrics;
    // The leading 2 is the number of entries. Each has two 16-bit values, a 32-bit one and 16-bit
    // text closed by a zero; the second entry's first value, 10, equals the first entry's second.
    lyrics.u16(2).u16(0).u16(10).u32(0xFF).ucs2(u"la~la").u16(0).u16(10).u16(20).u32(0xFF00).ucs2(u"x").u16(0);
    movie.tag(fixture::kLyrics, lyrics.take());
    Writer music;
    // A MIDI file's header mark with zeros behind it, so the data looks like music at first but
    // holds no track.
    music.u8(1).text("MThd").bytes(Bytes(20, 0));
    movie.tag(fixture::kDeviceMusic, music.take()).showFrame();
    return movie.build();
}

static Bytes longTagsMovie() {
    MovieHeader h;
    // The width is 0x3FFFFFFF + 0x40000000 = 0x7FFFFFFF, the largest int32_t, so one more unit or
    // any scaling up overflows.
    h.frame = BoundsRect{-0x40000000, 0x3FFFFFFF, 0, 6400};
    h.rate = 0;
    MovieBuilder movie(h);
    // The last argument asks for the long tag header even where the one-byte body would fit the
    // short form.
    movie.tag(fixture::kProtect, Bytes(100, 0x55), true).tag(fixture::kDoAction, {0}, true).showFrame();
    // A header alone, with no body behind it. Its length reads as -16 if taken as a signed 32-bit
    // number.
    movie.raw(fixture::tagHeader(fixture::kDoAction, 0xFFFFFFF0, true));
    return movie.build();
}

// Scripts that loop, call a function and build strings, then go back a frame.
static Bytes scriptMovie() {
    using fixture::ActionBuilder;
    std::vector<ActionBuilder> frames(3);
    ActionBuilder body;
    body.getVariable("x").pushInteger(2).op(fixture::kActMultiply).op(fixture::kActReturn);
    frames[0].defineFunction("twice", {"x"}, body);
    frames[0].pushString("n").pushInteger(0).op(fixture::kActSetVariable);
    frames[1].label("top");
    frames[1].getVariable("n").pushInteger(1).op(fixture::kActAdd2).setVariable("n");
    // Appends twice(n) to s. A call takes its arguments first, then their count, then the
    // function's name on top.
    frames[1].getVariable("s").getVariable("n").pushInteger(1).pushString("twice")
        .op(fixture::kActCallFunction).op(fixture::kActStringAdd).setVariable("s");
    // The first visit runs n from 1 to 50 and appends 2, 4, up to 100. A later visit makes n 51
    // and takes a single pass.
    frames[1].getVariable("n").pushInteger(50).op(fixture::kActLess2).ifTrue("top");
    frames[1].getVariable("s").trace();
    frames[2].gotoFrame(1);
    return fixture::movieWithActions(frames);
}

// PlaceObject2 of a character at a depth, scaled by scale.
static Bytes placeScaled(uint16_t depth, uint16_t id, int32_t scale, int32_t tx) {
    Writer w;
    FixedMatrix m;
    // Scales are 16.16 fixed point, so 65536 leaves the size unchanged.
    m.a = m.d = scale;
    m.tx = tx;
    w.u8(0x06).u16(depth).u16(id).matrix(m);
    return w.take();
}

// Palette and RGB555 bitmaps in every fill kind, shown in three frames whose scripts switch
// the quality (the fuzzer also picks the frame buffer's depth).
static Bytes bitmapMovie() {
    using namespace fixture;
    MovieBuilder movie;
    // 8-bit indexes into a table of three colours (indexes 3 to 5 lie past it).
    Bytes indexes = {0, 1, 2, 3, 4, 5, 2, 1, 0, 1, 2, 3, 5, 4, 3, 2};
    movie.tag(kDefineBitsLossless, losslessBody(1, 3, 4, 4, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255}, indexes));
    // The same indexes with a table of only two colours, each with a fourth byte for alpha, so
    // indexes 2 to 5 lie past this one.
    movie.tag(kDefineBitsLossless2,
              losslessBody(2, 3, 4, 4, 2, {255, 0, 0, 128, 0, 0, 255, 255}, indexes));
    Writer rgb555;
    for (int y = 0; y < 2; ++y) {
        // Shifting by five a pixel gives pure red, green and blue: 0x7C00, 0x03E0, 0x001F. The
        // second row also sets bit 4, which changes the first two pixels but not the blue one.
        for (int x = 0; x < 3; ++x) rgb555.u16(uint32_t(0x7C00 >> (x * 5) | y << 4));
        rgb555.u16(0);  // rows are padded to 32 bits
    }
    movie.tag(kDefineBitsLossless, losslessBody(3, 4, 3, 2, 0, {}, rgb555.take()));
    // Shape ids start clear of bitmap ids 1 to 3, and each also serves as its shape's depth, so
    // the twelve shapes take 10 to 21 without replacing one another.
    uint16_t shapeId = 10;
    for (uint16_t bitmap = 1; bitmap <= 3; ++bitmap) {
        for (uint8_t kind : {uint8_t(0x40), uint8_t(0x41), uint8_t(0x42), uint8_t(0x43)}) {
            ShapeBuilder b;
            FixedMatrix m;
            // Twenty twips to a bitmap pixel draws it at natural size. The rectangle is 12 by 10
            // pixels, larger than any of the bitmaps, so each fill kind must also answer for
            // points outside the bitmap.
            m.a = m.d = 20 << 16;
            int fill = b.bitmapFill(bitmap, m, kind);
            b.style(fill).rect(0, 0, 240, 200);
            movie.tag(kDefineShape3, b.body(shapeId, {0, 240, 0, 200}));
            // Scales of about 1.31, 1.61 and 1.92 keep bitmap pixels from lining up with screen
            // pixels. Each step of 60 twips moves a shape 3 pixels, so neighbours overlap.
            movie.tag(kPlaceObject2, placeScaled(shapeId, shapeId, 65536 + bitmap * 20000,
                                                 (shapeId - 10) * 60));
            ++shapeId;
        }
    }
    for (const char* quality : {"LOW", "MEDIUM", "HIGH"}) {
        ActionBuilder a;
        a.pushString("").pushInteger(19).pushString(quality).op(kActSetProperty);
        // The toggle follows the named setting in the same script, so the quality changes twice
        // before the frame is shown.
        a.op(kActToggleQuality);
        movie.tag(kDoAction, a.doAction()).showFrame();
    }
    return movie.build();
}

// Arrays of every kind of element turned into text, nested, and holding themselves.
static Bytes arrayMovie() {
    using fixture::ActionBuilder;
    ActionBuilder a;
    a.pushString("x").pushInteger(7).pushBoolean(true).pushInteger(3).op(fixture::kActInitArray).setVariable("inner");
    a.getVariable("inner").pushString("t").pushInteger(2).pushNull().pushInteger(5)
        .op(fixture::kActInitArray).setVariable("a");
    // Stores the array as its own element 5. Turning it into text, here and in join, then meets
    // the array again inside itself.
    a.getVariable("a").pushInteger(5).getVariable("a").op(fixture::kActSetMember);
    a.getVariable("a").op(fixture::kActToString).trace();
    a.pushString(",").pushInteger(1).getVariable("a").pushString("join").op(fixture::kActCallMethod).trace();
    // The length now far exceeds the elements stored, so the addition below turns mostly empty
    // slots into text.
    a.getVariable("a").pushString("length").pushInteger(100000).op(fixture::kActSetMember);
    a.getVariable("a").getVariable("inner").op(fixture::kActAdd2).op(fixture::kActStringLength).trace();
    return fixture::movieWithActions({a});
}

// Scripts that call the built-in classes: arrays, strings, Math, Date, Color and Sound.
static Bytes builtinsMovie() {
    using fixture::ActionBuilder;
    ActionBuilder a;
    // Expects the arguments already pushed, last one first, and adds the count, the object and the
    // method name. The result stays on the stack for the caller to pop, trace or store.
    auto call = [&a](const char* object, const char* method, int argc) {
        a.pushInteger(argc).getVariable(object).pushString(method).op(fixture::kActCallMethod);
    };
    // The name "a" waits under the elements until the array is built, since setting a variable
    // takes the value from the top and the name below it.
    a.pushString("a").pushInteger(3).pushString("b").pushInteger(2).op(fixture::kActInitArray)
        .op(fixture::kActSetVariable);
    // This is splice(-1, 7): it starts at the last element and asks to remove more than are left.
    a.pushInteger(7).pushInteger(-1);
    call("a", "splice", 2);
    a.op(fixture::kActPop);
    call("a", "sort", 0);
    a.pushString(",");
    call("a", "join", 1);
    // The value was computed before its name was pushed, so the swap puts the two in the order
    // that setting a variable needs.
    a.pushString("s").op(fixture::kActStackSwap).op(fixture::kActSetVariable);
    a.pushString(",");
    call("s", "split", 1);
    a.pushInteger(2).pushInteger(1);
    call("s", "substring", 2);
    a.trace();
    // The two words make the double 0.5, so this is pow(0.5, 5) = 0.03125. It stays on the stack
    // as the argument of sqrt, which gives about 0.177.
    a.pushInteger(5).pushDouble(0x3FE00000, 0);
    call("Math", "pow", 2);
    call("Math", "sqrt", 1);
    a.trace();
    a.pushInteger(31).pushInteger(0).pushInteger(2005).pushInteger(3).pushString("Date")
        .op(fixture::kActNewObject);
    a.pushString("d").op(fixture::kActStackSwap).op(fixture::kActSetVariable);
    // Months count from 0, so this moves day 31 of the first month into the second, which has no
    // such day and must carry over into the third.
    a.pushInteger(1);
    call("d", "setMonth", 1);
    a.trace();
    a.pushString("").pushInteger(1).pushString("Color").op(fixture::kActNewObject);
    a.pushString("c").op(fixture::kActStackSwap).op(fixture::kActSetVariable);
    a.pushInteger(0xFF0000);
    call("c", "setRGB", 1);
    a.pushString("tune").pushInteger(1).pushString("Sound").op(fixture::kActNewObject);
    a.pushString("m").op(fixture::kActStackSwap).op(fixture::kActSetVariable);
    call("m", "start", 0);
    a.op(fixture::kActPop);
    return fixture::movieWithActions({a});
}

// Fonts, a static text and edit texts (outlines and device font, Chinese included) bound to a
// variable that grows every frame.
static Bytes textMovie() {
    using namespace fixture;
    MovieBuilder movie;
    std::vector<Glyph> glyphs = {boxGlyph('a', 0, -700, 400, 0, 512), boxGlyph('b', 100, -500, 500, 0, 600)};
    movie.tag(kDefineFont2, defineFont2(1, "Boxes", glyphs));
    movie.tag(kDefineFont, defineFont(2, glyphs));
    // DefineFont holds outlines without character codes; this tag supplies them for font 2, so it
    // has to come after the font.
    movie.tag(kDefineFontInfo, defineFontInfo(2, "Old", glyphs));
    TextRun run;
    run.fontId = 1;
    run.height = 400;
    run.hasColour = true;
    run.r = 200;
    run.hasY = true;
    run.y = 400;
    // Pairs of glyph index and advance. The last advance is negative and moves the pen back.
    run.glyphs = {{0, 300}, {1, 300}, {0, -100}};
    movie.tag(kDefineText, defineText(3, BoundsRect{0, 1200, 0, 600}, FixedMatrix{}, {run}));
    EditTextDefinition outline;
    outline.flags = kEditUseOutlines | kEditWordWrap | kEditMultiline | kEditBorder;
    outline.fontId = 1;
    outline.variable = "v";
    movie.tag(kDefineEditText, defineEditText(4, outline));
    EditTextDefinition device;
    device.flags = kEditPassword;
    device.hasLayout = true;
    device.align = 2;
    device.variable = "v";
    device.hasText = true;
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // gap, "ab" would become part of \xD0.
    device.text = "\xD6\xD0" "ab";
    movie.tag(kDefineEditText, defineEditText(5, device));
    movie.tag(kPlaceObject2, placeScaled(1, 3, 65536, 0));
    movie.tag(kPlaceObject2, placeScaled(2, 4, 65536, 200));
    movie.tag(kPlaceObject2, placeScaled(3, 5, 131072, 400));
    for (int i = 0; i < 3; ++i) {
        ActionBuilder a;
        // Adds six characters a frame to the variable both fields show. The carriage return makes
        // the multiline field grow in lines as well as in width.
        a.pushString("v").getVariable("v").pushString("ab\rba ").op(kActStringAdd).op(kActSetVariable);
        movie.tag(kDoAction, a.doAction()).showFrame();
    }
    return movie.build();
}

// The sprite "box" and a shape; frames load a movie (the fuzzer answers with the input
// itself) into the box, into level 1 and, with GET and POST variables, into box.box; the
// last frame loads into level 0.
static Bytes loadingMovie() {
    using namespace fixture;
    MovieBuilder inner;
    inner.showFrame();
    MovieBuilder movie;
    ShapeBuilder shape;
    shape.style(shape.solidFill(200, 0, 0)).rect(0, 0, 200, 200);
    movie.tag(kDefineShape3, shape.body(2, BoundsRect{0, 200, 0, 200}));
    movie.tag(kDefineSprite, spriteBody(1, inner));
    movie.tag(kPlaceObject2, placeObject2(Place(3).id(1).name("box")));
    movie.tag(kPlaceObject2, placeObject2(Place(4).id(2)));
    // The path box.box exists only once the first load has put a copy of this movie, with a box of
    // its own, into box, so that load has to come first.
    const char* const targets[] = {"box", "_level1", "box.box", "box.box"};
    const uint8_t flags[] = {0x40, 0x40, 0x41, 0x42};
    for (int i = 0; i < 4; ++i) {
        ActionBuilder a;
        a.pushString("v").pushInteger(i).op(kActSetVariable);
        a.pushString("self.kwa").pushString(targets[i]).getUrl2(flags[i]);
        movie.tag(kDoAction, a.doAction()).showFrame();
    }
    // Loading level 0 replaces the movie that is running, so it comes after all the other loads.
    movie.tag(kDoAction, ActionBuilder().getUrl("self.kwa", "_level0").doAction()).showFrame();
    return movie.build();
}

SeedList playerSeeds() {
    return {framesMovie(false), framesMovie(true), spriteMovie(), ownTagsMovie(), longTagsMovie(),
            scriptMovie(), bitmapMovie(), arrayMovie(), builtinsMovie(), textMovie(), loadingMovie()};
}

// Large movies for long runs without length control: many frames, many instances, a big
// constant pool, and frames that seek back and forth.
SeedList largePlayerSeeds() {
    using namespace fixture;
    SeedList seeds;
    {
        MovieBuilder movie;
        Writer shape;
        // No fill or line styles and an end record straight away: the shape draws nothing, so the
        // run's time goes into handling instances.
        shape.u16(1).rect(0, 200, 0, 200).u8(0).u8(0).u8(0).bits(0, 6).align();
        movie.tag(kDefineShape, shape.take());
        for (uint16_t frame = 0; frame < 3000; ++frame) {
            Writer place;
            // Depths go round from 1 to 200, so frame 200 places at depth 1 again, where frame 0's
            // instance still stands.
            place.u8(0x06).u16(uint16_t(frame % 200 + 1)).u16(1).matrix(FixedMatrix{});
            movie.tag(kPlaceObject2, place.take());
            // Frames 6, 13, 20 and so on remove what they have just placed, before the frame is
            // shown.
            if (frame % 7 == 6) movie.tag(kRemoveObject2, Writer().u16(frame % 200 + 1).take());
            // Jumps to half the frame's own index: frame 499 goes to 249 and frame 999 to 499.
            if (frame % 500 == 499) movie.tag(kDoAction, ActionBuilder().gotoFrame(frame / 2).doAction());
            movie.showFrame();
        }
        seeds.push_back(movie.build());
    }
    {
        std::vector<std::string> pool;
        for (int i = 0; i < 4000; ++i) pool.push_back("name" + std::to_string(i));
        ActionBuilder body;
        // Entry 3999 is the last in the pool and far past what a one-byte index reaches. The
        // function relies on the pool set by the script around it.
        body.pushConstant16(3999).getVariable("x").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        a.constantPool(pool).defineFunction("f", {"x"}, body);
        for (int i = 0; i < 2000; ++i) {
            a.pushConstant16(uint16_t(i)).pushInteger(i).op(kActSetVariable);
            // Calls f with the name itself as argument and drops the result, so each pass builds
            // and discards a string such as "name3999name0".
            a.pushConstant16(uint16_t(i)).pushInteger(1).pushString("f").op(kActCallFunction).op(kActPop);
        }
        seeds.push_back(movieWithActions({a, ActionBuilder().gotoFrame(0)}));
    }
    {
        MovieBuilder inner;
        for (int i = 0; i < 50; ++i) inner.tag(kDoAction, ActionBuilder().op(kActNextFrame).doAction()).showFrame();
        MovieBuilder movie;
        movie.tag(kDefineSprite, spriteBody(1, inner));
        for (uint16_t depth = 1; depth <= 300; ++depth) {
            Writer place;
            // 0x26 is the usual 0x06 plus the name flag, so the name follows the matrix. Names run
            // from s1 to s300, matching the depths.
            place.u8(0x26).u16(depth).u16(1).matrix(FixedMatrix{}).string("s" + std::to_string(depth));
            movie.tag(kPlaceObject2, place.take());
        }
        // A hundred copies of s1 share the name "c" but take depths 16384 to 16483, clear of the
        // placed sprites and of each other.
        ActionBuilder clones;
        for (int i = 0; i < 100; ++i)
            clones.pushString("s1").pushString("c").pushInteger(16384 + i).op(kActCloneSprite);
        movie.tag(kDoAction, clones.doAction()).showFrame();
        movie.tag(kDoAction, ActionBuilder().gotoFrame(0).doAction()).showFrame();
        seeds.push_back(movie.build());
    }
    return seeds;
}
