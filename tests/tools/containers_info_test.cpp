// kwatool info and verify on containers built by the fixtures.
#include "tests/tools/containers_harness.h"

namespace {

using namespace containers_harness;

// Checks info and verify on containers built in memory, some then damaged at a chosen place. The
// two commands treat a bad digest differently: info describes the container and succeeds, while
// verify turns the same finding into status 1. Input that cannot be read as a container fails with
// one line on standard error.
TEST(KwatoolInfo, PrintsEveryKeyInDocumentOrderThenPayloadAndDigest) {
    ToolFolder dir;
    Bytes movie = smallMovie();
    std::string size = std::to_string(movie.size());
    std::string xml = fixture::animationXml({{"title", "\xE8\x8A\xB1 Flower"},
                                             {"category", "4"},
                                             {"size", size},
                                             {"curlen", size},
                                             {"note", "two\r\nlines"},
                                             {"reference", fixture::referenceDigest(movie)}});
    dir.write("a.kwa", fixture::buildContainer(fixture::utf16(xml), movie));
    Result r = dir.run({"info", "a.kwa"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line break inside the note is printed as the escapes \r\n, which keeps one key to one
    // output line.
    std::vector<std::string> expected = {
        "title: \xE8\x8A\xB1 Flower", "category: 4", "size: " + size, "curlen: " + size,
        "note: two\\r\\nlines", "reference: " + fixture::referenceDigest(movie),
        "payload: " + size + " bytes", "digest: ok"};
    EXPECT_EQ(lines(r.out), expected);
}

TEST(KwatoolInfo, ReportsAMismatchButSucceeds) {
    ToolFolder dir;
    Bytes image = fixture::completeContainer(smallMovie());
    // Flipping one bit changes the payload but not its length, so the container still reads well
    // and only the digest disagrees.
    image.back() ^= 1;
    dir.write("a.kwa", image);
    Result r = dir.run({"info", "a.kwa"});
    EXPECT_EQ(r.status, 0);
    // Stops the test here if nothing was printed, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines(r.out).empty());
    EXPECT_EQ(lines(r.out).back(), "digest: mismatch");
}

// The output keeps its form; the missing payload is noted on stderr.
TEST(KwatoolInfo, ATruncatedContainerShowsItsMissingPayload) {
    ToolFolder dir;
    Bytes movie = smallMovie();
    Bytes image = fixture::completeContainer(movie);
    // The declared payload length is now three bytes more than what is left. The payload is
    // reported as 0 bytes, not as the part that remains.
    image.erase(image.end() - 3, image.end());
    dir.write("a.kwa", image);
    // Carries no reference digest, so the expected answer is "missing" where the first container
    // gives "mismatch".
    Bytes unsigned_ = fixture::buildContainer(fixture::utf16(fixture::animationXml({{"title", "t"}})), movie);
    unsigned_.pop_back();
    dir.write("b.kwa", unsigned_);
    struct Case {
        const char* file;
        const char* digest;
    } cases[] = {{"a.kwa", "digest: mismatch"}, {"b.kwa", "digest: missing"}};
    for (const Case& c : cases) {
        Result r = dir.run({"info", c.file});
        EXPECT_EQ(r.status, 0) << c.file;
        std::vector<std::string> l = lines(r.out);
        // Needed before the index below: size() is unsigned, and subtracting 2 from a shorter list
        // would wrap around.
        ASSERT_GE(l.size(), 2u) << c.file;
        EXPECT_EQ(l[l.size() - 2], "payload: 0 bytes") << c.file;
        EXPECT_EQ(l.back(), c.digest) << c.file;
        EXPECT_TRUE(isOneLineError(r.err)) << r.err;
        EXPECT_NE(r.err.find(std::to_string(movie.size()) + " payload bytes declared"), std::string::npos) << r.err;
    }
}

TEST(KwatoolInfo, RefusesWhatIsNotAContainer) {
    ToolFolder dir;
    dir.write("movie.kwa", smallMovie());
    Bytes cut = fixture::completeContainer(smallMovie());
    cut.resize(20);
    dir.write("cut.kwa", cut);
    Bytes longer = fixture::completeContainer(smallMovie());
    // One byte too many is refused outright, whereas a payload cut short is still described.
    longer.push_back(0);
    dir.write("longer.kwa", longer);
    for (const char* name : {"movie.kwa", "cut.kwa", "longer.kwa", "missing.kwa"}) {
        Result r = dir.run({"info", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(r.out.empty()) << name;
        EXPECT_TRUE(isOneLineError(r.err)) << r.err;
    }
}

TEST(KwatoolVerify, OkOnlyWhenTheDigestMatches) {
    ToolFolder dir;
    Bytes movie = smallMovie();
    dir.write("good.kwa", fixture::completeContainer(movie));
    Bytes bad = fixture::completeContainer(movie);
    bad.back() ^= 1;
    dir.write("bad.kwa", bad);
    dir.write("none.kwa", fixture::buildContainer(fixture::utf16(fixture::animationXml({{"title", "t"}})), movie));
    struct Case {
        const char* file;
        int status;
        // Compared as a start only, so the digests that follow "stored " need not be spelled out.
        const char* out;
    } cases[] = {{"good.kwa", 0, "good.kwa: ok\n"},
                 {"bad.kwa", 1, "bad.kwa: mismatch (stored "},
                 {"none.kwa", 1, "none.kwa: no digest\n"}};
    for (const Case& c : cases) {
        Result r = dir.run({"verify", c.file});
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.file << ": " << r.out;
    }
    // Several files: a line each, and the status of the worst.
    Result several = dir.run({"verify", "good.kwa", "bad.kwa"});
    EXPECT_EQ(several.status, 1);
    // The good file still gets its line and the output keeps the order of the arguments.
    EXPECT_EQ(several.out.rfind("good.kwa: ok\nbad.kwa: mismatch (stored ", 0), 0u) << several.out;
    // A file that cannot be opened shares status 1 with a mismatch; the message on standard error
    // tells them apart.
    Result r = dir.run({"verify", "nothing.kwa"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(isOneLineError(r.err));
}

}  // namespace
