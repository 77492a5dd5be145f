// Creating players from movie images, data arriving in pieces, file information, frame buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tests/support/movie_builder.h"

using fixture::Bytes;
using fixture::MovieBuilder;
using fixture::MovieHeader;
using fixture::Writer;
using namespace std::string_literals;

namespace {

// Images of 28 bytes or less are refused, so small test movies carry some padding.
Bytes padded(MovieBuilder& movie) {
    // The tag is appended and the image closed in one go, so this is called after the test has
    // added its own tags. One empty frame then gives 20 + 2 + 12 + 2 = 36 bytes.
    movie.tag(fixture::kProtect, Bytes(10, 0));
    return movie.build();
}

// Two empty frames under header h, padded.
Bytes twoFrameMovie(const MovieHeader& h) {
    MovieBuilder movie(h);
    movie.showFrame().showFrame();
    return padded(movie);
}

// A movie of exactly n bytes: header (20 bytes), a Protect tag filling up, and End.
Bytes movieOfLength(size_t n, uint8_t version = 5) {
    MovieHeader h;
    h.version = version;
    MovieBuilder movie(h);
    // Two bytes go to the Protect tag's short header and two to End, so n = 60 leaves a body of 36
    // bytes. n must be at least 24, or the unsigned subtraction wraps. The size check below
    // catches a header that is not 20 bytes long.
    size_t body = n - 20 - 2 - 2;
    movie.tag(fixture::kProtect, Bytes(body, 0));
    Bytes image = movie.build();
    EXPECT_EQ(image.size(), n);
    return image;
}

struct Created {
    SPlayer* player = nullptr;
    // Starts at a value that no case expects, so a test can tell that createPlayer wrote the error
    // even when it wrote 0.
    int32_t error = -1;
};

// The caller must destroy the player. Several tests pass a temporary image that is gone after this
// call, so the player has to keep its own copy of the data.
Created create(const Bytes& image, HeadlessHost* host) {
    Created c;
    c.player = createPlayer(image.data(), int32_t(image.size()), host, &c.error);
    return c;
}

// A player of a small movie with an empty level 1 for data to be pushed into.
struct LevelOneFeed {
    // Must stay before made, whose initialiser hands the host's address to the player.
    HeadlessHost host;
    Created made;
    LoadedMovie* level = nullptr;
    LevelOneFeed() : made(create(movieOfLength(40), &host)) {
        // Stays null when creation failed, so tests check both the player and the level before
        // pushing data.
        if (made.player) level = getLevel(*made.player, 1, false);
    }
    ~LevelOneFeed() { destroyPlayer(made.player); }
    // A copy would destroy the same player a second time.
    LevelOneFeed(const LevelOneFeed&) = delete;
    LevelOneFeed& operator=(const LevelOneFeed&) = delete;
};

// One image with the outcome expected for it. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct CreateCase {
    const char* name;
    Bytes image;
    bool created;
    int32_t error;
};

// Works on its own copy, so one base image can serve many cases.
Bytes patched(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

Bytes kwcOf(const Bytes& kwa) { return fixture::compressImage(kwa); }

// Replaces the four length bytes at offset 4 and leaves the compressed stream alone, so the
// declared length and the real one disagree. The bytes are stored in the machine's own order.
Bytes kwcWithLength(const Bytes& kwa, uint32_t declared) {
    Bytes b = fixture::compressImage(kwa);
    std::memcpy(b.data() + 4, &declared, 4);
    return b;
}

// n should not exceed the size, because resize would then append zeros instead of cutting.
Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

// The first ten bytes stay intact, so signature, version and declared length still pass and the
// failure has to come from the compressed data.
Bytes corrupted(Bytes b) {
    for (size_t i = 10; i < b.size(); ++i) b[i] ^= 0xA5;
    return b;
}

std::vector<CreateCase> createCases() {
    Bytes movie = movieOfLength(60);
    // Error 3 goes with a bad signature or version; a wrong size or a stream that does not inflate
    // is refused with error 0. An error of 0 therefore does not mean success, and only the player
    // pointer tells. The two-byte image gives 3 where the 28-byte one gives 0, so the signature
    // has to be judged before the size limit. The 60-byte movie is also declared as 8, 30 and
    // 0x7FFFFFFF bytes, and each of these lengths must be refused.
    return {
        {"twenty_eight_bytes_refused", movieOfLength(28), false, 0},
        {"twenty_nine_bytes_open", movieOfLength(29), true, 0},
        {"kwa_version_5_opens", movie, true, 0},
        {"kwa_version_4_opens", movieOfLength(60, 4), true, 0},
        {"kwa_version_6_refused", movieOfLength(60, 6), false, 3},
        {"wrong_signature", patched(movie, 0, 'X'), false, 3},
        {"too_short_for_a_signature", cut(movie, 2), false, 3},
        {"kwc_opens", kwcOf(movie), true, 0},
        {"kwc_version_6_not_inflated", patched(kwcOf(movie), 3, 6), false, 3},
        {"kwc_shorter_than_8", cut(kwcOf(movie), 7), false, 0},
        {"kwc_stream_cut", cut(kwcOf(movie), kwcOf(movie).size() - 6), false, 0},
        {"kwc_stream_corrupt", corrupted(kwcOf(movie)), false, 0},
        {"kwc_declares_8", kwcWithLength(movie, 8), false, 0},
        {"kwc_declares_too_much", kwcWithLength(movie, 0x7FFFFFFF), false, 0},
        {"kwc_declares_too_little", kwcWithLength(movie, 30), false, 0},
    };
}

class CreatePlayerTest : public testing::TestWithParam<CreateCase> {};

TEST_P(CreatePlayerTest, CreatesOrRefuses) {
    const CreateCase& c = GetParam();
    HeadlessHost host;
    Created made = create(c.image, &host);
    EXPECT_EQ(made.player != nullptr, c.created);
    EXPECT_EQ(made.error, c.error);
    // For the refused images this passes null, which destroyPlayer accepts.
    destroyPlayer(made.player);
}

// Names each case after its own text instead of an index, so a failure shows at once which image
// it was.
INSTANTIATE_TEST_SUITE_P(
    Images, CreatePlayerTest, testing::ValuesIn(createCases()),
    [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

TEST(Player, CompressedMovieReadsAsItsPlainImage) {
    MovieBuilder movie;
    movie.showFrame().showFrame().showFrame();
    Bytes plain = padded(movie);
    HeadlessHost host;
    Created made = create(kwcOf(plain), &host);
    ASSERT_NE(made.player, nullptr);
    const LoadedMovie& level = made.player->level0;
    EXPECT_TRUE(level.headerRead);
    EXPECT_EQ(level.totalLength, plain.size());
    // Compares the whole image from its first byte, so the signature in the level's buffer must
    // also be that of the plain form, not the compressed one.
    EXPECT_EQ(std::memcmp(level.buffer.get(), plain.data(), plain.size()), 0);
    // Once End has been scanned, framesLoaded holds this marker instead of the real count of 3.
    EXPECT_EQ(level.framesLoaded, kAllFramesLoaded);
    EXPECT_TRUE(made.player->started);
    destroyPlayer(made.player);
}

TEST(Player, HeaderGivesFrameRectRatePeriodAndCount) {
    MovieHeader h;
    // The order is xmin, xmax, ymin, ymax, as the checks on xmax and ymax below show.
    h.frame = BoundsRect{0, 2400, 0, 3200};
    // The rate has 8 fraction bits: 0x0C00 / 256 = 12 frames per second. The level keeps it with
    // 16 fraction bits, and the period is 1000 / 12 = 83 ms, rounded down.
    h.rate = 0x0C00;
    HeadlessHost host;
    Created made = create(twoFrameMovie(h), &host);
    ASSERT_NE(made.player, nullptr);
    const LoadedMovie& level = made.player->level0;
    EXPECT_EQ(level.frameRect.xmax, 2400);
    EXPECT_EQ(level.frameRect.ymax, 3200);
    EXPECT_EQ(level.frameRate, 12 << 16);
    EXPECT_EQ(level.framePeriod, 83);
    EXPECT_EQ(level.root.frameCount, 2);
    EXPECT_EQ(level.version, 5);
    destroyPlayer(made.player);
}

TEST(Player, FrameRateZeroPlaysOneFramePerSecond) {
    MovieHeader h;
    // A rate of 0 cannot be divided by, so the period is expected to be the fixed value of 1000
    // ms.
    h.rate = 0;
    HeadlessHost host;
    Created made = create(twoFrameMovie(h), &host);
    ASSERT_NE(made.player, nullptr);
    EXPECT_EQ(made.player->level0.framePeriod, 1000);
    destroyPlayer(made.player);
}

TEST(Player, DeclaredLengthBelowEightIsABadHeader) {
    MovieHeader h;
    // Less than the 8 bytes that signature, version and length take up themselves. The image is
    // really 46 bytes long, so it passes the size limit and a player is created; the fault shows
    // only in the root's error and in headerRead.
    h.declaredLength = 7;
    MovieBuilder movie(h);
    movie.showFrame().tag(fixture::kProtect, Bytes(20, 0));
    HeadlessHost host;
    Created made = create(movie.build(), &host);
    ASSERT_NE(made.player, nullptr);
    EXPECT_EQ(made.player->level0.root.error, kMovieBadHeader);
    EXPECT_FALSE(made.player->level0.headerRead);
    destroyPlayer(made.player);
}

TEST(Player, DataInPiecesIsCollectedAndScannedAsItArrives) {
    // A RECT with 31-bit fields makes the fixed header 29 bytes long.
    MovieHeader h;
    // These are the smallest and largest values that 31 signed bits can hold. The RECT takes 5 + 4
    // * 31 = 129 bits, or 17 bytes; with 8 bytes before it and 4 for rate and frame count the
    // header is 29.
    h.frame = BoundsRect{-0x40000000, 0x3FFFFFFF, 0, 6400};
    MovieBuilder second(h);
    // The tags lie at 29 (ShowFrame), 31 (DoAction, 12 bytes), 43 (ShowFrame) and 45 (End), which
    // makes an image of 47 bytes.
    second.showFrame().tag(fixture::kDoAction, Bytes(10, 0)).showFrame();
    Bytes image = second.build();

    LevelOneFeed feed;
    ASSERT_NE(feed.made.player, nullptr);
    ASSERT_NE(feed.level, nullptr);
    SPlayer& p = *feed.made.player;
    LoadedMovie* level = feed.level;
    EXPECT_NE(level, &p.level0);

    std::vector<int32_t> framesAfter(image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        // One byte at a time puts a piece boundary at every position, inside the header as well as
        // inside each tag.
        MovieStream piece{image.data() + i, 1, level, false};
        pushData(p, piece);
        if (i + 1 == 28) {
            EXPECT_FALSE(level->headerRead) << "28 of 29 header bytes are not enough";
        }
        if (i + 1 == 29) {
            EXPECT_TRUE(level->headerRead);
            EXPECT_EQ(level->frameRect.xmin, -0x40000000);
            EXPECT_EQ(level->frameRect.xmax, 0x3FFFFFFF);
            EXPECT_EQ(level->root.firstTag, 29);
        }
        // Recorded after each byte, so that the moment a frame starts to count can be checked
        // below.
        framesAfter[i] = level->framesLoaded;
    }
    EXPECT_EQ(framesAfter[30], 1) << "the first ShowFrame is at bytes 29-30";
    EXPECT_EQ(framesAfter[image.size() - 4], 1) << "the second ShowFrame is not complete yet";
    // In the 47-byte image this is index 44, the second byte of the second ShowFrame. One byte
    // earlier the count was still 1, and the last byte completes End.
    EXPECT_EQ(framesAfter[image.size() - 3], 2);
    EXPECT_EQ(framesAfter[image.size() - 1], kAllFramesLoaded);
    EXPECT_EQ(level->loadedLength, int32_t(image.size()));

    // Pushes the whole image a second time into a level that is already full. loadedLength has to
    // stay at 47.
    MovieStream extra{image.data(), int32_t(image.size()), level, false};
    pushData(p, extra);
    EXPECT_EQ(level->loadedLength, int32_t(image.size())) << "nothing beyond the total length";
    // Asking for the level again finds the same object, so the pointer held during loading stays
    // good.
    EXPECT_EQ(getLevel(p, 1, true), level);
}

TEST(Player, TheTagScanGoesOnWhereTheLastPieceLeftIt) {
    MovieBuilder movie;
    movie.showFrame().tag(fixture::kDoAction, Bytes(10, 0)).showFrame();
    Bytes image = movie.build();  // header 20 bytes, ShowFrame at 20, DoAction at 22, ShowFrame at 34
    LevelOneFeed feed;
    ASSERT_NE(feed.made.player, nullptr);
    ASSERT_NE(feed.level, nullptr);
    SPlayer& p = *feed.made.player;
    LoadedMovie* level = feed.level;

    // 27 bytes end inside the DoAction body, which runs from 22 to 33. The scan position waits at
    // the start of the unfinished tag, not at the end of the data.
    MovieStream first{image.data(), 27, level, false};
    pushData(p, first);
    EXPECT_EQ(level->framesLoaded, 1);
    EXPECT_EQ(level->scanPosition, 22) << "the DoAction is not complete yet";
    // Tags already counted are not read again: a rescan would count this changed byte.
    level->buffer[20] = 0x00;  // the first ShowFrame becomes an End
    // Sends bytes 27 to 36 and holds back the last of the 38, so the second ShowFrame is complete
    // while End has only its first byte.
    MovieStream more{image.data() + 27, int32_t(image.size()) - 28, level, false};
    pushData(p, more);
    EXPECT_EQ(level->framesLoaded, 2);
    MovieStream last{image.data() + image.size() - 1, 1, level, false};
    pushData(p, last);
    EXPECT_EQ(level->framesLoaded, kAllFramesLoaded);
    EXPECT_EQ(level->scanPosition, int32_t(image.size()));
    EXPECT_TRUE(level->scanEnded);
    // framesLoaded has turned into the marker by now, but framesScanned still holds the real
    // number of frames.
    EXPECT_EQ(level->framesScanned, 2);
}

TEST(Player, AMovieLoadedAgainIntoLevelZeroSetsItsOwnBackground) {
    auto coloured = [](uint8_t red, uint8_t blue) {
        MovieBuilder movie;
        movie.tag(fixture::kSetBackgroundColor, Bytes{red, 0, blue}).showFrame();
        return padded(movie);
    };
    HeadlessHost host;
    Created made = create(coloured(255, 0), &host);
    ASSERT_NE(made.player, nullptr);
    SPlayer& p = *made.player;
    // Red is in the lowest byte and alpha in the highest: red 255 gives 0xFF0000FF, and blue 255
    // further down gives 0xFFFF0000.
    EXPECT_EQ(p.display.background, 0xFF0000FFu);
    LoadedMovie* level = getLevel(p, 0, false);  // level 0 has data: the player is reset
    ASSERT_EQ(level, &p.level0);
    // The reset puts white back, so the blue checked later can only come from the second movie.
    EXPECT_EQ(p.display.background, 0xFFFFFFFFu);
    Bytes second = coloured(0, 255);
    MovieStream stream{second.data(), int32_t(second.size()), level, false};
    pushData(p, stream);
    // startPlayer is not called here; the arriving data alone must leave the player started.
    EXPECT_TRUE(p.started);
    EXPECT_EQ(p.display.background, 0xFFFF0000u);
    destroyPlayer(made.player);
}

TEST(Player, ApiWithoutPlayerAnswersZero) {
    // One variable serves all four outputs, since only the return value matters without a player.
    int32_t x = 0;
    EXPECT_EQ(attachFrameBuffer(nullptr, 1, 1, 2, 16, nullptr), 0);
    EXPECT_EQ(startPlayer(nullptr), 0);
    EXPECT_EQ(postEvent(nullptr, kEventTick, 0, 0), 0);
    EXPECT_EQ(takeUpdateRect(nullptr, &x, &x, &x, &x), 0);
    EXPECT_EQ(pausePlayer(nullptr), 0);
    EXPECT_EQ(resumePlayer(nullptr), 0);
    EXPECT_EQ(stopPlayer(nullptr), 0);
    EXPECT_EQ(restartPlayer(nullptr), 0);
    EXPECT_EQ(setQuality(nullptr, 1), 0);
    EXPECT_EQ(ownerOf(nullptr), nullptr);
    EXPECT_EQ(destroyPlayer(nullptr), 0);
}

// File information: tag 203 first, at offset 20, with four strings.
Bytes fileInfoMovie(const std::u16string& body, bool longForm = false, bool compressed = false) {
    MovieHeader h;
    h.compressed = compressed;
    MovieBuilder movie(h);
    Writer w;
    w.ucs2(body);
    movie.tag(fixture::kFileInfo, w.take(), longForm).showFrame();
    return movie.build();
}

// A null pointer gives an empty string, so a failed read shows up as a mismatch instead of a
// crash.
std::u16string fromUnits(const uint16_t* s) {
    std::u16string out;
    for (; s && *s; ++s) out.push_back(char16_t(*s));
    return out;
}

TEST(FileInfo, SelectorsPickTheStringsInTheirOrder) {
    // The s suffix keeps the length of the literal. Without it the string would end at the
    // embedded zero and the category would be lost.
    Bytes image = fileInfoMovie(u"Title\nAuthor\nCompany\u0000Category\n"s);
    struct Case {
        int32_t selector;
        const char16_t* expected;
    };
    // Selectors 2 and 3 are crossed against the order in the file: 3 gives the second string and 2
    // the third.
    for (Case c : {Case{1, u"Title"}, Case{3, u"Author"}, Case{2, u"Company"}, Case{4, u"Category"}}) {
        uint16_t* s = readFileInfo(image.data(), int32_t(image.size()), c.selector);
        ASSERT_NE(s, nullptr) << c.selector;
        EXPECT_EQ(fromUnits(s), c.expected) << c.selector;
        hostFree(s);
    }
}

TEST(FileInfo, LongFormAndCompressedImagesAreRead) {
    for (bool longForm : {false, true}) {
        for (bool compressed : {false, true}) {
            Bytes image = fileInfoMovie(u"A\nB\nC\nD\n", longForm, compressed);
            // Selector 2 takes the third string, so two others must be stepped over behind either
            // header form.
            uint16_t* s = readFileInfo(image.data(), int32_t(image.size()), 2);
            EXPECT_EQ(fromUnits(s), u"C") << longForm << compressed;
            hostFree(s);
        }
    }
}

TEST(FileInfo, MissingEmptyOrOutOfPlaceStringsYieldNone) {
    // The strings are "A", an empty one and "C". Selector 3 meets the empty second, and selector 4
    // looks for a fourth that is not there.
    Bytes image = fileInfoMovie(u"A\n\nC");
    EXPECT_EQ(readFileInfo(image.data(), int32_t(image.size()), 3), nullptr) << "empty";
    EXPECT_EQ(readFileInfo(image.data(), int32_t(image.size()), 4), nullptr) << "missing";
    EXPECT_EQ(readFileInfo(image.data(), int32_t(image.size()), 5), nullptr) << "no such selector";

    MovieBuilder other;
    // The body is a well-formed "A" with its line feed, but ShowFrame occupies offset 20, so the
    // string must not be found.
    other.showFrame().tag(fixture::kFileInfo, {'A', 0, 10, 0});
    Bytes notFirst = other.build();
    EXPECT_EQ(readFileInfo(notFirst.data(), int32_t(notFirst.size()), 1), nullptr);

    MovieHeader wide;
    // 0x3FFFFFFF needs 31-bit fields, which makes the header 29 bytes long. The tag is the first
    // one, yet it starts at 29.
    wide.frame = BoundsRect{0, 0x3FFFFFFF, 0, 6400};
    MovieBuilder shifted(wide);
    Writer w;
    w.ucs2(u"A\n");
    shifted.tag(fixture::kFileInfo, w.take());
    Bytes moved = shifted.build();
    EXPECT_EQ(readFileInfo(moved.data(), int32_t(moved.size()), 1), nullptr)
        << "the first tag is not at offset 20";
}

TEST(FileInfo, BodiesThatLieOrImagesThatAreCutYieldNoneWithoutReadingPastThem) {
    Bytes image = fileInfoMovie(u"Title\nAuthor\n");
    // A long-form header at offset 20 whose length runs far past the image.
    Bytes lying(image.begin(), image.begin() + 20);
    // Added to the body's offset of 26 in 32 bits, this length wraps to 10 and would seem to lie
    // inside the image. It has to be held against the bytes that are left, of which there are 2.
    Bytes header = fixture::tagHeader(fixture::kFileInfo, 0xFFFFFFF0, true);
    lying.insert(lying.end(), header.begin(), header.end());
    lying.insert(lying.end(), {'A', 0});
    EXPECT_EQ(readFileInfo(lying.data(), int32_t(lying.size()), 1), nullptr);
    // Cut inside the 6-byte long header, and inside the body.
    Bytes longForm = fileInfoMovie(u"Title\n", true);
    // The long header covers offsets 20 to 25, so 21, 22 and 25 all cut it. The last 4 bytes of
    // the image are ShowFrame and End, so taking off 8 leaves the body 4 bytes short.
    for (size_t n : {size_t(21), size_t(22), size_t(25), longForm.size() - 8}) {
        // Copied into a buffer of exactly n bytes, so reading past the cut also leaves the
        // allocation instead of finding the rest of the image.
        std::vector<uint8_t> part(longForm.begin(), longForm.begin() + long(n));
        EXPECT_EQ(readFileInfo(part.data(), int32_t(part.size()), 1), nullptr) << n;
    }
    // A string that runs to the end of its body without a terminator ends there.
    Bytes open = fileInfoMovie(u"Open");
    uint16_t* s = readFileInfo(open.data(), int32_t(open.size()), 1);
    EXPECT_EQ(fromUnits(s), u"Open");
    hostFree(s);
}

// Expected bytes of a single pixel, in memory order, for one buffer depth.
struct DepthCase {
    int32_t depth;
    int32_t bytesPerPixel;
    std::vector<uint8_t> white;   // one pixel, opaque white
    std::vector<uint8_t> colour;  // one pixel of (0x10, 0x20, 0x30); empty: palette index
};

class FrameBufferTest : public testing::TestWithParam<DepthCase> {};

// Attaches a 5 by 3 buffer and returns the first pixel of the given row, which must be 0 to 2.
// Each pixel is compared with that one, so checking the returned value covers the whole picture.
std::vector<uint8_t> attachAndReadPixel(const Bytes& image, const DepthCase& c, int32_t row) {
    HeadlessHost host;
    Created made = create(image, &host);
    EXPECT_NE(made.player, nullptr);
    const int32_t width = 5, height = 3;
    // Rows padded by 4 bytes, so that 16- and 32-bit pixels stay aligned.
    const int32_t stride = width * c.bytesPerPixel + 4;
    // The pattern differs from every expected pixel, so a pixel that was not filled stands out.
    // The 4 padding bytes of a row are not looked at.
    std::vector<uint8_t> pixels(size_t(stride * height), 0x5A);
    EXPECT_EQ(attachFrameBuffer(made.player, width, height, stride, c.depth, pixels.data()), 1);
    // Every pixel of every row holds the same value.
    const uint8_t* first = pixels.data() + row * stride;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            EXPECT_EQ(std::memcmp(pixels.data() + y * stride + x * c.bytesPerPixel, first,
                                  size_t(c.bytesPerPixel)),
                      0)
                << x << "," << y;
    // The player goes first, while the pixels it is attached to still exist.
    destroyPlayer(made.player);
    return std::vector<uint8_t>(first, first + c.bytesPerPixel);
}

TEST_P(FrameBufferTest, AttachingFillsEveryRowWithTheBackground) {
    const DepthCase& c = GetParam();
    MovieBuilder plain;
    plain.showFrame();
    EXPECT_EQ(attachAndReadPixel(padded(plain), c, 2), c.white);

    MovieBuilder coloured;
    coloured.tag(fixture::kSetBackgroundColor, {0x10, 0x20, 0x30}).showFrame();
    std::vector<uint8_t> pixel = attachAndReadPixel(padded(coloured), c, 1);
    // At depth 8 the value is a palette index with no fixed expectation here; the helper has still
    // checked that all pixels agree.
    if (!c.colour.empty()) {
        EXPECT_EQ(pixel, c.colour);
    }
}

// The 16-bit case packs 5, 6 and 5 bits: 0x10 >> 3 = 2, 0x20 >> 2 = 8 and 0x30 >> 3 = 6 give
// 0x1106, stored low byte first as 06 11. With 4 bits each, depth 12 gives 0x0123, stored as 23
// 01. Depths 24 and 32 store blue first, and 32 ends in a full alpha byte.
INSTANTIATE_TEST_SUITE_P(
    Depths, FrameBufferTest,
    // The layouts the rasteriser draws in, so that the first render matches the fill.
    testing::Values(DepthCase{8, 1, {0xFF}, {}},
                    DepthCase{12, 2, {0xFF, 0x0F}, {0x23, 0x01}},
                    DepthCase{16, 2, {0xFF, 0xFF}, {0x06, 0x11}},
                    DepthCase{24, 3, {0xFF, 0xFF, 0xFF}, {0x30, 0x20, 0x10}},
                    DepthCase{32, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0x30, 0x20, 0x10, 0xFF}}),
    [](const testing::TestParamInfo<DepthCase>& info) {
        return "depth" + std::to_string(info.param.depth);
    });

TEST(FrameBuffer, RefusedDepthsLeaveTheBufferUntouched) {
    MovieBuilder movie;
    movie.showFrame();
    Bytes image = padded(movie);
    HeadlessHost host;
    Created made = create(image, &host);
    ASSERT_NE(made.player, nullptr);
    for (int32_t depth : {1, 4, 0, 64}) {
        std::vector<uint8_t> pixels(64, 0x5A);
        // The call still returns 1, so the result does not tell a caller that the depth was
        // refused; only the untouched pixels do.
        EXPECT_EQ(attachFrameBuffer(made.player, 4, 4, 4, depth, pixels.data()), 1);
        EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0x5A)) << depth;
    }
    std::vector<uint8_t> small(16, 0x5A);
    // Four 16-bit pixels need 8 bytes a row, but the stride is only 2, so rows would overlap.
    attachFrameBuffer(made.player, 4, 4, 2, 16, small.data());  // stride shorter than a row
    EXPECT_EQ(small, std::vector<uint8_t>(16, 0x5A));
    destroyPlayer(made.player);
}

}  // namespace
