// Dragging clips with the pointer (lock centre, kept offset, constraint, drop target) and
// panning a zoomed view.
#include <gtest/gtest.h>

#include "tests/support/input_movie.h"

using namespace fixture;
using namespace inputtest;

namespace {

// A sprite "zone" (a 100-pixel square at (100, 100)) and a sprite "c" (a 20-pixel square at
// (50, 50)) above it; frame 2 starts dragging c with the actions given.
Bytes dragMovie(const ActionBuilder& startDrag) {
    MovieBuilder m;
    m.tag(kDefineShape3, squareShape(1, 20, 255, 0, 0));
    m.tag(kDefineShape3, squareShape(2, 100, 0, 0, 255));
    MovieBuilder clip, zone;
    clip.tag(kPlaceObject2, placeAt(1, 1, 0, 0)).showFrame();
    zone.tag(kPlaceObject2, placeAt(1, 2, 0, 0)).showFrame();
    m.tag(kDefineSprite, spriteBody(10, clip));
    m.tag(kDefineSprite, spriteBody(11, zone));
    m.tag(kPlaceObject2, placeAt(1, 11, 100, 100, "zone"));
    m.tag(kPlaceObject2, placeAt(2, 10, 50, 50, "c"));
    m.showFrame();
    m.tag(kDoAction, startDrag.doAction());
    ActionBuilder stop;
    stop.op(kActStop);
    m.tag(kDoAction, stop.doAction());
    m.showFrame();
    return m.build();
}

ActionBuilder startDragOf(bool lock, bool constrained) {
    ActionBuilder a;
    if (constrained) a.pushInteger(0).pushInteger(0).pushInteger(100).pushInteger(50);
    a.pushInteger(constrained ? 1 : 0).pushInteger(lock ? 1 : 0).pushString("c");
    a.op(kActStartDrag);
    return a;
}

Point clipAt(const InputRun& run) {
    DisplayNode* c = run.at({2});
    return c ? Point{c->matrix.tx / 20, c->matrix.ty / 20} : Point{-1, -1};
}

}  // namespace

TEST(Dragging, TheClipFollowsThePointerInsideItsConstraint) {
    struct Case {
        const char* name;
        bool lock, constrained;
        Point pointer;
        Point clip;
    };
    const Case cases[] = {
        {"lock centre", true, false, {150, 160}, {150, 160}},
        {"lock centre, constrained", true, true, {60, 30}, {60, 30}},
        {"lock centre, held at the constraint", true, true, {200, 200}, {100, 50}},
        {"offset kept from where the drag began", false, false, {60, 45}, {70, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRun run(dragMovie(startDragOf(c.lock, c.constrained)));
        run.move(40, 40);
        run.tick();  // frame 2 starts the drag
        ASSERT_TRUE(run.player->drag.dragging);
        run.move(c.pointer.x, c.pointer.y);
        const Point at = clipAt(run);
        EXPECT_EQ(at.x, c.clip.x);
        EXPECT_EQ(at.y, c.clip.y);
    }
}

TEST(Dragging, TheDropTargetIsTheClipUnderTheDraggedOne) {
    InputRun run(dragMovie(startDragOf(true, false)));
    run.tick();
    run.move(150, 150);
    EXPECT_EQ(run.player->input.dropTarget, "_level0.zone");
    run.move(20, 20);
    EXPECT_EQ(run.player->input.dropTarget, "");
    // The dragged clip stays shown.
    EXPECT_EQ(run.at({2})->visible, 1);
}

TEST(Panning, APressOutsideButtonsPansAZoomedViewInsideTheFrame) {
    MovieBuilder m;
    m.tag(kDefineShape3, squareShape(1, 20, 255, 0, 0));
    m.tag(kPlaceObject2, placeAt(1, 1, 0, 0));
    m.showFrame();
    InputRun run(m.build());
    SPlayer& p = *run.player;
    p.zoom = BoundsRect{0, 2400, 0, 3200};  // the top-left quarter, twice as large
    layoutView(p);
    run.down(100, 100);
    ASSERT_TRUE(p.input.panning);
    run.move(110, 105);  // 10 and 5 pixels are 100 and 50 twips of the zoomed view
    EXPECT_EQ(p.zoom.xmin, 100);
    EXPECT_EQ(p.zoom.ymin, 50);
    EXPECT_EQ(p.zoom.xmax, 2500);
    run.move(1000, 1000);
    EXPECT_EQ(p.zoom.xmax, 4800);
    EXPECT_EQ(p.zoom.ymax, 6400);
    EXPECT_EQ(p.zoom.xmin, 2400);
    run.up(1000, 1000);
    EXPECT_FALSE(p.input.panning);
    // Without a zoom a press pans nothing.
    p.zoom = BoundsRect{};
    layoutView(p);
    run.down(100, 100);
    EXPECT_FALSE(p.input.panning);
}
