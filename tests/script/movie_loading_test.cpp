// Movies loaded by scripts: into a clip (with their own characters and scripts), in place of
// level 0, replaced and unloaded again; hostile files refused or played as far as they go.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/movie_loading.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"
#include "engine/script/url_loading.h"
#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_output.h"
#include "tests/support/frame_screen.h"
#include "tests/support/shape_builder.h"
#include "tests/support/sound_builder.h"
#include "tests/support/url_fixture.h"

namespace {

using fixture::ActionBuilder;
using fixture::Bytes;
using fixture::Loading;

constexpr uint8_t kLoadInto = 0x40;

// A 40 x 40 pixel stage with the empty sprite "box" (id 1) at depth 3, 20 pixels right and down.
Bytes boxStage(bool withMusic = false) {
    fixture::MovieBuilder movie = fixture::whiteMovie(40, 40);
    if (withMusic) movie.tag(fixture::kDeviceMusic, Bytes{0, 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    fixture::MovieBuilder inner;
    inner.showFrame();
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(1, inner));
    FixedMatrix at;
    at.tx = 400;
    at.ty = 400;
    movie.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(3).id(1).name("box").matrix(at)));
    movie.showFrame();
    return movie.build();
}

// A square of 10 pixels at the origin, defined as character 1 (the stage's sprite id).
Bytes squareShape(uint8_t r, uint8_t g, uint8_t b) {
    fixture::ShapeBuilder shape;
    shape.style(shape.solidFill(r, g, b)).rect(0, 0, 200, 200);
    return shape.body(1, BoundsRect{0, 200, 0, 200});
}

// The sibling: a red square at depth 1; frame 0 marks its clip and _root and keeps a function
// of its own in _root; frame 1 marks its clip again.
Bytes squareMovie() {
    fixture::MovieBuilder movie = fixture::whiteMovie(40, 40);
    movie.tag(fixture::kDefineShape3, squareShape(255, 0, 0));
    movie.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).id(1)));
    ActionBuilder body;
    body.pushString("called").setVariable("_root.called");
    ActionBuilder first;
    first.pushString("yes").setVariable("seen");
    first.pushString("x").setVariable("_root.fromSquare");
    first.defineFunction("f", {}, body);
    first.pushString("_root.kept").getVariable("f").op(fixture::kActSetVariable);
    movie.tag(fixture::kDoAction, first.doAction());
    movie.showFrame();
    ActionBuilder second;
    second.pushString("2").setVariable("second");
    movie.tag(fixture::kDoAction, second.doAction());
    movie.showFrame();
    return movie.build();
}

int32_t registeredTimelines(SPlayer* p) {
    int32_t n = 0;
    for (Timeline* t = p->display.timelines; t; t = t->next) ++n;
    return n;
}

// Runs an action block on level 0's timeline now.
void runOnRoot(Loading& l, const ActionBuilder& actions) {
    const Bytes bytes = actions.doAction();
    queueTimelineActions(l.player.root(), bytes.data(), int32_t(bytes.size()));
    runQueuedActions(l.player.get());
}

TEST(MovieLoading, ASiblingMoviePlaysInsideTheClipWithItsOwnCharactersAndScripts) {
    Loading l(boxStage(), false);
    l.folder.write("movies/square.kwa", squareMovie());
    fixture::FrameScreen screen(40, 40, 16);
    screen.start(l.player, kQualityLow);
    EXPECT_EQ(screen.rgb(25, 25), 0xFFFFFFu);

    l.request("square.kwa", "box", kLoadInto);
    DisplayNode* box = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->loadedMovie, nullptr);
    EXPECT_STREQ(box->name, "box");
    EXPECT_EQ(box->matrix.tx, 400);
    EXPECT_EQ(box->timeline, &box->loadedMovie->root);
    EXPECT_EQ(box->loadedMovie->url, "square.kwa");
    DisplayNode* square = fixture::nodeAt(box, {1});
    ASSERT_NE(square, nullptr);
    // Character 1 of the stage is a sprite; the clip shows the sibling's own character 1.
    EXPECT_EQ(square->character->owner, box->loadedMovie);
    EXPECT_EQ(square->character->kind, kShapeKind);
    EXPECT_EQ(l.player->level0.url, "square.kwa");
    EXPECT_TRUE(l.player->level0.urlChanged);

    // The first frame's actions run at the next tick, before the loaded movie steps on.
    EXPECT_EQ(l.variable("box.seen"), "<unset>");
    l.player.tick();
    EXPECT_EQ(l.variable("box.seen"), "yes");
    EXPECT_EQ(l.variable("fromSquare"), "x");
    EXPECT_EQ(l.variable("box.second"), "<unset>");
    EXPECT_EQ(screen.rgb(25, 25), 0xFF0000u);
    EXPECT_EQ(screen.rgb(15, 15), 0xFFFFFFu);
    EXPECT_EQ(screen.rgb(31, 31), 0xFFFFFFu);
    l.player.tick();
    EXPECT_EQ(l.variable("box.second"), "2");
    EXPECT_EQ(screen.rgb(25, 25), 0xFF0000u);
}

TEST(MovieLoading, ReplacingAndUnloadingTheClipFreesTheLoadedMovie) {
    Loading l;
    l.folder.write("movies/square.kwa", squareMovie());
    l.folder.write("movies/stage.kwa", fixture::urlStage());
    const int32_t timelines = registeredTimelines(l.player.get());
    l.request("square.kwa", "box", kLoadInto);
    l.player.tick(3);
    EXPECT_EQ(l.variable("box.seen"), "yes");
    LoadedMovie* first = fixture::nodeAt(l.player.levelNode(), {3})->loadedMovie;
    ASSERT_NE(first, nullptr);
    ActionBuilder call;
    call.pushInteger(0).pushString("kept").op(fixture::kActCallFunction).op(fixture::kActPop);
    runOnRoot(l, call);
    EXPECT_EQ(l.variable("called"), "called");
    runOnRoot(l, ActionBuilder().pushString("no").setVariable("called"));

    // A second movie in its place: the sibling's own sprite "box" shows inside the clip.
    l.request("stage.kwa", "box", kLoadInto);
    DisplayNode* box = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(box->loadedMovie, nullptr);
    EXPECT_EQ(fixture::describeChildren(box), "3:1:box");
    l.player.tick(2);
    EXPECT_EQ(l.variable("box.title"), "the stage of the URL tests");
    EXPECT_EQ(l.variable("box.seen"), "<unset>");
    EXPECT_EQ(l.variable("box.box.title"), "<unset>");  // the inner sprite is a plain sprite

    // A file that is not there leaves an empty clip; the loaded movie and its timelines go.
    l.request("missing.kwa", "box", kLoadInto);
    box = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->loadedMovie, nullptr);
    EXPECT_EQ(box->character->id, 0xFFFC);
    EXPECT_EQ(box->firstChild, nullptr);
    l.player.tick();
    EXPECT_EQ(registeredTimelines(l.player.get()), timelines);

    // The function the first movie left in _root lost its body with the movie.
    runOnRoot(l, call);
    EXPECT_EQ(l.variable("called"), "no");

    // Loaded again and then removed by a script: the clip and its movie go together.
    l.request("square.kwa", "box", kLoadInto);
    l.player.tick();
    runOnRoot(l, ActionBuilder().pushString("box").op(fixture::kActRemoveSprite));
    l.player.tick();
    EXPECT_EQ(fixture::nodeAt(l.player.levelNode(), {3}), nullptr);
    EXPECT_EQ(registeredTimelines(l.player.get()), timelines - 1);
}

// An output that always takes what it is given, so that event sounds stay in the mixer.
class OpenOutput : public SoundOutput {
public:
    bool start() override { return true; }
    void pause() override {}
    void resume() override {}
    void stop() override {}
    int32_t framesWanted() override { return 64; }
    int32_t framesQueued() override { return 0; }
    void write(const int16_t*, int32_t) override {}
};

TEST(MovieLoading, TheSoundsOfAnUnloadedMovieStopWithIt) {
    fixture::MovieBuilder sibling;
    sibling.tag(fixture::kDefineSound, fixture::defineSoundBody(1, 0x3A, 2000, Bytes(4000, 0x10)));
    // Started by a sprite of the movie, the sound would outlive the sprite.
    fixture::SoundStart start;
    start.loops = 1000;
    fixture::MovieBuilder player;
    player.tag(fixture::kStartSound, fixture::startSoundBody(1, start)).showFrame();
    sibling.tag(fixture::kDefineSprite, fixture::spriteBody(2, player));
    sibling.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).id(2)));
    sibling.showFrame();
    OpenOutput output;  // outlives the player, which stops it
    Loading l(boxStage(), false);
    l.player.host.output = &output;
    startPlayer(l.player.get());
    l.folder.write("movies/sound.kwa", sibling.build());
    l.request("sound.kwa", "box", kLoadInto);
    l.player.tick(2);
    ASSERT_NE(l.player->mixer.channels, nullptr);
    l.request("missing.kwa", "box", kLoadInto);
    EXPECT_EQ(l.player->mixer.channels, nullptr);
    l.player.tick(2);
}

TEST(MovieLoading, LoadingIntoLevel0ReplacesTheWholeMovie) {
    Loading l(boxStage(true), false);
    fixture::MovieHeader header;
    header.frame = BoundsRect{0, 800, 0, 800};  // 40 x 40 pixels
    header.rate = 24 << 8;
    fixture::MovieBuilder next(header);
    next.tag(fixture::kSetBackgroundColor, fixture::Writer().rgb(0, 0, 255).take());
    next.tag(fixture::kDefineShape3, squareShape(0, 255, 0));
    next.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).id(1)));
    next.tag(fixture::kDoAction, ActionBuilder().pushString("yes").setVariable("started").doAction());
    next.showFrame();
    next.showFrame();
    l.folder.write("movies/next.kwa", next.build());
    fixture::FrameScreen screen(40, 40, 16);
    screen.start(l.player, kQualityLow);
    SPlayer& p = *l.player.get();
    EXPECT_NE(p.deviceSound.object, nullptr);

    l.request("next.kwa", "_level0", kLoadInto);
    EXPECT_EQ(p.deviceSound.object, nullptr);  // the old movie's music went with it
    EXPECT_EQ(p.level0.url, "next.kwa");
    EXPECT_TRUE(p.level0.urlChanged);
    EXPECT_TRUE(p.started);
    EXPECT_TRUE(p.timerRunning);
    EXPECT_EQ(p.level0.framePeriod, 41);
    EXPECT_EQ(fixture::describeChildren(l.player.levelNode()), "1:1:-");
    l.player.tick();
    EXPECT_EQ(l.variable("started"), "yes");
    EXPECT_EQ(l.player.root().currentFrame, 0);
    EXPECT_EQ(screen.rgb(5, 5), 0x00FF00u);
    EXPECT_EQ(screen.rgb(20, 20), 0x0000FFu);
    l.player.tick();
    EXPECT_EQ(l.player.root().currentFrame, 1);

    // "_root" stands for level 0 too; a file that is refused leaves an empty stage.
    l.request("../next.kwa", "_root", kLoadInto);
    EXPECT_FALSE(p.started);
    EXPECT_FALSE(p.timerRunning);
    EXPECT_EQ(p.level0.url, "../next.kwa");
    EXPECT_EQ(l.player.levelNode(), nullptr);
    l.player.tick(2);
    EXPECT_EQ(l.player.levelNode(), nullptr);
}

// Files that are no movie, or are cut short, or lie about their sizes.
struct HostileSibling {
    const char* name;
    Bytes bytes;
};

std::vector<HostileSibling> hostileSiblings() {
    const Bytes square = squareMovie();
    std::vector<HostileSibling> out;
    out.push_back({"cut in half", Bytes(square.begin(), square.begin() + long(square.size() / 2))});
    out.push_back({"cut after the header", Bytes(square.begin(), square.begin() + 30)});
    Bytes junk(200, 0xA5);
    junk[0] = 'K', junk[1] = 'W', junk[2] = 'A', junk[3] = 5;
    out.push_back({"junk after the signature", junk});
    junk[2] = 'C';
    out.push_back({"a compressed image of junk", junk});
    Bytes six = square;
    six[3] = 6;
    out.push_back({"version 6", six});
    fixture::MovieHeader header;
    header.declaredLength = 1 << 30;
    fixture::MovieBuilder huge(header);
    huge.showFrame();
    out.push_back({"a declared length of 1 GB", huge.build()});
    fixture::MovieBuilder lying;
    lying.raw(fixture::tagHeader(fixture::kDefineShape3, 0x7FFFFFF0, true));
    lying.raw({1, 0, 0});
    out.push_back({"a tag running past the end", lying.build()});
    out.push_back({"an empty file", {}});
    out.push_back({"a container without its payload", Bytes{'C', 'M', 'P', 1, 0, 0, 0, 0}});
    return out;
}

TEST(MovieLoading, HostileSiblingsAreRefusedOrPlayAsFarAsTheyGo) {
    for (const HostileSibling& sibling : hostileSiblings()) {
        SCOPED_TRACE(sibling.name);
        for (const char* target : {"box", "_level1", "_level0"}) {
            SCOPED_TRACE(target);
            Loading l(boxStage());
            l.folder.write("movies/bad.kwa", sibling.bytes);
            l.request("bad.kwa", target, kLoadInto);
            l.player.tick(3);
            if (target[0] == 'b') {
                DisplayNode* box = fixture::nodeAt(l.player.levelNode(), {3});
                ASSERT_NE(box, nullptr);
                EXPECT_STREQ(box->name, "box");
            }
            l.request("bad.kwa", target, kLoadInto);
            l.player.tick();
        }
    }
}

TEST(MovieLoading, AMovieThatLoadsItselfFromItsUnloadActionsComesToAnEnd) {
    fixture::MovieBuilder self = fixture::whiteMovie(40, 40);
    fixture::MovieBuilder inner;
    inner.showFrame();
    self.tag(fixture::kDefineSprite, fixture::spriteBody(2, inner));
    ActionBuilder reload;
    reload.pushString("self.kwa").pushString("_root.box").getUrl2(kLoadInto);
    self.tag(fixture::kPlaceObject2,
             fixture::placeObject2(fixture::Place(1).id(2).clipActions(
                 fixture::clipActions({{kClipUnload, reload.doAction()}}))));
    self.tag(fixture::kDoAction, reload.doAction());
    self.showFrame();
    Loading l;
    l.folder.write("movies/self.kwa", self.build());
    l.request("self.kwa", "box", kLoadInto);
    l.player.tick(6);
    int fetches = 0;
    for (const std::string& call : l.player.host.phoneCalls) fetches += call.rfind("fetchUrl", 0) == 0;
    // Each frame's load set off loads from unload actions, a few deep at most.
    EXPECT_GT(fetches, 7);
    EXPECT_LE(fetches, 1 + 6 * (kMaxLoadNesting + 1));
    DisplayNode* box = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->loadedMovie, nullptr);
}

}  // namespace
