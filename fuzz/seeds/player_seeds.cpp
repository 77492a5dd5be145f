// Seed movies for fuzz_player: plain and compressed images, long tags, sprites, own tags.
#include "fuzz/seeds/seeds.h"
#include "tests/support/action_builder.h"
#include "tests/support/movie_builder.h"

using fixture::Bytes;
using fixture::MovieBuilder;
using fixture::MovieHeader;
using fixture::Writer;

static Bytes framesMovie(bool compressed) {
    MovieHeader h;
    h.compressed = compressed;
    MovieBuilder movie(h);
    movie.tag(fixture::kSetBackgroundColor, {0x20, 0x40, 0x60});
    for (int i = 0; i < 4; ++i) movie.tag(fixture::kDoAction, {0x07, 0x00}).showFrame();
    return movie.build();
}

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
    lyrics.u16(2).u16(0).u16(10).u32(0xFF).ucs2(u"la~la").u16(0).u16(10).u16(20).u32(0xFF00).ucs2(u"x").u16(0);
    movie.tag(fixture::kLyrics, lyrics.take());
    Writer music;
    music.u8(1).text("MThd").bytes(Bytes(20, 0));
    movie.tag(fixture::kDeviceMusic, music.take()).showFrame();
    return movie.build();
}

static Bytes longTagsMovie() {
    MovieHeader h;
    h.frame = BoundsRect{-0x40000000, 0x3FFFFFFF, 0, 6400};
    h.rate = 0;
    MovieBuilder movie(h);
    movie.tag(fixture::kProtect, Bytes(100, 0x55), true).tag(fixture::kDoAction, {0}, true).showFrame();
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
    frames[1].getVariable("s").getVariable("n").pushInteger(1).pushString("twice")
        .op(fixture::kActCallFunction).op(fixture::kActStringAdd).setVariable("s");
    frames[1].getVariable("n").pushInteger(50).op(fixture::kActLess2).ifTrue("top");
    frames[1].getVariable("s").trace();
    frames[2].gotoFrame(1);
    return fixture::movieWithActions(frames);
}

SeedList playerSeeds() {
    return {framesMovie(false), framesMovie(true), spriteMovie(), ownTagsMovie(), longTagsMovie(),
            scriptMovie()};
}
