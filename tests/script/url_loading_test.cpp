// URL requests that load: variables files and movies from the movie's own folder, and
// everything else refused as a phone without a fetch service refuses it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/core/player.h"
#include "host/movie_folder.h"
#include "tests/support/url_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Loading;
using fixture::urlStage;

// These tests run requests against a player whose movie folder is a real directory on disk. A test
// writes files there, sends a request with a URL, a target and a flag, then reads back variables,
// levels or the calls the host recorded. Flag 0x80 loads variables into a clip and 0x40 loads a
// movie into a level or clip. A refused movie request still changes its target, so the tests check
// the state after a refusal as well.
TEST(UrlLoading, VariablesFromAFileOfTheMoviesFolder) {
    Loading l;
    // Covers the decoding rules: a plus becomes a space, a name without an equals sign gets empty
    // text, and a percent escape stays as written.
    l.folder.write("movies/vars.txt", "a=1&b=two+words&c&e=%41");
    l.request("vars.txt", "_root", 0x80);
    EXPECT_EQ(l.variable("a"), "1");
    EXPECT_EQ(l.variable("b"), "two words");
    EXPECT_EQ(l.variable("c"), "");
    EXPECT_EQ(l.variable("e"), "%41");
    l.request("vars.txt", "no/such/clip", 0x80);  // a target that does not resolve: nothing
}

TEST(UrlLoading, EverythingOutsideTheFolderIsRefused) {
    Loading l;
    l.folder.write("outside.txt", "leak=1");
    // The length 12 is given because the string would otherwise end at the embedded NUL. The
    // variable y lies behind that NUL and must stay unset.
    l.folder.write("movies/binary.txt", std::string("x=1\0y=2&\xff\xfe=3", 12));
    ASSERT_EQ(symlink("../outside.txt", (l.player.host.movieFolder + "/link.txt").c_str()), 0);
    mkdir((l.player.host.movieFolder + "/sub").c_str(), 0700);
    ASSERT_EQ(symlink("..", (l.player.host.movieFolder + "/sub/up").c_str()), 0);
    const std::string absolute = l.folder.path + "/outside.txt";
    // One check after the loop is enough, since any URL that got through to outside.txt would set
    // leak on _root.
    for (const char* url : {"../outside.txt", "link.txt", "sub/up/link.txt", absolute.c_str(),
                            "file:///etc/passwd", "sub/../../outside.txt", "./link.txt", ""})
        l.request(url, "_root", 0x80);
    EXPECT_EQ(l.variable("leak"), "<unset>");
    // A file of 100 MB (sparse) is past the limit; binary junk stops at its first NUL.
    ASSERT_EQ(truncate((l.folder.path + "/movies/big.txt").c_str(), 0), -1);
    l.folder.write("movies/big.txt", "");
    ASSERT_EQ(truncate((l.folder.path + "/movies/big.txt").c_str(), 100 * 1024 * 1024), 0);
    l.request("big.txt", "_root", 0x80);
    l.request("binary.txt", "_root", 0x80);
    EXPECT_EQ(l.variable("x"), "1");
    EXPECT_EQ(l.variable("y"), "<unset>");
    EXPECT_FALSE(isFolderRelativeUrl("a//b"));
    EXPECT_TRUE(isFolderRelativeUrl("levels/two.kwa"));
}

TEST(UrlLoading, ASiblingMovieEntersALevelAndARefusedOneUnloadsIt) {
    Loading l;
    const Bytes other = urlStage();
    l.folder.write("movies/other.kwa", std::string(other.begin(), other.end()));
    l.request("other.kwa", "_level1", 0x40);
    LoadedMovie* level = l.level(1);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->headerRead);
    EXPECT_EQ(level->url, "other.kwa");
    EXPECT_EQ(l.player->level0.url, "other.kwa");
    l.player.tick(2);  // the new level plays beside level 0
    // The refusal isn't without effect: level 1 is emptied, and level 0 still records the new URL.
    l.request("../x.kwa", "_level1", 0x40);
    EXPECT_EQ(l.level(1), nullptr);
    EXPECT_EQ(l.player.host.phoneCalls.back(), "fetchUrl ../x.kwa refused");
    EXPECT_EQ(l.player->level0.url, "../x.kwa");
}

TEST(UrlLoading, LoadMovieIntoAClipLeavesAnEmptyClipOfTheSameName) {
    Loading l;
    DisplayNode* box = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(box, nullptr);
    // Copied by value because the node is replaced, and the position has to be compared
    // afterwards.
    FixedMatrix m = box->matrix;
    // No other.kwa is written in this test, so the clip is emptied without a movie to fill it.
    l.request("other.kwa", "box", 0x40);
    l.player.tick();
    DisplayNode* now = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(now, nullptr);
    ASSERT_NE(now->character, nullptr);
    EXPECT_EQ(now->character->id, 0xFFFC);
    ASSERT_NE(now->name, nullptr);
    EXPECT_STREQ(now->name, "box");
    EXPECT_EQ(now->matrix.tx, m.tx);
    EXPECT_EQ(now->firstChild, nullptr);
    l.request("other.kwa", "nothing_here", 0x40);  // no such target: nothing changes
    // Compares the node pointers, so even an identical replacement would fail.
    EXPECT_EQ(fixture::nodeAt(l.player.levelNode(), {3}), now);
}

}  // namespace
