// URL requests that load: variables files and movies from the movie's own folder, and
// everything else refused as a phone without a fetch service refuses it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/core/player.h"
#include "engine/script/actions_services.h"
#include "engine/script/path.h"
#include "host/movie_folder.h"
#include "tests/support/action_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

namespace {

using fixture::Bytes;

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/zintra-urls-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void write(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

// A stage with a named sprite instance "box" at depth 3, and one frame of actions.
Bytes stage() {
    fixture::MovieBuilder movie;
    fixture::MovieBuilder inner;
    inner.showFrame();
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(1, inner));
    movie.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(3).id(1).name("box")));
    fixture::ActionBuilder a;
    a.pushString("the stage of the URL tests").setVariable("title");
    movie.tag(fixture::kDoAction, a.doAction());
    movie.showFrame();
    return movie.build();
}

struct Loading {
    TempFolder folder;
    fixture::MoviePlayer player{stage()};
    ActionInterpreter& context() { return player->script; }

    Loading() {
        player.host.movieFolder = folder.path + "/movies";
        mkdir(player.host.movieFolder.c_str(), 0700);
    }
    void request(const char* url, const char* target, uint8_t flags) {
        PendingUrlRequest r{copyText(url), copyText(target), nullptr, flags};
        dispatchUrlRequest(context(), r);
        freeText(r.url);
        freeText(r.target);
    }
    std::string variable(const char* name) {
        AsValue v;
        if (!getVariableByPath(context(), context().root, name, v)) return "<unset>";
        char* t = toText(v, 5);
        std::string s = t ? t : "<none>";
        freeText(t);
        freeValueText(v);
        return s;
    }
    LoadedMovie* level(int32_t n) {
        for (LoadedMovie* m = player->level0.nextLevel; m; m = m->nextLevel)
            if (m->root.depth == n) return m;
        return nullptr;
    }
};

TEST(UrlLoading, VariablesFromAFileOfTheMoviesFolder) {
    Loading l;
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
    l.folder.write("movies/binary.txt", std::string("x=1\0y=2&\xff\xfe=3", 12));
    ASSERT_EQ(symlink("../outside.txt", (l.player.host.movieFolder + "/link.txt").c_str()), 0);
    mkdir((l.player.host.movieFolder + "/sub").c_str(), 0700);
    ASSERT_EQ(symlink("..", (l.player.host.movieFolder + "/sub/up").c_str()), 0);
    const std::string absolute = l.folder.path + "/outside.txt";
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
    const Bytes other = stage();
    l.folder.write("movies/other.kwa", std::string(other.begin(), other.end()));
    l.request("other.kwa", "_level1", 0x40);
    LoadedMovie* level = l.level(1);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->headerRead);
    EXPECT_EQ(l.player->level0.url, "other.kwa");
    l.player.tick(2);  // the new level plays beside level 0
    l.request("../x.kwa", "_level1", 0x40);
    EXPECT_EQ(l.level(1), nullptr);
    EXPECT_EQ(l.player.host.phoneCalls.back(), "fetchUrl ../x.kwa refused");
    EXPECT_EQ(l.player->level0.url, "../x.kwa");
}

TEST(UrlLoading, LoadMovieIntoAClipLeavesAnEmptyClipOfTheSameName) {
    Loading l;
    DisplayNode* box = fixture::nodeAt(l.player.levelNode(), {3});
    ASSERT_NE(box, nullptr);
    FixedMatrix m = box->matrix;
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
    EXPECT_EQ(fixture::nodeAt(l.player.levelNode(), {3}), now);
}

}  // namespace
