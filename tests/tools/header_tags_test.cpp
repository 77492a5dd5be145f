// kwatool header and tags, run as a program on movies written to a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/movie_builder.h"
#include "tests/tools/containers_harness.h"

using fixture::Bytes;
using fixture::MovieBuilder;
using fixture::MovieHeader;

namespace {

using containers_harness::Result;

class KwatoolTest : public testing::Test {
protected:
    containers_harness::ToolFolder folder_;
};

TEST_F(KwatoolTest, HeaderPrintsEveryFieldOfAPlainMovie) {
    MovieHeader h;
    // The fields are in the order left, right, top, bottom, while the output prints left, top,
    // right, bottom. With 20 units to a pixel the width is 4810 / 20 = 240.5, cut to 240, and the
    // height (6400 + 20) / 20 = 321.
    h.frame = BoundsRect{0, 4810, -20, 6400};
    // An 8.8 fixed-point number: 0x0C is 12 and 0x80 is 128/256. The period is then 1000 / 12.5 =
    // 80 milliseconds.
    h.rate = 0x0C80;  // 12.5
    MovieBuilder movie(h);
    movie.showFrame().showFrame().showFrame();
    Bytes image = movie.build();
    Result r = folder_.run({"header", folder_.write("plain.movie", image)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "signature: KWA\n"
                     "version: 5\n"
                     "length: " + std::to_string(image.size()) + "\n"
                     "frame: 0 -20 4810 6400\n"
                     "size: 240x321\n"
                     "rate: 12.5\n"
                     "period: 80\n"
                     "frames: 3\n");
}

TEST_F(KwatoolTest, HeaderOfACompressedMovieGivesTheUncompressedLength) {
    MovieHeader h;
    h.compressed = true;
    MovieBuilder movie(h);
    movie.showFrame();
    Bytes image = movie.build();
    // The same movie without compression, built to learn the length that the header of the packed
    // one must state.
    MovieHeader plainHeader;
    MovieBuilder plain(plainHeader);
    plain.showFrame();
    Result r = folder_.run({"header", folder_.write("packed.movie", image)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("signature: KWC\n"), std::string::npos);
    EXPECT_NE(r.out.find("length: " + std::to_string(plain.build().size()) + "\n"), std::string::npos);
    // The default rate of 12 gives 1000 / 12 = 83.3, printed as a whole 83.
    EXPECT_NE(r.out.find("rate: 12.0\nperiod: 83\nframes: 1\n"), std::string::npos);
}

TEST_F(KwatoolTest, HeaderWithRateZeroUsesOneFramePerSecond) {
    MovieHeader h;
    // A rate of zero would make the period a division by zero; it is printed as it stands, but the
    // period falls back to 1000.
    h.rate = 0;
    MovieBuilder movie(h);
    movie.showFrame();
    Result r = folder_.run({"header", folder_.write("still.movie", movie.build())});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("rate: 0.0\nperiod: 1000\n"), std::string::npos);
}

TEST_F(KwatoolTest, TagsListsOffsetsCodesNamesAndLengths) {
    MovieBuilder movie;
    // The last argument chooses the long tag header of 6 bytes over the short one of 2. FileInfo
    // is forced to the long form despite its 2-byte body, and code 300 has no name. The offsets
    // follow: 20 + 2 + 3 = 25, 25 + 6 + 70 = 101, 101 + 6 + 2 = 109.
    movie.tag(fixture::kSetBackgroundColor, {1, 2, 3})
        .tag(fixture::kDoAction, Bytes(70, 0), false)
        .tag(fixture::kFileInfo, {0, 0}, true)
        .tag(fixture::kDeviceMusic, {0})
        .tag(fixture::kLyrics, {0, 0})
        .tag(300, {})
        .showFrame();
    Bytes image = movie.build();
    Result r = folder_.run({"tags", folder_.write("tags.movie", image)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Header of this movie: 8 bytes, an 8-byte RECT, rate and count. A body of 70 bytes
    // needs the long form.
    EXPECT_EQ(r.out, "20 9 SetBackgroundColor 3\n"
                     "25 12 DoAction 70\n"
                     "101 203 FileInfo 2\n"
                     "109 201 DeviceMusic 1\n"
                     "112 202 Lyrics 2\n"
                     "116 300 unknown 0\n"
                     "118 1 ShowFrame 0\n"
                     "120 0 End 0\n");
}

TEST_F(KwatoolTest, TagsAllIndentsTheTagsOfNestedSprites) {
    // Built from the inside out, since a sprite's body must be finished before the tag that holds
    // it. A body starts with 4 bytes of id and frame count: the inner one has 4 + 2 + 2 = 8 bytes,
    // the middle one 4 + 10 + 2 + 2 = 18.
    MovieBuilder inner;
    inner.showFrame();
    MovieBuilder middle;
    middle.tag(fixture::kDefineSprite, fixture::spriteBody(2, inner)).showFrame();
    MovieBuilder movie;
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(1, middle)).showFrame();
    Bytes image = movie.build();
    std::string path = folder_.write("sprites.movie", image);

    Result top = folder_.run({"tags", path});
    EXPECT_EQ(top.status, 0);
    EXPECT_EQ(top.out, "20 39 DefineSprite 18\n40 1 ShowFrame 0\n42 0 End 0\n");

    Result all = folder_.run({"tags", path, "--all"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Offsets of nested tags count from the start of the movie, not of the sprite: the first one
    // inside lies at 20 + 2 + 4 = 26.
    EXPECT_EQ(all.out, "20 39 DefineSprite 18\n"
                       "  26 39 DefineSprite 8\n"
                       "    32 1 ShowFrame 0\n"
                       "    34 0 End 0\n"
                       "  36 1 ShowFrame 0\n"
                       "  38 0 End 0\n"
                       "40 1 ShowFrame 0\n"
                       "42 0 End 0\n");
}

struct BadFile {
    const char* name;
    Bytes bytes;
    const char* problem;  // part of the one-line error
};

Bytes truncated(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

Bytes withCorruptStream(Bytes b) {
    // The first 12 bytes are kept, so the file is still recognised as a compressed movie and the
    // failure comes from the stream itself.
    for (size_t i = 12; i < b.size(); ++i) b[i] ^= 0x5A;
    return b;
}

Bytes lyingTag() {
    MovieBuilder movie;
    // The tag claims almost 4 GB and nothing follows it. Its body would start at 26, and 26 +
    // 0xFFFFFFF0 wraps to 10 in 32 bits, so a bounds check done by such an addition would let it
    // pass.
    movie.raw(fixture::tagHeader(fixture::kDoAction, 0xFFFFFFF0, true)).withoutEnd();
    return movie.build();
}

TEST_F(KwatoolTest, BadFilesGetOneLineErrorsAndStatusOne) {
    MovieHeader packed;
    packed.compressed = true;
    MovieBuilder compressed(packed);
    // Each tag gets a different fill byte, so the packed stream keeps some length and half of it
    // is a real cut.
    for (int i = 0; i < 40; ++i) compressed.tag(fixture::kDoAction, Bytes(30, uint8_t(i)));
    Bytes kwc = compressed.build();
    MovieBuilder plain;
    plain.showFrame();
    Bytes kwa = plain.build();
    // Taking 2 bytes off the plain movie removes exactly its End tag, so the data stops cleanly
    // between two tags and must still count as truncated. The packed variant compresses that same
    // cut image, so its stream is intact and just the movie inside is short.
    const BadFile files[] = {
        {"empty", {}, "not a movie"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a movie"},
        {"cut_header", truncated(kwa, 12), "truncated"},
        {"cut_at_a_tag", truncated(kwa, kwa.size() - 2), "truncated movie"},
        {"cut_packed_at_a_tag", fixture::compressImage(truncated(kwa, kwa.size() - 2)),
         "truncated movie"},
        {"cut_stream", truncated(kwc, kwc.size() / 2), "compressed movie"},
        {"corrupt_stream", withCorruptStream(kwc), "compressed movie"},
        {"lying_tag", lyingTag(), "truncated tag at offset 20"},
    };
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.name);
        std::string path = folder_.write(f.name, f.bytes);
        for (const char* command : {"header", "tags"}) {
            Result r = folder_.run({command, path});
            if (std::string(f.name) == "lying_tag" && std::string(command) == "header") {
                EXPECT_EQ(r.status, 0);  // the header itself is sound
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(f.problem), std::string::npos) << r.err;
            // The first line end must also be the last character, which means one line and nothing
            // after it.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
    }
}

TEST_F(KwatoolTest, MissingFileIsAnError) {
    Result r = folder_.run({"header", folder_ / "absent.movie"});
    EXPECT_EQ(r.status, 1);
    // The message has to name the file that could not be read.
    EXPECT_NE(r.err.find("absent.movie"), std::string::npos);
}

}  // namespace
