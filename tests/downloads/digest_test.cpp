// The payload digest against vectors worked out independently, and the "reference" key.
#include <gtest/gtest.h>

#include <string>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "tests/support/container_builder.h"

namespace {

using fixture::Bytes;

// Byte i is 7i + 3 modulo 256, so the data starts 3, 10, 17. The digests below hold for exactly
// this formula; changing it invalidates all but those for the empty input and "abc".
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

// Other tests pick entries of the table by position: 0 is the empty input, 5 the 64-byte pattern
// and 8 the 1000-byte one. New vectors belong at the end.
struct Vector {
    size_t length;  // of pattern(), or SIZE_MAX for "abc"
    const char* digest;
};

// Worked out with a separate script whose plain SHA-1 mode was checked against a standard
// SHA-1 library before its little-endian mode produced these.
const Vector kVectors[] = {
    {0, "1ef84498ecf608147d1332b9cfd7be33a318f5dc"},
    {SIZE_MAX, "50c8e95373d4856f7567b73c2df9da981062e20a"},
    {55, "770f6c6cdff553fdbc8d6d9e90d0f4c6aed200fb"},
    {56, "e6f59d26cab5207fbe80330228102657e74099a2"},
    {63, "d2c534399177a50d903cfb80c9d579dbe1a7df87"},
    {64, "d0aa39f482a9ba5e59d3188b2e7b521db088984a"},
    {119, "447bb7e10b798dbda2247644dfc12b1346e50b6b"},
    {120, "5bb371d551815363cbd9ae8e9be0802a83c920a4"},
    {1000, "dbab24f47a10c5c76abd5876c7031eb9de4ecd7b"},
    {1, "b34c6c4450ecf712b9af054650be39984b17a69f"},
    {65, "5f8970502c628ee391c26fcfaa759814fb66f5ec"},
    {128, "ae4c866ef40c2c82954e508ead476b66ff850a68"},
    {100000, "1e903b6c4df99ca0ddceaf3da4c27ae6529ae1c9"},
};

TEST(PayloadDigest, MatchesTheWorkedVectors) {
    // SHA-1 padding adds one marker byte and an eight-byte length to 64-byte blocks. 55 bytes
    // therefore still fit in one block while 56 need a second, and 119 and 120 repeat this one
    // block later.
    for (const Vector& v : kVectors) {
        Bytes data = v.length == SIZE_MAX ? Bytes{'a', 'b', 'c'} : pattern(v.length);
        EXPECT_EQ(payloadDigestHex(data.data(), data.size()), v.digest) << data.size() << " bytes";
        // The fixture computes the digest with its own function, so it is held to the same
        // vectors; an error in it would otherwise show up as failures elsewhere.
        EXPECT_EQ(fixture::referenceDigest(data), v.digest) << "fixture, " << data.size() << " bytes";
    }
    EXPECT_EQ(payloadDigestHex(nullptr, 0), kVectors[0].digest);
}

// An empty reference leaves the key out altogether, which is how a test gets a record that was
// never signed.
RecordPtr recordWith(const Bytes& payload, const std::string& reference) {
    std::vector<std::pair<std::string, std::string>> keys = {{"title", "t"}};
    if (!reference.empty()) keys.push_back({"reference", reference});
    Bytes bytes = fixture::buildContainer(fixture::utf16(fixture::animationXml(keys)), payload);
    return RecordPtr(parseContainer(bytes.data(), bytes.size()));
}

TEST(Reference, ComputeStoresTheDigestAndVerifyAcceptsIt) {
    Bytes payload = pattern(1000);
    RecordPtr r = recordWith(payload, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(verifyReference(r.get()), kReferenceMissing);
    ASSERT_EQ(computeReference(r.get()), 1);
    const std::u16string* stored;
    ASSERT_EQ(getText(r.get(), u"reference", stored), 1);
    EXPECT_EQ(encodeUtf8(*stored), kVectors[8].digest);
    EXPECT_EQ(verifyReference(r.get()), kReferenceMatches);
}

TEST(Reference, VerifyRefusesAlteredPayloadsAndOddReferences) {
    Bytes payload = pattern(64);
    std::string good = kVectors[5].digest;
    // The digest is compared as exact lower-case text, so the same digits in capitals count as
    // different.
    std::string upper = good;
    for (char& c : upper) c = char(std::toupper(c));
    EXPECT_EQ(verifyReference(recordWith(payload, good).get()), kReferenceMatches);
    Bytes altered = payload;
    // Flips a single bit; the length stays 64, so only the digest can reveal the change.
    altered[10] ^= 1;
    EXPECT_EQ(verifyReference(recordWith(altered, good).get()), kReferenceDiffers);
    EXPECT_EQ(verifyReference(recordWith(payload, upper).get()), kReferenceDiffers);
    // 41 characters whose first 40 are right: a comparison of just the digest's length would
    // wrongly match.
    EXPECT_EQ(verifyReference(recordWith(payload, good + "0").get()), kReferenceDiffers);
    EXPECT_EQ(verifyReference(nullptr), kPayloadMissing);
}

TEST(Reference, ATruncatedFileHasNoPayloadToVerify) {
    Bytes payload = pattern(64);
    Bytes bytes = fixture::buildContainer(
        fixture::utf16(fixture::animationXml({{"reference", kVectors[5].digest}})), payload);
    // One missing byte makes the parser keep the record without its payload, so there is nothing
    // to digest.
    bytes.pop_back();
    RecordPtr r(parseContainer(bytes.data(), bytes.size()));
    ASSERT_TRUE(r);
    EXPECT_EQ(verifyReference(r.get()), kPayloadMissing);
    EXPECT_EQ(computeReference(r.get()), -1);

    // Lacks both the key and the payload. The answer is the missing key, so that check comes
    // before the one for the payload.
    Bytes unsigned_ = fixture::buildContainer(fixture::utf16(fixture::animationXml({{"title", "t"}})), payload);
    unsigned_.pop_back();
    RecordPtr cut(parseContainer(unsigned_.data(), unsigned_.size()));
    ASSERT_TRUE(cut);
    EXPECT_EQ(verifyReference(cut.get()), kReferenceMissing);
}

TEST(Reference, ComputeFailsWhenTheKeyCannotBeSet) {
    Bytes bytes = fixture::buildContainer(fixture::utf16("<other/>"), pattern(3));
    RecordPtr r(parseContainer(bytes.data(), bytes.size()));
    ASSERT_TRUE(r);
    // The payload is present, so this is not the -1 above: the failure comes from storing the key
    // without an animation element.
    EXPECT_EQ(computeReference(r.get()), -4);
}

}  // namespace
