// kwatool dump: the display tree of a movie with nested sprites, a looping root and a scripted
// backward goto, at several frames.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/tools/containers_harness.h"

using namespace fixture;

namespace {

using containers_harness::Result;

class DumpTest : public testing::Test {
protected:
    void SetUp() override { movie_ = folder_.write("nested.movie", nestedMovie()); }

    // Root frames: 0 places a shape, the outer sprite (holding the inner one) and the script
    // sprite; 1 moves the shape; 2 removes it; then the root loops back to frame 0.
    // The inner sprite has two frames, the second moving its shape. The script sprite places
    // at depth 1 in frame 0 and depth 2 in frame 1, removes depth 1 in frame 2 and then goes
    // back to frame 1 and plays on, so it never shows frame 2 after a tick.
    static Bytes nestedMovie() {
        MovieBuilder inner;
        inner.tag(kPlaceObject2, placeObject2(Place(1).id(1))).showFrame();
        inner.tag(kPlaceObject2, placeObject2(Place(1).move().matrix(translate(100, 0)))).showFrame();
        MovieBuilder outer;
        outer.tag(kPlaceObject2, placeObject2(Place(1).id(20).name("inner"))).showFrame();
        MovieBuilder script;
        script.tag(kPlaceObject2, placeObject2(Place(1).id(1))).showFrame();
        script.tag(kPlaceObject2, placeObject2(Place(2).id(1).matrix(translate(0, 40)))).showFrame();
        script.tag(kRemoveObject2, removeObject2(1));
        script.tag(kDoAction, Bytes{0x81, 2, 0, 1, 0, 0x06, 0x00}).showFrame();

        ColorXform half;
        half.flags = kCxHasMul | kCxHasAdd;
        half.aMul = 128;
        half.rAdd = 10;
        MovieBuilder m;
        m.tag(kDefineShape, shapeBody(1, {0, 200, 0, 200}));
        m.tag(kDefineSprite, spriteBody(20, inner));
        m.tag(kDefineSprite, spriteBody(21, outer));
        m.tag(kDefineSprite, spriteBody(22, script));
        m.tag(kPlaceObject2, placeObject2(Place(1).id(1).cxform(half).ratio(7)));
        m.tag(kPlaceObject2, placeObject2(Place(2).id(21).name("outer")));
        m.tag(kPlaceObject2, placeObject2(Place(3).id(22).clipDepth(0)));
        m.showFrame();
        m.tag(kPlaceObject2, placeObject2(Place(1).move().matrix(translate(40, -20)))).showFrame();
        m.tag(kRemoveObject2, removeObject2(1)).showFrame();
        return m.build();
    }

    containers_harness::ToolFolder folder_;
    std::string movie_;
};

const char* const kIdentity = "matrix=65536,0,0,65536,0,0 cx=256,256,256,256,0,0,0,0 ratio=0 clip=0";

std::string line(int indent, const std::string& head, const std::string& rest = kIdentity,
                 const std::string& frame = "") {
    return std::string(size_t(indent), ' ') + head + " " + rest + (frame.empty() ? "" : " frame=" + frame) + "\n";
}

}  // namespace

TEST_F(DumpTest, TheFirstFrameAsShown) {
    Result r = folder_.run({"dump", movie_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "frame: 0\n" + line(0, "0 65534 level -", kIdentity, "0") +
                         line(2, "1 1 shape -",
                              "matrix=65536,0,0,65536,0,0 cx=256,256,256,128,10,0,0,0 ratio=7 clip=0") +
                         line(2, "2 21 sprite outer", kIdentity, "0") +
                         line(4, "1 20 sprite inner", kIdentity, "0") +
                         line(6, "1 1 shape -") +
                         line(2, "3 22 sprite instance1", kIdentity, "0") +
                         line(4, "1 1 shape -"));
}

TEST_F(DumpTest, LaterFramesMoveRemoveLoopAndGoBack) {
    Result r = folder_.run({"dump", movie_, "--frame", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Root frame 2: the shape is gone; the inner sprite has looped back to frame 0; the script
    // sprite reached frame 2 and its action took it back to frame 1, rebuilt with both shapes.
    EXPECT_EQ(r.out, "frame: 2\n" + line(0, "0 65534 level -", kIdentity, "2") +
                         line(2, "2 21 sprite outer", kIdentity, "0") +
                         line(4, "1 20 sprite inner", kIdentity, "0") +
                         line(6, "1 1 shape -") +
                         line(2, "3 22 sprite instance1", kIdentity, "1") +
                         line(4, "1 1 shape -") +
                         line(4, "2 1 shape -",
                              "matrix=65536,0,0,65536,0,40 cx=256,256,256,256,0,0,0,0 ratio=0 clip=0"));

    r = folder_.run({"dump", movie_, "--frame", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The root looped: frame 0 again, with a new shape at depth 1 and the sprites kept, the
    // inner one still counting its own frames.
    EXPECT_EQ(r.out, "frame: 0\n" + line(0, "0 65534 level -", kIdentity, "0") +
                         line(2, "1 1 shape -",
                              "matrix=65536,0,0,65536,0,0 cx=256,256,256,128,10,0,0,0 ratio=7 clip=0") +
                         line(2, "2 21 sprite outer", kIdentity, "0") +
                         line(4, "1 20 sprite inner", kIdentity, "1") +
                         line(6, "1 1 shape -",
                              "matrix=65536,0,0,65536,100,0 cx=256,256,256,256,0,0,0,0 ratio=0 clip=0") +
                         line(2, "3 22 sprite instance1", kIdentity, "1") +
                         line(4, "1 1 shape -") +
                         line(4, "2 1 shape -",
                              "matrix=65536,0,0,65536,0,40 cx=256,256,256,256,0,0,0,0 ratio=0 clip=0"));
}

TEST_F(DumpTest, RefusesBadArgumentsAndFiles) {
    EXPECT_EQ(folder_.run({"dump"}).status, 2);
    EXPECT_EQ(folder_.run({"dump", movie_, "--frame", "-1"}).status, 2);
    EXPECT_EQ(folder_.run({"dump", movie_, "--frame"}).status, 2);
    EXPECT_EQ(folder_.run({"dump", folder_.write("junk.movie", Bytes(40, 'x'))}).status, 1);
    Result r = folder_.run({"dump", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("shape sprite button text edittext morph bitmap font sound level"),
              std::string::npos);
}
