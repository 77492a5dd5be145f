// Handing a container's payload to the engine: the digest gate and the credits.
#include <gtest/gtest.h>

#include "downloads/container.h"
#include "downloads/container_play.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "engine/core/player.h"
#include "tests/support/container_builder.h"

namespace {

using fixture::Bytes;

// Wraps the raw result of parseContainer so that the record is freed with the pointer. Refused
// bytes give an empty pointer, so the tests check it before they look inside.
RecordPtr parse(const Bytes& bytes) { return RecordPtr(parseContainer(bytes.data(), bytes.size())); }

Bytes smallMovie() {
    fixture::MovieBuilder movie;
    movie.tag(fixture::kSetBackgroundColor, fixture::Writer().rgb(1, 2, 3).take()).showFrame().showFrame();
    return movie.build();
}

TEST(OpenForPlay, AMatchingDigestGivesAPlayer) {
    RecordPtr r = parse(fixture::completeContainer(smallMovie()));
    ASSERT_TRUE(r);
    // Starts at a value no outcome here uses, so the 0 below must have been written by
    // openForPlay.
    int32_t error = -1;
    SPlayer* player = openForPlay(r.get(), nullptr, &error);
    EXPECT_TRUE(player);
    EXPECT_EQ(error, 0);
    destroyPlayer(player);
}

TEST(OpenForPlay, RefusesWithErrorTwoUnlessTheDigestMatches) {
    Bytes movie = smallMovie();
    Bytes altered = fixture::completeContainer(movie);
    // The last byte belongs to the payload, so header and record stay valid and only the digest
    // comparison can fail.
    altered.back() ^= 0x40;
    Bytes truncated = fixture::completeContainer(movie);
    // One byte short of the declared total: the container still parses, but its record has no
    // payload to check.
    truncated.pop_back();
    // The movie is intact here, but the record has no "reference" key to compare it with.
    Bytes unsigned_ = fixture::buildContainer(fixture::utf16(fixture::animationXml({{"title", "t"}})), movie);
    for (const Bytes* bytes : {&altered, &truncated, &unsigned_}) {
        RecordPtr r = parse(*bytes);
        ASSERT_TRUE(r);
        int32_t error = -1;
        EXPECT_EQ(openForPlay(r.get(), nullptr, &error), nullptr);
        EXPECT_EQ(error, 2);
    }
    int32_t error = -1;
    EXPECT_EQ(openForPlay(nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, 2);
}

TEST(OpenForPlay, PassesTheEnginesRefusalOn) {
    // The digest fits these bytes, so the gate lets them through and the refusal is the engine's:
    // 3 instead of 2.
    Bytes notAMovie = {'X', 'Y', 'Z', 5, 1, 2, 3};
    RecordPtr r = parse(fixture::completeContainer(notAMovie));
    int32_t error = -1;
    EXPECT_EQ(openForPlay(r.get(), nullptr, &error), nullptr);
    EXPECT_EQ(error, 3);
}

std::string text(const ContainerRecord* r, std::u16string_view key) {
    // Left unset because it is read only when getText returns 1.
    const std::u16string* t;
    return getText(r, key, t) == 1 ? encodeUtf8(*t) : "<none>";
}

TEST(FillCredits, TakesCompanyAndAuthorFromAPlainMovie) {
    RecordPtr r = parse(fixture::completeContainer(fixture::movieWithFileInfo(u"Acme", u"Ann")));
    ASSERT_TRUE(r);
    EXPECT_EQ(fillCredits(r.get()), 1);
    EXPECT_EQ(text(r.get(), u"company"), "Acme");
    EXPECT_EQ(text(r.get(), u"author"), "Ann");
}

TEST(FillCredits, LeavesOtherPayloadsAlone) {
    // Holds the same company and author as the plain movie, yet fillCredits returns 0: it takes
    // credits only from an uncompressed image.
    Bytes compressed = fixture::compressImage(fixture::movieWithFileInfo(u"Acme", u"Ann"));
    for (const Bytes& payload : {compressed, Bytes{'C', 'M', 'P', 1}, Bytes{}}) {
        Bytes record = fixture::utf16(fixture::animationXml({{"author", "kept"}}));
        RecordPtr r = parse(fixture::buildContainer(record, payload));
        ASSERT_TRUE(r);
        EXPECT_EQ(fillCredits(r.get()), 0);
        EXPECT_EQ(text(r.get(), u"author"), "kept");
        EXPECT_EQ(text(r.get(), u"company"), "<none>");
    }
}

}  // namespace
