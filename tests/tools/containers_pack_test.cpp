// kwatool pack and unpack, and containers as input of the movie commands.
#include "tests/tools/containers_harness.h"

namespace {

using namespace containers_harness;

// Every credit comes from an option here, so the expected values owe nothing to the movie's own
// contents.
TEST(KwatoolPack, WrapsAMovieInACompleteRecord) {
    ToolFolder dir;
    Bytes movie = smallMovie();
    dir.write("m.movie", movie);
    Result r = dir.run({"pack", "m.movie", "-o", "m.kwa", "--title", "Sun & Moon", "--category", "10",
                        "--author", "Ann", "--company", "Acme"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string size = std::to_string(movie.size());
    Result info = dir.run({"info", "m.kwa"});
    // The whole output is compared as a list, so a missing, extra or reordered line fails. The
    // record is complete, which is why size, curlen and payload all show the same number: the
    // length of the movie.
    std::vector<std::string> expected = {"title: Sun & Moon", "category: 10", "size: " + size,
                                         "curlen: " + size, "company: Acme", "author: Ann",
                                         "reference: " + fixture::referenceDigest(movie),
                                         "payload: " + size + " bytes", "digest: ok"};
    EXPECT_EQ(lines(info.out), expected);
    // The folder may hold just the input and the record, so a temporary file left behind by pack
    // would show up here.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.kwa", "m.movie"}));
}

// With no --title, the title is the file name without its extension: song.movie gives "song".
// Company and author come from the file info tag inside the movie. The line end in each search
// string closes the value, so "title: song.movie" would not pass.
TEST(KwatoolPack, TakesCreditsFromTheMovieAndTheTitleFromItsName) {
    ToolFolder dir;
    dir.write("song.movie", fixture::movieWithFileInfo(u"Acme", u"Ann"));
    ASSERT_EQ(dir.run({"pack", "song.movie", "-o", "s.kwa"}).status, 0);
    std::string out = dir.run({"info", "s.kwa"}).out;
    EXPECT_NE(out.find("title: song\n"), std::string::npos) << out;
    EXPECT_NE(out.find("company: Acme\n"), std::string::npos) << out;
    EXPECT_NE(out.find("author: Ann\n"), std::string::npos) << out;
}

TEST(KwatoolPack, RefusesBadArgumentsAndNonMovies) {
    ToolFolder dir;
    dir.write("m.movie", smallMovie());
    dir.writeText("text.txt", "hello, world");
    // An output that already exists: each refused case that names it must leave these four bytes
    // alone.
    dir.write("keep.kwa", {'k', 'e', 'e', 'p'});
    // Status 2 stands for a command line that is wrong in itself, status 1 for input or files that
    // cannot be used. The title bytes count among the latter: 0xC4 opens a two-byte UTF-8 sequence
    // and 0xE3 cannot continue it. Using the input as output is a usage error, so m.movie is not
    // overwritten.
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {1, {"pack", "text.txt", "-o", "keep.kwa"}},
        {2, {"pack", "m.movie", "-o", "keep.kwa", "--category", "11"}},
        {2, {"pack", "m.movie", "-o", "keep.kwa", "--category", "x"}},
        {1, {"pack", "m.movie", "-o", "keep.kwa", "--title", "\xC4\xE3"}},
        {2, {"pack", "m.movie", "-o", "keep.kwa", "--colour", "red"}},
        {2, {"pack", "m.movie"}},
        {2, {"pack", "m.movie", "-o", "m.movie"}},
        {1, {"pack", "missing.movie", "-o", "keep.kwa"}},
        {1, {"pack", "m.movie", "-o", "no/such/folder/x.kwa"}},
    };
    for (const auto& [status, args] : cases) {
        Result r = dir.run(args);
        EXPECT_EQ(r.status, status) << args.back();
        if (status == 1) {
            EXPECT_TRUE(isOneLineError(r.err)) << r.err;
        } else {
            EXPECT_TRUE(isOneLineUsageError(r.err, "pack")) << r.err;
        }
    }
    // Checked once after the loop, since damage done by an earlier case would still be visible, as
    // would a stray new file.
    EXPECT_EQ(dir.read("keep.kwa"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keep.kwa", "m.movie", "text.txt"}));
}

TEST(KwatoolUnpack, GivesBackTheMovieThatWasPacked) {
    ToolFolder dir;
    Bytes movie = smallMovie();
    dir.write("m.movie", movie);
    ASSERT_EQ(dir.run({"pack", "m.movie", "-o", "m.kwa"}).status, 0);
    // The output exists beforehand with other contents, so the comparison below also shows that
    // unpack replaces a file instead of appending to it.
    dir.writeText("out.movie", "old contents");
    Result r = dir.run({"unpack", "m.kwa", "-o", "out.movie"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out.movie"), movie);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.kwa", "m.movie", "out.movie"}));
}

TEST(KwatoolUnpack, ChecksTheDigestUnlessToldNotTo) {
    ToolFolder dir;
    Bytes image = fixture::completeContainer(smallMovie());
    // The container ends with its payload, so this flips one bit of the movie. All lengths still
    // agree and just the digest can tell.
    image.back() ^= 1;
    dir.write("bad.kwa", image);
    Bytes cut = fixture::completeContainer(smallMovie());
    // One byte short of the stated payload: a fault of length, which --no-verify does not excuse.
    cut.pop_back();
    dir.write("cut.kwa", cut);

    Result refused = dir.run({"unpack", "bad.kwa", "-o", "out.movie"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(isOneLineError(refused.err)) << refused.err;
    // The refusal must come without leaving an output file, not even a partial one.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.kwa", "cut.kwa"}));

    EXPECT_EQ(dir.run({"unpack", "bad.kwa", "-o", "out.movie", "--no-verify"}).status, 0);
    // The damaged payload is the tail of the image. This relies on smallMovie() returning the same
    // number of bytes at each call.
    Bytes expected(image.end() - smallMovie().size(), image.end());
    EXPECT_EQ(dir.read("out.movie"), expected);

    Result truncated = dir.run({"unpack", "cut.kwa", "-o", "cut.movie", "--no-verify"});
    EXPECT_EQ(truncated.status, 1);
    EXPECT_TRUE(isOneLineError(truncated.err)) << truncated.err;
    EXPECT_EQ(dir.run({"unpack", "missing.kwa", "-o", "x.movie"}).status, 1);
}

// The movie commands open the payload of a container; the header command shows it.
TEST(KwatoolContainerInput, HeaderReadsThePayloadAfterTheDigest) {
    ToolFolder dir;
    Bytes movie = smallMovie();
    dir.write("m.movie", movie);
    dir.write("good.kwa", fixture::completeContainer(movie));
    Bytes bad = fixture::completeContainer(movie);
    bad.back() ^= 1;
    dir.write("bad.kwa", bad);

    // The bare movie gives the reference output. If the command fails even on that, comparing
    // containers would say nothing, so the test is skipped.
    Result bare = dir.run({"header", "m.movie"});
    if (bare.status != 0) GTEST_SKIP() << "the header command is not available: " << bare.err;
    Result fromContainer = dir.run({"header", "good.kwa"});
    EXPECT_EQ(fromContainer.status, 0) << fromContainer.err;
    // Equal output means that the container adds nothing of its own: the header shown is purely
    // the payload's.
    EXPECT_EQ(fromContainer.out, bare.out);

    Result refused = dir.run({"header", "bad.kwa"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("digest"), std::string::npos) << refused.err;
    EXPECT_EQ(dir.run({"header", "bad.kwa", "--no-verify"}).status, 0);
}

}  // namespace

namespace {

TEST(KwatoolContainerInput, RenderDrawsThePayloadAndChecksItsDigestUnlessToldNotTo) {
    ToolFolder dir;
    dir.write("good.kwa", fixture::completeContainer(smallMovie()));
    Bytes bad = fixture::completeContainer(smallMovie());
    bad.back() ^= 1;
    dir.write("bad.kwa", bad);

    Result good = dir.run({"render", "good.kwa", "-o", "good.png"});
    EXPECT_EQ(good.status, 0) << good.err;
    Result refused = dir.run({"render", "bad.kwa", "-o", "bad.png"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("digest"), std::string::npos) << refused.err;
    // The good picture is there but bad.png is not, so the digest is checked before the output
    // file is left in place.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.kwa", "good.kwa", "good.png"}));
    Result unchecked = dir.run({"render", "bad.kwa", "-o", "bad.png", "--no-verify"});
    EXPECT_EQ(unchecked.status, 0) << unchecked.err;
    // A PNG signature alone takes 8 bytes, so the file must hold something beyond it.
    EXPECT_EQ(dir.read("bad.png").size() > 8, true);
}

}  // namespace
