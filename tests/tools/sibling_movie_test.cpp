// kwatool plays a movie that loads another movie of its own folder into a clip.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/action_builder.h"
#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"
#include "tests/tools/containers_harness.h"

using namespace fixture;

namespace {

Bytes square(uint16_t id, int32_t size) {
    ShapeBuilder s;
    s.style(s.solidFill(255, 0, 0)).rect(0, 0, size, size);
    return s.body(id, BoundsRect{0, size, 0, size});
}

// A shape (id 1) and the empty sprite "holder" at depth 3 into which the first frame loads url.
Bytes mainMovie(const std::string& url) {
    MovieBuilder m;
    m.tag(kDefineShape3, square(1, 400));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    MovieBuilder inner;
    inner.showFrame();
    m.tag(kDefineSprite, spriteBody(2, inner));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(2).name("holder")));
    ActionBuilder a;
    a.pushString(url).pushString("holder").getUrl2(0x40);
    m.tag(kDoAction, a.doAction());
    m.showFrame();
    m.showFrame();
    return m.build();
}

// Its own shapes 1 and 2 at depths 1 and 2; its script traces where it runs.
Bytes partMovie() {
    MovieBuilder m;
    m.tag(kDefineShape3, square(1, 600));
    m.tag(kDefineShape3, square(2, 300));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(2)));
    ActionBuilder t;
    t.pushString("part runs in ").getVariable("_target").op(kActStringAdd).trace();
    m.tag(kDoAction, t.doAction());
    m.showFrame();
    return m.build();
}

TEST(SiblingMovie, DumpAndRunShowTheLoadedMovieInsideTheClip) {
    containers_harness::ToolFolder folder;
    std::system(("mkdir -p " + containers_harness::shellQuoted(folder / "movies")).c_str());
    folder.write("movies/main.kwa", mainMovie("part.kwa"));
    folder.write("movies/part.kwa", partMovie());
    // The sibling is found beside the movie, not in the working folder.
    containers_harness::Result dump = folder.run({"dump", "movies/main.kwa", "--frame", "1"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    const std::string holder = "  3 65532 sprite holder";
    const size_t at = dump.out.find(holder);
    ASSERT_NE(at, std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\n    1 1 shape", at), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\n    2 2 shape", at), std::string::npos) << dump.out;

    containers_harness::Result run = folder.run({"run", "movies/main.kwa", "--frames", "2", "--trace"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE((run.out + run.err).find("part runs in /holder"), std::string::npos) << run.out << run.err;

    // A movie outside the folder is refused: the holder stays empty.
    folder.write("movies/up.kwa", mainMovie("../movies/part.kwa"));
    dump = folder.run({"dump", "movies/up.kwa", "--frame", "1"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out.find("\n    1 1 shape"), std::string::npos) << dump.out;
}

}  // namespace
