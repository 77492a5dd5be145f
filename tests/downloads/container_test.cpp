// Containers in memory: the header, the record keys and the payload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "downloads/container.h"
#include "downloads/text_codec.h"
#include "tests/support/container_builder.h"

namespace {

using fixture::Bytes;

RecordPtr parse(const Bytes& bytes) { return RecordPtr(parseContainer(bytes.data(), bytes.size())); }

std::string text(const ContainerRecord* r, std::u16string_view key) {
    const std::u16string* t;
    return getText(r, key, t) == 1 ? encodeUtf8(*t) : "<none>";
}

// Ten bytes long. Tests that set "size" to 10 or cut and append parts of it depend on that length.
const Bytes kPayload = {'K', 'W', 'A', 5, 1, 2, 3, 4, 5, 6};

Bytes recordBytes(const std::vector<std::pair<std::string, std::string>>& keys) {
    return fixture::utf16(fixture::animationXml(keys));
}

TEST(Container, ReadsTheRecordAndThePayload) {
    RecordPtr r = parse(fixture::buildContainer(recordBytes({{"title", "Flower"}, {"size", "10"}}), kPayload));
    ASSERT_TRUE(r);
    EXPECT_EQ(text(r.get(), u"title"), "Flower");
    const uint8_t* bytes;
    size_t count;
    ASSERT_EQ(payloadOf(r.get(), bytes, count), 1);
    EXPECT_EQ(Bytes(bytes, bytes + count), kPayload);
    EXPECT_EQ(r->payloadLength, 10);
}

TEST(Container, AcceptsTheSignatureInAnyCase) {
    for (const char* signature : {"cmp", "CmP", "CMP"}) {
        fixture::ContainerHeader h;
        h.signature = signature;
        EXPECT_TRUE(parse(fixture::buildContainer(recordBytes({{"title", "x"}}), kPayload, h))) << signature;
    }
}

// One way to spoil a container: fields to override in the header, or a length to cut the finished
// bytes to. The label names the case when an expectation fails.
struct RefusedCase {
    const char* what;
    fixture::ContainerHeader header;
    size_t keep;  // bytes of the built container kept (0: all)
};

TEST(Container, RefusesBytesThatAreNotAContainer) {
    Bytes record = recordBytes({{"title", "x"}});
    // Held in 64 bits so that the sums below do not wrap before a case masks them on purpose.
    const uint64_t r = record.size(), p = kPayload.size();
    // Begins with a default header and lets a case change only the fields it is about, so a
    // refusal can be traced to that change.
    auto header = [](auto change) {
        fixture::ContainerHeader h;
        change(h);
        return h;
    };
    // The header takes 24 bytes, so 23 is the longest cut that still lacks part of it. In the last
    // case 0xFFFFFFF0 is 16 below 2^32, so the masked total comes to r + 8. A parser adding the
    // lengths in 32 bits would get the same r + 8 and accept it; the sum has to be made in a wider
    // type.
    const RefusedCase cases[] = {
        {"wrong signature", header([](auto& h) { h.signature = "CMQ"; }), 0},
        {"wrong version", header([](auto& h) { h.version = 2; }), 0},
        {"a header cut short", {}, 23},
        {"no header at all", {}, 3},
        {"record length beyond the file",
         header([&](auto& h) { h.recordLength = 0x7FFFFF00, h.total = 24 + 0x7FFFFF00 + p; }), 0},
        {"total that is not header + record + payload", header([&](auto& h) { h.total = 24 + r + p + 1; }), 0},
        {"total smaller than the parts", header([&](auto& h) { h.total = 24; }), 0},
        {"lengths whose sum passes 32 bits",
         header([&](auto& h) { h.payloadLength = 0xFFFFFFF0, h.total = (24 + r + 0xFFFFFFF0) & 0xFFFFFFFF; }), 0},
    };
    for (const RefusedCase& c : cases) {
        Bytes bytes = fixture::buildContainer(record, kPayload, c.header);
        if (c.keep) bytes.resize(c.keep);
        EXPECT_FALSE(parse(bytes)) << c.what;
    }
    // A null pointer is refused even when the length claims there are bytes to read.
    EXPECT_FALSE(parseContainer(nullptr, 100));
}

TEST(Container, AFileLongerThanItsTotalIsRefused) {
    Bytes bytes = fixture::buildContainer(recordBytes({{"title", "x"}}), kPayload);
    // A surplus byte refuses the whole container, whereas missing payload bytes, as in the next
    // test, still leave a usable record.
    bytes.push_back(0);
    EXPECT_FALSE(parse(bytes));
}

TEST(Container, AFileShorterThanItsTotalKeepsTheRecordWithoutPayload) {
    Bytes bytes = fixture::buildContainer(recordBytes({{"title", "x"}, {"size", "10"}, {"curlen", "4"}}), kPayload);
    // The cut falls inside the payload: header, record and four of the ten payload bytes remain.
    bytes.resize(bytes.size() - 6);
    RecordPtr r = parse(bytes);
    ASSERT_TRUE(r);
    EXPECT_TRUE(isInconsistent(r.get()));
    // Still the length the header declares, not the four bytes that were present.
    EXPECT_EQ(r->payloadLength, 10);
    EXPECT_EQ(text(r.get(), u"title"), "x");
    // The state is worked out from "size" 10 and "curlen" 4, so it reads as unfinished even though
    // no payload was kept.
    EXPECT_EQ(downloadState(r.get()), 2);
    const uint8_t* p;
    size_t n;
    // While the record is inconsistent, reading, appending, replacing and serializing all answer
    // -1. Otherwise new bytes could be joined to a payload that isn't there.
    EXPECT_EQ(payloadOf(r.get(), p, n), -1);
    EXPECT_EQ(appendPayload(r.get(), kPayload.data(), 1), -1);
    EXPECT_EQ(setPayload(r.get(), kPayload.data(), 1), -1);
    EXPECT_EQ(serializeContainer(r.get()), -1);

    // A download that starts again drops the missing payload and begins at byte 0.
    resetPayload(r.get());
    // The reset clears the mark and rewrites "curlen" from 4 to 0, after which the append that
    // failed above succeeds and counts its two bytes.
    EXPECT_FALSE(isInconsistent(r.get()));
    EXPECT_EQ(text(r.get(), u"curlen"), "0");
    EXPECT_EQ(appendPayload(r.get(), kPayload.data(), 2), 1);
    EXPECT_EQ(text(r.get(), u"curlen"), "2");
}

TEST(Container, AHugeDeclaredPayloadInASmallFileCopiesNothing) {
    Bytes record = recordBytes({{"title", "x"}});
    fixture::ContainerHeader h;
    h.payloadLength = 0x7FFFFFFF;
    // The total agrees with the huge length, so the header check passes and the case reaches the
    // comparison with the real file size. Only ten payload bytes follow, so nothing near 2 GB may
    // be allocated.
    h.total = 24 + record.size() + 0x7FFFFFFF;
    RecordPtr r = parse(fixture::buildContainer(record, kPayload, h));
    ASSERT_TRUE(r);
    EXPECT_TRUE(isInconsistent(r.get()));
    EXPECT_FALSE(r->payload);
}

TEST(Container, SerializesHeaderRecordAndPayload) {
    Bytes record = recordBytes({{"title", "x"}});
    RecordPtr r = parse(fixture::buildContainer(record, kPayload));
    ASSERT_TRUE(r);
    // The return value is the image's length; the bytes themselves stay in the record's image
    // member.
    int64_t n = serializeContainer(r.get());
    ASSERT_GT(n, 0);
    const Bytes& image = r->image;
    ASSERT_EQ(size_t(n), image.size());
    EXPECT_EQ(image, fixture::buildContainer(record, kPayload));  // header fields at 12 and 20 too
    EXPECT_EQ(std::string(image.begin(), image.begin() + 3), "CMP");

    // A lower-case signature is accepted on reading but not carried over: the written image has
    // "CMP".
    RecordPtr lower = parse([&] {
        fixture::ContainerHeader h;
        h.signature = "cmp";
        return fixture::buildContainer(record, kPayload, h);
    }());
    ASSERT_GT(serializeContainer(lower.get()), 0);
    EXPECT_EQ(std::string(lower->image.begin(), lower->image.begin() + 3), "CMP");
}

// The record is 16-bit text, but its length is whatever the header says: an odd last byte is
// left out of the text and the payload still starts right after it.
TEST(Container, AnOddRecordLengthIgnoresItsLastByte) {
    Bytes record = recordBytes({{"title", "x"}});
    // If the parser rounded the record length down to find the payload, this byte would turn up as
    // the payload's first and the last comparison would fail.
    record.push_back('<');
    RecordPtr r = parse(fixture::buildContainer(record, kPayload));
    ASSERT_TRUE(r);
    EXPECT_EQ(text(r.get(), u"title"), "x");
    ASSERT_TRUE(r->payload);
    EXPECT_EQ(*r->payload, kPayload);
}

// Descriptor text to a stored container and back: the keys survive, and a container read back
// serializes to the very same bytes.
TEST(Container, ADescriptorSurvivesWritingAndReadingBack) {
    // Combines what rewriting must handle: a byte order mark, an XML declaration, an entity, a
    // character reference, an escaped address and an attribute.
    std::string descriptor = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<animation>\n<title>A &amp; B &#x82B1;</title>\n"
                             "<size>10</size>\n<kwaurl>http://h/a?x=1&amp;y=2</kwaurl>\n<public a=\"1\">p</public>\n"
                             "</animation>\n";
    RecordPtr r(newRecord());
    ASSERT_EQ(loadDescriptorText(r.get(), reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size()), 1);
    // Four of the ten bytes promised by "size", which makes "curlen" 4 and leaves the download
    // unfinished.
    ASSERT_EQ(appendPayload(r.get(), kPayload.data(), 4), 1);
    ASSERT_GT(serializeContainer(r.get()), 0);
    // A copy, to compare later with the image made from the record read back.
    Bytes first = r->image;
    // The mark and the declaration are gone, line ends are CR LF, and "curlen" comes last because
    // the descriptor lacked it. The reference &#x82B1; is now the character itself, while & is
    // escaped again.
    Bytes expectedRecord = fixture::utf16(
        "<animation>\r\n<title>A &amp; B \xE8\x8A\xB1</title>\r\n<size>10</size>\r\n"
        "<kwaurl>http://h/a?x=1&amp;y=2</kwaurl>\r\n<public a=\"1\">p</public>\r\n<curlen>4</curlen>\r\n"
        "</animation>\r\n");
    EXPECT_EQ(first, fixture::buildContainer(expectedRecord, Bytes(kPayload.begin(), kPayload.begin() + 4)));

    RecordPtr back = parse(first);
    ASSERT_TRUE(back);
    EXPECT_EQ(text(back.get(), u"title"), "A & B \xE8\x8A\xB1");
    EXPECT_EQ(text(back.get(), u"kwaurl"), "http://h/a?x=1&y=2");
    EXPECT_EQ(text(back.get(), u"curlen"), "4");
    EXPECT_EQ(downloadState(back.get()), 2);
    ASSERT_GT(serializeContainer(back.get()), 0);
    EXPECT_EQ(back->image, first);
}

TEST(Container, ARecordWithoutDocumentCannotBeSerialized) {
    RecordPtr r(newRecord());
    // A new record has no document yet, which gives 0 here and not the -1 of a missing payload.
    // Setting a key fails as well, having no document to go into.
    EXPECT_EQ(serializeContainer(r.get()), 0);
    EXPECT_EQ(setText(r.get(), u"title", u"x"), 0);
}

TEST(Container, ANewKeyIsAppendedToAnimationOnItsOwnLine) {
    RecordPtr r = parse(fixture::buildContainer(recordBytes({{"title", "x"}}), {}));
    ASSERT_TRUE(r);
    ASSERT_EQ(setText(r.get(), u"kwaurl", u"http://h/a.kwa"), 1);
    ASSERT_GT(serializeContainer(r.get()), 0);
    // Built from both keys in order, so the comparison fixes the new element's place, its line
    // break and the lengths in the header.
    Bytes expected = fixture::buildContainer(recordBytes({{"title", "x"}, {"kwaurl", "http://h/a.kwa"}}), {});
    EXPECT_EQ(r->image, expected);
}

TEST(Container, SettingAKeyWithoutAnimationFails) {
    // Well-formed, so it parses, but there is no animation element for the key to go under.
    RecordPtr r = parse(fixture::buildContainer(fixture::utf16("<other/>"), {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(setNumber(r.get(), u"size", 3), 0);
}

// The value is checked even when the result is not 1, because getNumber sets it in those cases
// too.
struct NumberCase {
    const char* xml;
    int result;
    int32_t value;
};

TEST(Container, ReadsNumbersUpToTheFirstNonDigit) {
    // Reading stops at the first non-digit: "12abc" gives 12, and "  12 " gives 0 because it
    // starts with a blank, still with result 1. Digits beyond the range of int32_t stop at
    // INT32_MAX. An empty element returns 0 and an absent one -1.
    const NumberCase cases[] = {
        {"<animation><size>12</size></animation>", 1, 12},
        {"<animation><size>  12 </size></animation>", 1, 0},
        {"<animation><size>12abc</size></animation>", 1, 12},
        {"<animation><size>99999999999</size></animation>", 1, INT32_MAX},
        {"<animation><size/></animation>", 0, 0},
        {"<animation/>", -1, 0},
    };
    for (const NumberCase& c : cases) {
        RecordPtr r = parse(fixture::buildContainer(fixture::utf16(c.xml), {}));
        ASSERT_TRUE(r);
        // A start value none of the cases expects, which proves that 0 is really stored when the
        // key is empty or absent.
        int32_t value = -7;
        EXPECT_EQ(getNumber(r.get(), u"size", value), c.result) << c.xml;
        EXPECT_EQ(value, c.value) << c.xml;
    }
}

TEST(Container, PayloadOperationsKeepCurlenInStep) {
    RecordPtr r = parse(fixture::buildContainer(recordBytes({{"size", "10"}, {"curlen", "0"}}), {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(downloadState(r.get()), 2);
    // Two appends of 4 and 6 bytes must add up: "curlen" reaches 10, equals "size", and the state
    // moves from 2 to 1.
    ASSERT_EQ(appendPayload(r.get(), kPayload.data(), 4), 1);
    ASSERT_EQ(appendPayload(r.get(), kPayload.data() + 4, 6), 1);
    int32_t curlen;
    ASSERT_EQ(getNumber(r.get(), u"curlen", curlen), 1);
    EXPECT_EQ(curlen, 10);
    EXPECT_EQ(downloadState(r.get()), 1);
    EXPECT_EQ(*r->payload, kPayload);
    // Null with length 0 is a valid way to empty the payload. It drops the buffer and sets
    // "curlen" to 0, but does not mark the record inconsistent.
    ASSERT_EQ(setPayload(r.get(), nullptr, 0), 1);
    ASSERT_EQ(getNumber(r.get(), u"curlen", curlen), 1);
    EXPECT_EQ(curlen, 0);
    EXPECT_FALSE(r->payload);
    EXPECT_FALSE(isInconsistent(r.get()));
}

TEST(Container, DownloadStateNeedsBothKeysAndCurlenNotAboveSize) {
    // 5 of 5 is complete (1) and 2 of 5 unfinished (2). More bytes than "size", or either key
    // absent, gives 0.
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        int state;
    } cases[] = {
        {{{"size", "5"}, {"curlen", "5"}}, 1},
        {{{"size", "5"}, {"curlen", "2"}}, 2},
        {{{"size", "5"}, {"curlen", "6"}}, 0},
        {{{"size", "5"}}, 0},
        {{{"curlen", "5"}}, 0},
    };
    for (const Case& c : cases) {
        // These containers have no payload at all, so the state can only come from the two keys.
        RecordPtr r = parse(fixture::buildContainer(recordBytes(c.keys), {}));
        EXPECT_EQ(downloadState(r.get()), c.state);
    }
    EXPECT_EQ(downloadState(nullptr), 0);
}

TEST(Descriptor, LoadsUtf8TextAndSetsCurlenToZero) {
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<animation>\n<title>\xE8\x8A\xB1 "
                       "\xF0\x9F\x8C\xB8</title>\n<size>300</size>\n<public>kept</public>\n</animation>\n";
    RecordPtr r(newRecord());
    ASSERT_EQ(loadDescriptorText(r.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1);
    // The local string hides the helper of the same name, hence the leading ::.
    EXPECT_EQ(::text(r.get(), u"title"), "\xE8\x8A\xB1 \xF0\x9F\x8C\xB8");
    const std::u16string* title;
    getText(r.get(), u"title", title);
    EXPECT_EQ(*title, u"\u82B1 \U0001F338");  // the four-byte sequence is a surrogate pair
    // The descriptor has no "curlen"; loading adds it as 0, and with "size" 300 that makes the
    // state 2.
    EXPECT_EQ(::text(r.get(), u"curlen"), "0");
    EXPECT_EQ(::text(r.get(), u"public"), "kept");
    EXPECT_EQ(downloadState(r.get()), 2);
}

TEST(Descriptor, BytesThatAreNotUtf8StandForThemselves) {
    // Each byte that is not part of a valid sequence becomes the code unit of the same value, such
    // as C4 to U+00C4. C0 AF is a two-byte form of "/", and ED A0 80 would encode the surrogate
    // D800, so both count as invalid. In the last case the stray final byte does not spoil the
    // valid character before it.
    struct Case {
        const char* text;
        std::u16string title;
    } cases[] = {
        {"<animation><title>\xC4\xE3\xBA\xC3</title></animation>", u"\u00C4\u00E3\u00BA\u00C3"},  // GB2312
        {"<animation><title>\xE8\x8A</title></animation>", u"\u00E8\u008A"},            // cut short
        {"<animation><title>\xC0\xAF</title></animation>", u"\u00C0\u00AF"},            // overlong
        {"<animation><title>\xED\xA0\x80</title></animation>", u"\u00ED\u00A0\u0080"},  // surrogate
        {"<animation><title>x\xE8\x8A\xB1</title></animation>\xE8", u"x\u82B1"},        // cut at the end
    };
    for (const Case& c : cases) {
        RecordPtr r(newRecord());
        // strlen gives the full length because none of the texts contains a zero byte.
        ASSERT_EQ(loadDescriptorText(r.get(), reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), 1)
            << c.text;
        const std::u16string* title = nullptr;
        ASSERT_EQ(getText(r.get(), u"title", title), 1) << c.text;
        EXPECT_EQ(*title, c.title) << c.text;
    }
}

TEST(Descriptor, RefusesADocumentWithoutAnimation) {
    RecordPtr r(newRecord());
    std::string text = "<html><title>x</title></html>";
    EXPECT_EQ(loadDescriptorText(r.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    // A refused descriptor leaves the record without a document, as newRecord made it.
    EXPECT_EQ(r->document, nullptr);
}

}  // namespace
