// The display list: placement rules, moves, removal, nesting limits, dirty rectangles, layout,
// the render traversal and hit testing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/display_dirty.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/timeline.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

using namespace fixture;

namespace {

// Shapes 1 to 3, a sprite 10 that shows shape 1, and whatever the test adds.
MovieBuilder stage() {
    MovieBuilder m;
    // Bounds are in twips, 20 to a pixel: shape 1 is 10 pixels wide, shape 2 is 20 and shape 3 is
    // 5. The tests below rely on these sizes and ids.
    m.tag(kDefineShape, shapeBody(1, {0, 200, 0, 200}));
    m.tag(kDefineShape, shapeBody(2, {0, 400, 0, 400}));
    m.tag(kDefineShape, shapeBody(3, {0, 100, 0, 100}));
    MovieBuilder inner;
    inner.tag(kPlaceObject2, placeObject2(Place(1).id(1))).showFrame();
    m.tag(kDefineSprite, spriteBody(10, inner));
    return m;
}

PlaceInfo scriptPlacement(CharacterDef* def, uint16_t depth) {
    PlaceInfo info;
    // The matrix flag is set while the matrix keeps its default, so a placed node starts with tx
    // at 0.
    info.flags = kPlaceCharacter | kPlaceMatrix;
    info.character = def;
    info.depth = depth;
    // This marks the node as the script's, which decides how an occupied depth and later timeline
    // moves are treated.
    info.scriptOwned = 1;
    return info;
}

}  // namespace

TEST(Placement, ATimelinePlacementAtAnOccupiedDepthGoesBelowTheOldOne) {
    MovieBuilder m = stage();
    m.tag(kPlaceObject2, placeObject2(Place(5).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(5).id(2)));
    m.showFrame();
    MoviePlayer p(m.build());
    // Children read as depth:character:name in list order, so the newer shape 2 stands before
    // shape 1 and both stay at depth 5.
    EXPECT_EQ(describeChildren(p.levelNode()), "5:2:- 5:1:-");
}

TEST(Placement, AScriptPlacementAboveTheScriptDepthReplaces) {
    MoviePlayer p(stage().showFrame().build());
    LoadedMovie& movie = p->level0;
    // The same depth is used twice. One node must remain, whereas two timeline placements at one
    // depth would leave two.
    placeNode(*p.levelNode(), scriptPlacement(findCharacter(movie, 1), 16385));
    placeNode(*p.levelNode(), scriptPlacement(findCharacter(movie, 2), 16385));
    EXPECT_EQ(describeChildren(p.levelNode()), "16385:2:-");
}

TEST(Placement, UnnamedSpritesAreNumberedAndNamedOnesKeepTheirName) {
    MovieBuilder m = stage();
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(10).name("hero")));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(10)));
    m.tag(kPlaceObject2, placeObject2(Place(4).id(1)));
    m.showFrame();
    MoviePlayer p(m.build());
    // The counter advances for unnamed sprites alone: neither "hero" nor the shape at depth 4
    // takes a number, so depth 3 gets instance2.
    EXPECT_EQ(describeChildren(p.levelNode()),
              "1:10:instance1[1:1:-] 2:10:hero[1:1:-] 3:10:instance2[1:1:-] 4:1:-");
}

TEST(Placement, UndefinedCharactersAndEmptyDepthsChangeNothing) {
    MovieBuilder m = stage();
    // Placing ids 99 and 98, removing from empty depths 7 and 8, and moving an empty depth 9 must
    // each leave the list as it was.
    m.tag(kPlaceObject2, placeObject2(Place(1).id(99)));
    m.tag(kPlaceObject, placeObject(98, 2));
    m.tag(kRemoveObject2, removeObject2(7));
    m.tag(kRemoveObject, removeObject(1, 8));
    m.tag(kPlaceObject2, placeObject2(Place(9).move().matrix(translate(5, 5))));
    // A valid placement at the end shows that the tags before it didn't stop the reading of the
    // frame.
    m.tag(kPlaceObject2, placeObject2(Place(3).id(3)));
    m.showFrame();
    MoviePlayer p(m.build());
    EXPECT_EQ(describeChildren(p.levelNode()), "3:3:-");
}

TEST(Placement, PlaceObjectReadsMatrixAndOptionalColourTransform) {
    Writer w;
    ColorXform cx;
    cx.flags = kCxHasMul;
    cx.rMul = 128;
    // The tag holds the character id, the depth, the matrix and a colour transform without alpha,
    // in this order.
    w.u16(1).u16(4).matrix(translate(40, -20)).cxform(cx, false);
    MovieBuilder m = stage();
    m.tag(kPlaceObject, w.take()).showFrame();
    MoviePlayer p(m.build());
    DisplayNode* n = nodeAt(p.levelNode(), {4});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->matrix.tx, 40);
    EXPECT_EQ(n->matrix.ty, -20);
    // Multipliers count in 1/256: 128 halves red, and 256 leaves green unchanged.
    EXPECT_EQ(n->cxform.rMul, 128);
    EXPECT_EQ(n->cxform.gMul, 256);
}

TEST(Moves, ReplaceTheCharacterOnlyBetweenCompatibleKinds) {
    struct Case {
        const char* what;
        uint16_t placed;
        uint16_t moved;
        uint16_t shown;
    };
    // Shapes and edit texts replace each other, but a change to or from a sprite is refused and
    // the old character stays.
    const Case cases[] = {
        {"shape for shape", 1, 2, 2},
        {"sprite for shape", 1, 10, 1},
        {"shape for sprite", 10, 1, 10},
        {"edit text for shape", 1, 20, 20},
        {"shape for edit text", 20, 1, 1},
        {"edit text for sprite", 10, 20, 10},
    };
    for (const Case& c : cases) {
        MovieBuilder m = stage();
        m.tag(kDefineEditText, editTextBody(20, {0, 100, 0, 20}, 0x0100));
        m.tag(kPlaceObject2, placeObject2(Place(1).id(c.placed)));
        // The move also carries a matrix and a ratio, to show that these apply even where the
        // change of character is refused.
        m.tag(kPlaceObject2, placeObject2(Place(1).id(c.moved).move().matrix(translate(60, 0)).ratio(9)));
        m.showFrame();
        MoviePlayer p(m.build());
        DisplayNode* n = nodeAt(p.levelNode(), {1});
        ASSERT_NE(n, nullptr) << c.what;
        EXPECT_EQ(n->character->id, c.shown) << c.what;
        EXPECT_EQ(n->matrix.tx, 60) << c.what;
        EXPECT_EQ(n->ratio, 9) << c.what;
    }
}

namespace {

// Edit-text fields as the text code would make them: counted, and a token in the node.
struct FieldLog {
    static inline int created = 0;
    static inline int freed = 0;
    // The address serves as a recognisable value to compare with; it is never followed as a field.
    static inline EditTextField* const kToken = reinterpret_cast<EditTextField*>(&created);
    static bool create(void*, DisplayNode& node, bool) {
        // Counting calls as well as setting the token reveals a field that is made twice for one
        // swap.
        ++created;
        node.editText = kToken;
        return true;
    }
    static void free(void*, DisplayNode& node) {
        ++freed;
        node.editText = nullptr;
    }
};

}  // namespace

TEST(Moves, AnEditTextSwappedInGetsAFieldAndOneSwappedOutLosesIt) {
    MovieBuilder m = stage();
    m.tag(kDefineEditText, editTextBody(20, {0, 100, 0, 20}, 0x0100));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1))).showFrame();
    m.tag(kPlaceObject2, placeObject2(Place(1).id(20).move())).showFrame();
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1).move())).showFrame();
    MoviePlayer p(m.build());
    // The counters are static and outlive a test, so they start again from zero here.
    FieldLog::created = FieldLog::freed = 0;
    // The hooks go in after frame 1 has been played, so the count covers just the swap in frame 2.
    p->display.hooks.createEditText = FieldLog::create;
    p->display.hooks.freeEditText = FieldLog::free;
    // The same node is checked after both ticks, because a move changes the character in place and
    // keeps the node.
    DisplayNode* n = nodeAt(p.levelNode(), {1});
    ASSERT_NE(n, nullptr);

    p.tick();
    EXPECT_EQ(n->character->id, 20);
    EXPECT_EQ(n->editText, FieldLog::kToken);
    EXPECT_EQ(FieldLog::created, 1);
    // Set by hand as if the user were typing in the field. Swapping it out must clear these
    // references, or they would point at a node without a field.
    p->focusedText = n;
    p->textInput.field = n;
    p->textInput.hasKeyboard = true;

    p.tick();
    EXPECT_EQ(n->character->id, 1);
    EXPECT_EQ(n->editText, nullptr);
    EXPECT_EQ(FieldLog::freed, 1);
    EXPECT_EQ(p->focusedText, nullptr);
    EXPECT_EQ(p->textInput.field, nullptr);
    EXPECT_FALSE(p->textInput.hasKeyboard);
    // The hooks are removed while the player still lives, so its destruction doesn't call the log.
    p->display.hooks.createEditText = nullptr;
    p->display.hooks.freeEditText = nullptr;
}

TEST(Moves, LeaveScriptOwnedInstancesAlone) {
    MoviePlayer p(stage().showFrame().build());
    LoadedMovie& movie = p->level0;
    // The script's node sits at depth 3, within reach of an ordinary timeline move.
    DisplayNode* n = placeNode(*p.levelNode(), scriptPlacement(findCharacter(movie, 1), 3));
    ASSERT_NE(n, nullptr);
    // scriptOwned is left at its default, so this stands for a move from the timeline.
    PlaceInfo move;
    move.flags = kPlaceMove | kPlaceMatrix;
    move.depth = 3;
    move.matrix = translate(100, 100);
    modifyNode(*p.levelNode(), move);
    EXPECT_EQ(n->matrix.tx, 0);
}

TEST(Nesting, ASpriteThatPlacesItselfIsRefused) {
    // Frame 1 of sprite 30 places sprite 30: without a check each new instance would build another
    // one inside itself.
    MovieBuilder self;
    self.tag(kPlaceObject2, placeObject2(Place(1).id(30))).showFrame();
    MovieBuilder a;  // 31 places 32, which places 31 again
    a.tag(kPlaceObject2, placeObject2(Place(1).id(32))).showFrame();
    MovieBuilder b;
    b.tag(kPlaceObject2, placeObject2(Place(1).id(31))).showFrame();
    MovieBuilder m;
    m.tag(kDefineSprite, spriteBody(30, self));
    m.tag(kDefineSprite, spriteBody(31, a));
    m.tag(kDefineSprite, spriteBody(32, b));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(30)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(31)));
    // Two frames let the movie loop: three ticks from frame 1 play frames 2, 1 and 2, so the
    // placements run a second time.
    m.showFrame().showFrame();
    MoviePlayer p(m.build());
    // Sprite 32 inside 31 is allowed, but 31 inside that 32 is refused, as it is already among the
    // parents. The refused instances use up no number, so 32 is instance3.
    EXPECT_EQ(describeChildren(p.levelNode()), "1:30:instance1 2:31:instance2[1:32:instance3]");
    p.tick(3);  // looping rebuilds do not nest either
    EXPECT_EQ(describeChildren(p.levelNode()), "1:30:instance1 2:31:instance2[1:32:instance3]");
}

TEST(Nesting, AButtonWhoseRecordsHoldItselfShowsOnlyTheOthers) {
    MovieBuilder m = stage();
    // The first part would show button 40 inside itself in the up state. The second shows shape 1
    // in the up and hit states, mask 9 being 1 + 8.
    m.tag(kDefineButton2, button2Body(40, {ButtonPart(1, 40, 1),
                                           ButtonPart(9, 1, 2)}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(40)));
    m.showFrame();
    MoviePlayer p(m.build());
    // A part's depth is raised by one in the list: record depth 2 shows as 3.
    EXPECT_EQ(describeChildren(p.levelNode()), "1:40:-[3:1:-]");
}

TEST(Removal, ClearsThePlayersReferencesToTheNode) {
    MovieBuilder m = stage();
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10).name("drag")));
    m.showFrame();
    m.tag(kRemoveObject2, removeObject2(1)).showFrame();
    MoviePlayer p(m.build());
    DisplayNode* sprite = nodeAt(p.levelNode(), {1});
    DisplayNode* inner = nodeAt(p.levelNode(), {1, 1});
    ASSERT_NE(inner, nullptr);
    // Dragging refers to the removed sprite, while focus and tracking refer to its child. Removal
    // has to clear references to the whole subtree and not just to its top.
    p->drag.node = sprite;
    p->drag.dragging = true;
    p->focusedText = inner;
    p->display.tracked.node = inner;
    p->display.tracked.state = kButtonOver;
    p.tick();
    EXPECT_EQ(describeChildren(p.levelNode()), "");
    EXPECT_EQ(p->drag.node, nullptr);
    EXPECT_FALSE(p->drag.dragging);
    EXPECT_EQ(p->focusedText, nullptr);
    EXPECT_EQ(p->display.tracked.node, nullptr);
}

TEST(Removal, UnloadActionsRunBeforeTheTimelineGoes) {
    MovieBuilder m = stage();
    // The unload block is the End action only: what matters is that it is queued and run
    // while the instance's timeline still exists.
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10).clipActions(clipActions({{0x04, Bytes{0}}}))));
    m.showFrame();
    m.tag(kRemoveObject2, removeObject2(1)).showFrame();
    MoviePlayer p(m.build());
    DisplayNode* sprite = nodeAt(p.levelNode(), {1});
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->timeline, nullptr);
    // The handler is registered on the sprite's own timeline, so that timeline must outlive the
    // removal until the handler has run.
    EXPECT_EQ(sprite->timeline->unloadHandlers.size(), 1u);
    p.tick();
    // Nothing may still wait for release after the tick; the sprite pointer is no longer valid
    // from here on and isn't used again.
    EXPECT_EQ(p->display.pendingRelease, nullptr);
    EXPECT_EQ(describeChildren(p.levelNode()), "");
    int registered = 0;
    // Walking the tree's list of timelines shows that the sprite's own was taken off it and not
    // just hidden with its node.
    for (Timeline* t = p->display.timelines; t; t = t->next) ++registered;
    EXPECT_EQ(registered, 1);  // level 0 only
}

namespace {
// The owner pointer must be the std::string that collects the text. The semicolon separates the
// messages, so two runs read "bye;bye;".
void collectTrace(void* owner, const char* text) { static_cast<std::string*>(owner)->append(text).append(";"); }
}  // namespace

TEST(Removal, UnloadActionsRunOnceWhileTheirClipStillExists) {
    // Trace "bye" when the outer sprite goes; its inner sprite is removed with it.
    const Bytes bye{0x96, 5, 0, 0, 'b', 'y', 'e', 0, 0x26, 0x00};
    MovieBuilder m = stage();
    MovieBuilder outer;
    // The handler pushes a 5-byte item, a type byte and "bye" with its terminator, then traces it
    // (0x26) and ends. Both the inner and the outer clip carry it.
    outer.tag(kPlaceObject2, placeObject2(Place(1).id(10).clipActions(clipActions({{0x04, bye}}))));
    outer.showFrame();
    m.tag(kDefineSprite, spriteBody(11, outer));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(11).clipActions(clipActions({{0x04, bye}}))));
    m.showFrame();
    m.tag(kRemoveObject2, removeObject2(1)).showFrame();
    // The third frame gives the second tick somewhere to go. With two frames the movie would loop
    // and place the sprite again.
    m.showFrame();
    MoviePlayer p(m.build());
    std::string trace;
    p->script.traceSink = collectTrace;
    p->script.traceOwner = &trace;
    p.tick();
    // One message for each clip: the inner one unloads because its parent goes, though no tag
    // removes it by itself.
    EXPECT_EQ(trace, "bye;bye;");
    EXPECT_EQ(p->display.pendingRelease, nullptr);
    p.tick();
    // A second tick adds nothing, so the handlers don't stay queued after their run.
    EXPECT_EQ(trace, "bye;bye;");
}

TEST(Removal, ClipActionsLongerThanTheirTagAreNotUsed) {
    Writer actions;
    // A reserved word, the union of events 0x06, then one enter-frame record (0x02) that claims
    // 0x7FFFFFF0 bytes where two follow.
    actions.u16(0).u16(0x06).u16(0x02).u32(0x7FFFFFF0).bytes({0, 0});
    MovieBuilder m = stage();
    m.tag(kPlaceObject2, placeObject2(Place(1).id(10).clipActions(actions.take())));
    m.showFrame();
    MoviePlayer p(m.build());
    DisplayNode* sprite = nodeAt(p.levelNode(), {1});
    ASSERT_NE(sprite, nullptr);
    // The sprite itself is placed; just its oversized handler is left out.
    EXPECT_TRUE(sprite->timeline->enterFrameHandlers.empty());
    p.tick(2);
}

TEST(Nesting, SpritesThatEachPlaceTheLastTwiceStopAtTheNodeLimit) {
    // Sprite 10 + k shows two instances of sprite 9 + k: 2^18 instances if nothing stopped it.
    MovieBuilder m;
    m.tag(kDefineShape, shapeBody(1, {0, 20, 0, 20}));
    uint16_t last = 1;
    // The ids run from 10 to 26. Sprite 10 shows two shapes, sprite 11 two of sprite 10 and so
    // four shapes, and each further step doubles that.
    for (uint16_t k = 0; k < 17; ++k) {
        MovieBuilder inner;
        inner.tag(kPlaceObject2, placeObject2(Place(1).id(last)));
        inner.tag(kPlaceObject2, placeObject2(Place(2).id(last))).showFrame();
        last = uint16_t(10 + k);
        m.tag(kDefineSprite, spriteBody(last, inner));
    }
    m.tag(kPlaceObject2, placeObject2(Place(1).id(last))).showFrame();
    MoviePlayer p(m.build());
    ASSERT_TRUE(p);
    // Reaching the limit is allowed, passing it isn't.
    EXPECT_LE(p->display.nodePool.inUse, kMaxNodes);
    bool reported = false;
    // Any one matching error is enough, because many placements may fail once the pool is used up.
    for (const auto& e : p.host.errors) reported = reported || e == std::make_pair(0x300, 775);
    EXPECT_TRUE(reported) << "the placements past the limit are out of memory";
    // The movie must still be able to run with its tree incomplete.
    p.tick();
}

TEST(DirtyRects, FiveSeparateRectanglesBecomeAtMostFour) {
    DirtyList list;
    const BoundsRect visible{0, 10000, 0, 10000};
    for (int i = 0; i < 5; ++i) {
        // A margin of 2 is added on each side: the last rectangle, 4000 to 4010, becomes 3998 to
        // 4012, and the first would start at -2 but is cut at 0.
        addDirtyRect(list, BoundsRect{i * 1000, i * 1000 + 10, 0, 10}, visible, 2);
        EXPECT_LE(list.count, 4);
    }
    EXPECT_EQ(list.unionRect.xmin, 0);
    EXPECT_EQ(list.unionRect.xmax, 4012);
    // The fifth rectangle forces merging, which here goes below the limit of four.
    EXPECT_EQ(list.count, 3);
}

TEST(DirtyRects, RectanglesOutsideTheVisibleAreaAreDropped) {
    DirtyList list;
    // Even with its margin the rectangle starts at 2998, beyond the visible 2000.
    addDirtyRect(list, BoundsRect{3000, 3100, 0, 10}, BoundsRect{0, 2000, 0, 2000}, 2);
    EXPECT_EQ(list.count, 0);
}

TEST(DirtyRects, PreparedRectanglesAreDisjointAndCoverEveryOriginalUnit) {
    // The fixed seed gives the same rectangles on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    const BoundsRect visible{0, 63, 0, 63};
    for (int round = 0; round < 300; ++round) {
        DirtyList list;
        std::vector<BoundsRect> originals;
        const int n = 1 + int(random() % 6);
        for (int i = 0; i < n; ++i) {
            int x = int(random() % 60), y = int(random() % 60);
            // Sides reach 59 + 29 = 88, past the visible 63, so clipping is exercised too; the
            // list of originals holds the clipped form.
            BoundsRect r{x, x + int(random() % 30), y, y + int(random() % 30)};
            addDirtyRect(list, r, visible, 0);
            originals.push_back(rectIntersect(r, visible));
        }
        prepareDirtyRects(list);
        // Both ends of a rectangle count as inside, hence 63 is included.
        for (int y = 0; y <= 63; ++y)
            for (int x = 0; x <= 63; ++x) {
                int covering = 0;
                for (int i = 0; i < list.count; ++i) covering += rectContains(list.rects[i], {x, y});
                bool wanted = false;
                for (const BoundsRect& r : originals) wanted = wanted || rectContains(r, {x, y});
                // Overlap is forbidden everywhere, but a point outside the originals may be
                // covered once, since merging can take in extra area.
                ASSERT_LE(covering, 1) << "round " << round << " at " << x << "," << y;
                if (wanted) {
                    ASSERT_EQ(covering, 1) << "round " << round << " at " << x << "," << y;
                }
            }
    }
}

// Two overlapping dirty rectangles that are cut apart before drawing: every pixel of both is
// painted, in every quality (the band where they meet included).
TEST(DirtyRects, CutRectanglesPaintEveryPixelOfBoth) {
    for (int32_t quality = 0; quality <= 2; ++quality) {
        MovieBuilder m;
        m.tag(kProtect, Bytes(10, 0)).showFrame();
        MoviePlayer p(m.build());
        ASSERT_TRUE(p);
        setQuality(p.get(), quality);
        std::vector<uint16_t> pixels(32 * 24, 0);
        // A row of 32 pixels with 16 bits each takes 64 bytes.
        attachFrameBuffer(p.get(), 32, 24, 64, 16, reinterpret_cast<uint8_t*>(pixels.data()));
        DisplayTree& tree = p->display;
        // The first render uses up the initial dirty area. After the buffer is zeroed, a pixel
        // that isn't zero comes from the second render.
        render(tree);
        std::fill(pixels.begin(), pixels.end(), 0);
        // Device units per pixel: 1, 2 and 4 for qualities 0, 1 and 2.
        const int32_t unit = 1 << (quality == 0 ? 0 : quality == 1 ? 1 : 2);
        // The margin is two pixels in each quality, so it grows with the unit and grow / unit is
        // 2.
        const int32_t grow = 2 * unit;
        // Grown by the margin these are (0..20, 0..10) and (10..30, 8..20) pixels: merging them
        // would waste area, so they are cut at the rows where they meet.
        const BoundsRect a{2, 18, 2, 8}, b{12, 28, 10, 18};
        for (const BoundsRect& r : {a, b}) {
            // Dirty rectangles are given in device units, so the pixel values are scaled up first;
            // render() returns its rectangle in pixels.
            addDirty(tree, BoundsRect{r.xmin * unit, r.xmax * unit, r.ymin * unit, r.ymax * unit});
        }
        const BoundsRect changed = render(tree);
        for (const BoundsRect& r : {a, b})
            for (int32_t y = r.ymin - grow / unit; y < r.ymax + grow / unit; ++y)
                for (int32_t x = r.xmin - grow / unit; x < r.xmax + grow / unit; ++x) {
                    ASSERT_EQ(pixels[size_t(y * 32 + x)], 0xFFFF)
                        << "quality " << quality << " at " << x << "," << y;
                    ASSERT_TRUE(rectContains(changed, {x, y}));
                }
        EXPECT_LE(changed.xmax, 32);
        EXPECT_LE(changed.ymax, 24);
    }
}

TEST(Layout, ShowAllCentresTheMovieAndScalesTwipsToPixels) {
    DisplayTree tree;
    initDisplayTree(tree, nullptr);
    // A 240 x 320 movie (4800 x 6400 twips) shown in 480 x 320 pixels: height decides.
    layout(tree, BoundsRect{0, 4800, 0, 6400}, BoundsRect{0, 480, 0, 320}, false, 0);
    // Equal factors on both axes keep the movie's proportions. Height allows 320 / 6400 = 0.05 and
    // width 480 / 4800 = 0.1, and the smaller one is used.
    EXPECT_EQ(tree.view.a, tree.view.d);
    EXPECT_EQ(tree.view.a, 3277) << "1/20 rounded to the nearest 16.16 value";
    // The movie's centre must land on the middle of the 480 x 320 screen; one unit of tolerance
    // allows for the rounded scale.
    const Point centre = transformPoint(tree.view, {2400, 3200});
    EXPECT_NEAR(centre.x, 240, 1);
    EXPECT_NEAR(centre.y, 160, 1);
    // Exact fit stretches; top-left anchoring puts the movie's corner on the screen's.
    layout(tree, BoundsRect{0, 4800, 0, 6400}, BoundsRect{0, 480, 0, 320}, false, 2 | 0x10 | 0x40);
    // The width now decides for itself: 0.1 in 16.16 is 6553.6, rounded to 6554.
    EXPECT_EQ(tree.view.a, 6554);
    EXPECT_EQ(tree.view.tx, 0);
    EXPECT_EQ(tree.view.ty, 0);
    EXPECT_EQ(tree.dirty.count, 1);  // everything is dirty
    // A movie shown at its own size covers the screen from its first pixel to its last.
    layout(tree, BoundsRect{0, 4800, 0, 6400}, BoundsRect{0, 240, 0, 320}, false, 0);
    EXPECT_EQ(transformPoint(tree.view, {0, 0}).x, 0);
    EXPECT_EQ(transformPoint(tree.view, {0, 0}).y, 0);
    // 4800 * 3277 / 65536 is just over 240, so the rounded scale still maps the far edge exactly.
    EXPECT_EQ(transformPoint(tree.view, {4800, 6400}).x, 240);
    EXPECT_EQ(transformPoint(tree.view, {4800, 6400}).y, 320);
}

// No scale shows one pixel per 20 twips whatever the screen: in device units that is the
// supersampling factor over 20, and 1/20 while high quality is off.
TEST(Layout, NoScaleShowsTwentyTwipsPerPixel) {
    struct Case {
        uint8_t qualityMode;
        bool highQuality;
        int32_t scale;
    };
    // 65536 / 20 is 3276.8, and the fraction is cut off here, not rounded as in the test above.
    // Factors of 2 and 4 give 6553 and 13107.
    for (const Case& c : {Case{0, true, 3276}, Case{1, true, 6553}, Case{2, true, 13107},
                          Case{0, false, 3276}, Case{2, false, 3276}}) {
        DisplayTree tree;
        initDisplayTree(tree, nullptr);
        tree.qualityMode = c.qualityMode;
        // The screen is 100 x 100 and smaller than the movie, so a scale that depended on it would
        // show.
        layout(tree, BoundsRect{0, 4800, 0, 6400}, BoundsRect{0, 100, 0, 100}, c.highQuality, 3);
        EXPECT_EQ(tree.view.a, c.scale) << int(c.qualityMode) << " " << c.highQuality;
        EXPECT_EQ(tree.view.d, c.scale) << int(c.qualityMode) << " " << c.highQuality;
    }
}

namespace {

// Stands in for the renderer and logs its calls: "d2@1" draws depth 2 in layer 1, "m1" opens a
// mask at depth 1 and "c1" closes layer 1.
struct Recorder {
    std::vector<std::string> calls;
    static void draw(void* c, DisplayNode& node, const FixedMatrix&, const ColorXform&,
                     int32_t layer) {
        static_cast<Recorder*>(c)->calls.push_back("d" + std::to_string(node.depth) + "@" +
                                                   std::to_string(layer));
    }
    static int32_t open(void* c, DisplayNode& node, const FixedMatrix&, int32_t outer) {
        auto* r = static_cast<Recorder*>(c);
        r->calls.push_back("m" + std::to_string(node.depth));
        // The returned number becomes the layer of the nodes drawn under the mask and comes back
        // in close.
        return outer + 1;
    }
    static void close(void* c, int32_t layer) {
        static_cast<Recorder*>(c)->calls.push_back("c" + std::to_string(layer));
    }
};

// Joins with single spaces, so one comparison checks both the calls and their order.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

}  // namespace

TEST(Render, AMaskClipsTheSiblingsUpToItsClipDepth) {
    MovieBuilder m = stage();
    // The mask at depth 1 has clip depth 3, so it covers depths 2 and 3 but not 4.
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2).clipDepth(3)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(4).id(1)));
    m.showFrame();
    MoviePlayer p(m.build());
    Recorder rec;
    DisplayTree& tree = p->display;
    // Resetting the whole sink first leaves none of the player's own callbacks beside the
    // recorder's context, which they couldn't use.
    tree.sink = RenderSink{};
    tree.sink.context = &rec;
    tree.sink.drawNode = Recorder::draw;
    tree.sink.openClip = Recorder::open;
    tree.sink.closeClip = Recorder::close;
    // With everything dirty, no node is left out for lying outside the area to redraw.
    markAllDirty(tree);
    render(tree);
    // The layer must close before depth 4 is drawn, which returns to layer 0.
    EXPECT_EQ(joined(rec.calls), "m1 d2@1 d3@1 c1 d4@0");
}

TEST(HitTest, TheButtonAtTheGreaterDepthWins) {
    MovieBuilder m = stage();
    // Mask 9 makes the shape both the visible up state and the hit area; button 40 is 20 pixels
    // wide and button 41 is 5.
    m.tag(kDefineButton2, button2Body(40, {ButtonPart(9, 2)}));
    m.tag(kDefineButton2, button2Body(41, {ButtonPart(9, 3)}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(40)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(41)));
    // 2000 twips move this copy 100 pixels to the right, clear of the other two.
    m.tag(kPlaceObject2, placeObject2(Place(3).id(40).matrix(translate(2000, 0))));
    m.showFrame();
    MoviePlayer p(m.build());
    DisplayTree& tree = p->display;
    layout(tree, p->level0.frameRect, BoundsRect{0, 240, 0, 320}, false, 0);
    tree.hooks.hitCharacter = nullptr;  // bounds decide
    // Both buttons contain this point, and the list holds 40 first, so taking the first match
    // would give the wrong one.
    DisplayNode* hit = hitTest(tree, {2, 2});  // over both 40 and 41
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->depth, 2);
    // 15 is past the 5 pixels of button 41 and within the 20 of button 40.
    hit = hitTest(tree, {15, 15});  // over 40 only
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->depth, 1);
    hit = hitTest(tree, {101, 2});  // over the moved copy
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->depth, 3);
    // A miss gives null, inside the screen as well as left of it.
    EXPECT_EQ(hitTest(tree, {200, 300}), nullptr);
    EXPECT_EQ(hitTest(tree, {-5, 2}), nullptr);
}

TEST(Background, TheFirstOfferWinsAndLaterOnesOfTheSamePriorityAreRefused) {
    MovieBuilder m;
    m.tag(kSetBackgroundColor, Bytes{0x10, 0x20, 0x30}).showFrame();
    m.tag(kSetBackgroundColor, Bytes{0xFF, 0x00, 0x00}).showFrame();
    MoviePlayer p(m.build());
    p.tick();
    // Red sits in the low byte: the tag bytes 10, 20, 30 become 0xFF302010 with full alpha. The
    // red of frame 2 must not have replaced it.
    EXPECT_EQ(p->display.background, 0xFF302010u);
    // An offer of priority 1 is refused and one of 2 accepted, so the colour set by the tag ranks
    // as 1.
    EXPECT_FALSE(offerBackground(p->display, 0xFF0000FF, 1));
    EXPECT_TRUE(offerBackground(p->display, 0xFF0000FF, 2));
}
