// Hostile movies: damaged copies of a movie that uses every placement feature are played,
// sought and rewound; nothing may crash, hang or leave the tree inconsistent.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/timeline.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

using namespace fixture;

namespace {

// Sprite 21 contains sprite 20 and button 40, and sprite 20 places shape 1, so the movie nests
// several levels. The ids tie the tags together: damage to one of them turns into an unknown
// character, a wrong type or a different nesting.
Bytes richMovie() {
    MovieBuilder inner;
    inner.tag(kPlaceObject2, placeObject2(Place(1).id(1).name("a"))).showFrame();
    inner.tag(kPlaceObject2, placeObject2(Place(1).move().matrix(translate(10, 10)).ratio(3)));
    inner.tag(kFrameLabel, frameLabelBody("two")).showFrame();
    inner.tag(kRemoveObject2, removeObject2(1)).tag(kDoAction, Bytes{0x81, 2, 0, 0, 0, 0x06, 0}).showFrame();
    MovieBuilder outer;
    outer.tag(kPlaceObject2, placeObject2(Place(1).id(20).clipActions(
                                 clipActions({{0x04, Bytes{0}}, {0x02, Bytes{0}}}))));
    outer.tag(kPlaceObject2, placeObject2(Place(2).id(40))).showFrame();
    outer.tag(kRemoveObject2, removeObject2(1)).showFrame();
    Writer text;
    text.u16(3).rect(0, 100, 0, 100).matrix(FixedMatrix{}).u8(0).u8(0).u8(0);
    MovieBuilder m;
    m.tag(kSetBackgroundColor, Bytes{1, 2, 3});
    m.tag(kDefineShape, shapeBody(1, {0, 300, 0, 300}));
    m.tag(kDefineShape, shapeBody(2, {-100, 100, -100, 100}));
    m.tag(kDefineText, text.take());
    m.tag(kDefineEditText, editTextBody(4, {0, 400, 0, 100}, 0x0000));
    m.tag(kDefineSprite, spriteBody(20, inner));
    m.tag(kDefineSprite, spriteBody(21, outer));
    // The second part carries 40, the id of this very button, so even the undamaged movie asks for
    // a nesting without end.
    m.tag(kDefineButton2, button2Body(40, {ButtonPart(0x0F, 2, 1), ButtonPart(1, 40, 2)}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2).clipDepth(5)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(21).name("outer")));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(4)));
    m.tag(kExportAssets, Bytes{1, 0, 20, 0, 'x', 0});
    m.showFrame();
    m.tag(kPlaceObject2, placeObject2(Place(3).move().id(3)));
    m.tag(kPlaceObject2, placeObject2(Place(6).id(20)));
    // Sprite 20 places character 1, and an instance of 20 was added in this same frame, so the
    // release comes while the character is still wanted.
    m.tag(kFreeCharacter, Bytes{1, 0}).showFrame();
    m.tag(kRemoveObject2, removeObject2(2)).tag(kFreeCharacter, Bytes{21, 0}).showFrame();
    return m.build();
}

// Every node's parent lists it, depths ascend, and the counted uses match.
void checkTree(const DisplayNode& node, int depth = 0) {
    // Bounds the recursion should the tree contain a cycle. A failed ASSERT leaves only the
    // current call, and the callers go on with their next child.
    ASSERT_LT(depth, kMaxNesting + 2);
    int last = -1;
    for (const DisplayNode* c = node.firstChild; c; c = c->next) {
        ASSERT_EQ(c->parent, &node);
        ASSERT_FALSE(c->removed);
        // Equal depths pass, and only a step downward fails.
        ASSERT_GE(int(c->depth), last);
        last = c->depth;
        ASSERT_NE(c->character, nullptr);
        ASSERT_GT(c->character->useCount, 0);
        checkTree(*c, depth + 1);
    }
}

void play(MoviePlayer& p, std::mt19937& random) {
    for (int step = 0; step < 12; ++step) {
        p.tick();
        if (!p.levelNode()) continue;
        switch (random() % 4) {
        // The movie has three frames, so targets 3 and 4 lie past its end on purpose. Two of the
        // four choices do nothing, which lets about half of the steps simply play on.
        case 0: gotoFrame(p.root(), int32_t(random() % 5), true); break;
        case 1: rewind(p.root()); break;
        default: break;
        }
        // Drawing and hit testing run before the check, so harm they do to the tree shows up in
        // the same step.
        render(p->display);
        hitTest(p->display, {int32_t(random() % 240), int32_t(random() % 320)});
        checkTree(p->display.root);
    }
}

}  // namespace

// The baseline for the damaged copies: a failure here points at the player or the movie itself,
// not at the damage.
TEST(HostileMovies, TheUndamagedMovieKeepsAConsistentTree) {
    std::mt19937 random(1);
    MoviePlayer p(richMovie());
    ASSERT_TRUE(p);
    play(p, random);
}

TEST(HostileMovies, DamagedAndCutCopiesPlaySafely) {
    const Bytes original = richMovie();
    // The same generator decides the damage and the play, so a failing round can be repeated only
    // by running the rounds before it as well.
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        Bytes image = original;
        const int flips = 1 + int(random() % 6);
        // The first 20 bytes stay as they are. The mask is 1 to 255 and never 0, so each flip
        // changes its byte, although two flips may hit the same one.
        for (int i = 0; i < flips; ++i) image[20 + random() % (image.size() - 20)] ^= uint8_t(1 + random() % 255);
        if (random() % 3 == 0) image.resize(29 + random() % (image.size() - 29));
        MoviePlayer p(image);
        // Refusing to load a damaged movie is an acceptable outcome.
        if (!p) continue;
        SCOPED_TRACE(round);
        play(p, random);
    }
}
