// Timelines: frames, gotos forward and backward, looping, labels, actions and the own tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/lyrics.h"
#include "engine/core/timeline.h"
#include "engine/script/action_queue.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

using namespace fixture;

namespace {

// A DoAction body whose first byte tells the frames apart: an action code that does nothing
// useful (0x00 is End, so the marker is a Pop-less no-op code followed by End).
Bytes marked(uint8_t marker) { return Bytes{0x06, marker, 0x00}; }

// The first marker bytes of the lists queued on the main queue and not yet run.
std::string queuedMarkers(SPlayer& p) {
    // The counters run on without being reduced, and the mask turns them into a slot. Comparing
    // with != stays right even when they wrap. The marker is the second byte of a list and is
    // printed as a digit, so marker 7 gives "7", and only 0 to 9 read well.
    const ActionQueue& q = p.script.mainQueue;
    std::string out;
    for (uint32_t n = q.readCount; n != q.writeCount; ++n) {
        const ActionEntry& e = q.entries[n & q.mask];
        if (e.actions && e.length >= 2) out += char('0' + e.actions[1]);
    }
    return out;
}

// Moves the read counter up to the write counter, so the waiting lists are forgotten without being
// run and the next check sees only what was queued after it.
void dropQueued(SPlayer& p) {
    ActionQueue& q = p.script.mainQueue;
    q.readCount = q.writeCount;
}

// The root has a single frame with the sprite at depth 1. The sprite's second frame has no label,
// so a search has to pass over it.
MovieBuilder threeFrameSpriteMovie() {
    MovieBuilder inner;
    inner.tag(kFrameLabel, frameLabelBody("one")).showFrame();
    inner.showFrame();
    inner.tag(kFrameLabel, frameLabelBody("Third")).showFrame();
    MovieBuilder m;
    m.tag(kDefineSprite, spriteBody(10, inner));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10).name("clip")));
    m.showFrame();
    return m;
}

}  // namespace

// Loading alone shows frame 0 and leaves playing set. It is the first tick that finds no further
// frame and clears it.
TEST(Timeline, AOneFrameMovieStopsPlayingAtTheFirstTick) {
    MovieBuilder m;
    m.tag(kProtect, Bytes(8)).showFrame();
    MoviePlayer p(m.build());
    ASSERT_TRUE(p);
    EXPECT_EQ(p.root().currentFrame, 0);
    EXPECT_TRUE(p.root().playing);
    p.tick();
    EXPECT_EQ(p.root().currentFrame, 0);
    EXPECT_FALSE(p.root().playing);
}

TEST(Timeline, AThreeFrameSpriteLoopsAndSaysSo) {
    MovieBuilder m = threeFrameSpriteMovie();
    MoviePlayer p(m.build());
    Timeline* sprite = nodeAt(p.levelNode(), {1})->timeline;
    ASSERT_NE(sprite, nullptr);
    std::vector<int> frames{sprite->currentFrame};
    for (int i = 0; i < 5; ++i) {
        p.tick();
        frames.push_back(sprite->currentFrame);
        // After the second tick the sprite is on its last frame, which does not count as a loop
        // yet. The third tick goes back to frame 0 and sets the flag.
        if (i == 1) {
            EXPECT_FALSE(sprite->looped);
        }
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_TRUE(sprite->looped);
    EXPECT_TRUE(sprite->playing);
}

TEST(Timeline, LabelsAreFoundWithoutRegardToCase) {
    MoviePlayer p(threeFrameSpriteMovie().build());
    Timeline& sprite = *nodeAt(p.levelNode(), {1})->timeline;
    // The search has to look through later frames, so the test checks that it puts the reader back
    // and leaves the current frame's label alone. Otherwise playing would go on from the wrong
    // tag.
    const int32_t pos = sprite.reader.pos;
    EXPECT_EQ(findLabel(sprite, "tHIRD"), 2);
    EXPECT_EQ(findLabel(sprite, "ONE"), 0);
    EXPECT_EQ(findLabel(sprite, "missing"), -1);
    EXPECT_EQ(sprite.reader.pos, pos);
    EXPECT_STREQ(sprite.frameLabel, "one");
}

TEST(Timeline, ALabelWithoutItsEndInsideTheTagIsNoLabel) {
    MovieBuilder inner;
    // Four letters and no terminating zero. The label must be dropped rather than read on into the
    // next tag, and the search must still get past it to find the second frame's label.
    inner.tag(kFrameLabel, Bytes{'o', 'p', 'e', 'n'}).showFrame();
    inner.tag(kFrameLabel, frameLabelBody("b")).showFrame();
    MovieBuilder m;
    m.tag(kDefineSprite, spriteBody(10, inner));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10)));
    m.showFrame();
    MoviePlayer p(m.build());
    ASSERT_TRUE(p);
    Timeline& sprite = *nodeAt(p.levelNode(), {1})->timeline;
    EXPECT_EQ(sprite.frameLabel, nullptr);
    EXPECT_EQ(findLabel(sprite, "open"), -1);
    EXPECT_EQ(findLabel(sprite, "B"), 1);
}

TEST(Timeline, ASeekingGotoRunsOnlyTheTargetFramesActions) {
    MovieBuilder m;
    m.tag(kDoAction, marked(0)).showFrame();
    m.tag(kDoAction, marked(1)).showFrame();
    m.tag(kDoAction, marked(2)).showFrame();
    m.tag(kDoAction, marked(3)).showFrame();
    // The false leaves the queued lists waiting instead of running them, which is what makes them
    // visible to queuedMarkers.
    MoviePlayer p(m.build(), false);
    ASSERT_TRUE(p);
    EXPECT_EQ(queuedMarkers(*p.get()), "0");
    dropQueued(*p.get());
    gotoFrame(p.root(), 2, true);
    EXPECT_EQ(p.root().currentFrame, 2);
    EXPECT_EQ(queuedMarkers(*p.get()), "2");
    dropQueued(*p.get());
    gotoFrame(p.root(), 1, true);  // backward: rebuilt from the first frame
    EXPECT_EQ(p.root().currentFrame, 1);
    EXPECT_EQ(queuedMarkers(*p.get()), "1");
    dropQueued(*p.get());
    gotoFrame(p.root(), 3, false);  // without seek every passed frame runs
    EXPECT_EQ(queuedMarkers(*p.get()), "23");
}

// Going from frame 3 back to frame 0 compares what stands there with what frame 0 wants. Depth 1
// is unchanged and stays, the sprite at depth 2 stays although it was moved to 70, the shape at
// depth 3 was moved to 50 and is replaced, and depth 4 did not exist yet and goes.
TEST(Timeline, ABackwardGotoKeepsUnchangedInstances) {
    MovieBuilder m;
    m.tag(kDefineShape, shapeBody(1, {0, 100, 0, 100}));
    m.tag(kDefineShape, shapeBody(2, {0, 100, 0, 100}));
    MovieBuilder inner;
    inner.showFrame().showFrame();
    m.tag(kDefineSprite, spriteBody(10, inner));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(10).name("kept")));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(2)));
    m.showFrame();
    m.tag(kPlaceObject2, placeObject2(Place(3).move().matrix(translate(50, 0))));
    m.tag(kPlaceObject2, placeObject2(Place(2).move().matrix(translate(70, 0))));
    m.tag(kPlaceObject2, placeObject2(Place(4).id(1)));
    m.showFrame().showFrame().showFrame();
    MoviePlayer p(m.build());
    DisplayNode* shape = nodeAt(p.levelNode(), {1});
    DisplayNode* sprite = nodeAt(p.levelNode(), {2});
    DisplayNode* moved = nodeAt(p.levelNode(), {3});
    p.tick(3);
    ASSERT_EQ(p.root().currentFrame, 3);
    Timeline* spriteTimeline = sprite->timeline;
    // Set by hand as a mark: had the sprite been restarted or built anew, this would read 0 after
    // the goto.
    spriteTimeline->currentFrame = 1;  // its state survives
    EXPECT_EQ(describeChildren(p.levelNode()), "1:1:- 2:10:kept 3:2:- 4:1:-");
    gotoFrame(p.root(), 0, true);
    EXPECT_EQ(describeChildren(p.levelNode()), "1:1:- 2:10:kept 3:2:-");
    EXPECT_EQ(nodeAt(p.levelNode(), {1}), shape);
    EXPECT_EQ(nodeAt(p.levelNode(), {2}), sprite);
    EXPECT_EQ(sprite->timeline, spriteTimeline);
    EXPECT_EQ(sprite->matrix.tx, 0);  // a kept sprite takes the frame's transform
    EXPECT_EQ(spriteTimeline->currentFrame, 1);
    EXPECT_NE(nodeAt(p.levelNode(), {3}), moved);  // another transform: a new instance
    EXPECT_EQ(nodeAt(p.levelNode(), {3})->matrix.tx, 0);
}

// Frame 100 of a two-frame movie ends on index 1, with and without seeking, and the second call
// already starts there. A negative target is taken as frame 0.
TEST(Timeline, AGotoPastTheLastFrameStopsAtTheEnd) {
    MovieBuilder m;
    m.tag(kProtect, Bytes(8)).showFrame().showFrame();
    MoviePlayer p(m.build());
    ASSERT_TRUE(p);
    EXPECT_EQ(gotoFrame(p.root(), 100, true), kStepEnded);
    EXPECT_EQ(p.root().currentFrame, 1);
    EXPECT_EQ(gotoFrame(p.root(), 100, false), kStepEnded);
    gotoAndStop(p.root(), -4);
    EXPECT_EQ(p.root().currentFrame, 0);
    EXPECT_FALSE(p.root().playing);
}

TEST(Timeline, ASpriteCutOffMidTagStaysWhereItIs) {
    MovieBuilder inner;
    inner.tag(kDefineShape, shapeBody(1, {0, 10, 0, 10})).showFrame();
    // The header promises 40 bytes of body but three follow, and no end tag closes the sprite.
    inner.raw(tagHeader(kPlaceObject2, 40, false)).raw(Bytes{0x02, 1, 0}).withoutEnd();
    // The sprite body is put together by hand so that it can state two frames while its tags
    // supply only one.
    Writer body;
    body.u16(10).u16(2).bytes(inner.tagStream());
    MovieBuilder m;
    m.tag(kDefineSprite, body.take());
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10)));
    m.showFrame().showFrame();
    MoviePlayer p(m.build());
    DisplayNode* sprite = nodeAt(p.levelNode(), {1});
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->timeline->currentFrame, 0);
    p.tick(4);
    EXPECT_EQ(nodeAt(p.levelNode(), {1}), sprite);
    EXPECT_EQ(sprite->timeline->currentFrame, 0);
    // The cut-off placement must not be carried out in part, so no child may appear.
    EXPECT_EQ(sprite->firstChild, nullptr);
}

// The shape arrives in the second frame, so going back has to take it away again, not just reset
// the frame number.
TEST(Timeline, RewindReturnsToTheFirstFrame) {
    MovieBuilder m;
    m.tag(kDefineShape, shapeBody(1, {0, 10, 0, 10})).showFrame();
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1))).showFrame();
    MoviePlayer p(m.build());
    p.tick();
    EXPECT_EQ(describeChildren(p.levelNode()), "1:1:-");
    rewind(p.root());
    EXPECT_EQ(p.root().currentFrame, 0);
    EXPECT_EQ(describeChildren(p.levelNode()), "");
}

TEST(FileInformation, TheFirstTagFillsTheFourStringsAndLaterOnesAreIgnored) {
    Writer first;
    // Both a newline and a zero end a string: the newline parts Title from Author, the zero parts
    // Author from Co, and End has neither behind it.
    first.ucs2(u"Title\nAuthor").u16(0).ucs2(u"Co\nEnd");  // the fourth runs to the tag's end
    Writer second;
    second.ucs2(u"Other\n\n\n\n");
    MovieBuilder m;
    m.tag(kFileInfo, first.take()).showFrame();
    m.tag(kFileInfo, second.take()).showFrame();
    MoviePlayer p(m.build());
    p.tick();
    // Collects 16-bit units up to the zero. A null pointer gives an empty string, so an unset
    // entry fails the comparison instead of crashing.
    auto text = [](const uint16_t* s) {
        std::u16string out;
        for (; s && *s; ++s) out += char16_t(*s);
        return out;
    };
    ASSERT_NE(p->fileInfo[3], nullptr);
    EXPECT_EQ(text(p->fileInfo[0]), u"Title");
    EXPECT_EQ(text(p->fileInfo[1]), u"Author");
    EXPECT_EQ(text(p->fileInfo[2]), u"Co");
    EXPECT_EQ(text(p->fileInfo[3]), u"End");
}

// 200 is the last count accepted. With 201 the whole track is dropped rather than shortened, so
// lyrics stays null.
TEST(Lyrics, ATrackOfMoreThan200EntriesIsIgnored) {
    for (int count : {200, 201}) {
        Writer w;
        w.u16(uint32_t(count));
        for (int i = 0; i < count; ++i) w.u16(uint32_t(i)).u16(uint32_t(i + 1)).u32(0xFF).ucs2(u"la").u16(0);
        MovieBuilder m;
        m.tag(kLyrics, w.take()).showFrame();
        MoviePlayer p(m.build());
        EXPECT_EQ(p->level0.lyrics != nullptr, count == 200) << count;
    }
}

TEST(Timeline, EnterFrameHandlersAreQueuedEveryTick) {
    MovieBuilder inner;
    inner.showFrame();
    MovieBuilder m;
    m.tag(kDefineSprite, spriteBody(10, inner));
    // The two handlers carry different markers, so the queue shows which one fired: 5 belongs to
    // the block for placement, 7 to the one for each frame.
    const Bytes events = clipActions({{0x02, marked(7)}, {0x01, marked(5)}});
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10).clipActions(events)));
    m.showFrame();
    MoviePlayer p(m.build(), false);
    DisplayNode* sprite = nodeAt(p.levelNode(), {1});
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(queuedMarkers(*p.get()), "5");  // the load block, at placement
    dropQueued(*p.get());
    // Calls the sprite's own timeline directly. The sprite has one frame and nowhere to go, yet
    // its handler must be queued on both calls.
    advance(*sprite->timeline);
    advance(*sprite->timeline);
    EXPECT_EQ(queuedMarkers(*p.get()), "77");
}
