// Writes .kwa containers and their records in code.
#include "tests/support/container_builder.h"

#include <cstring>

namespace fixture {

namespace {

// n must be 1 to 31, since with 0 the right shift would be by 32, which is undefined.
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

Bytes utf16(std::string_view utf8, bool withMark) {
    Writer w;
    if (withMark) w.u8(0xFF).u8(0xFE);
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = uint8_t(utf8[i]);
        uint32_t c = b;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes.
        if (extra) c = b & (0x3F >> extra);
        // E2 82 AC starts at 2, becomes 0x82 and ends as 0x20AC. The size check ends a sequence
        // cut off by the end of the text.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (c >= 0x10000) {
            // A code point past 16 bits becomes a surrogate pair: 0x1F600 leaves 0xF600, whose
            // high and low ten bits give D83D DE00.
            c -= 0x10000;
            w.u16(0xD800 + (c >> 10)).u16(0xDC00 + (c & 0x3FF));
        } else {
            w.u16(c);
        }
    }
    return w.take();
}

std::string animationXml(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string xml = "<animation>\r\n";
    for (const auto& [key, value] : keys) xml += "<" + key + ">" + value + "</" + key + ">\r\n";
    return xml + "</animation>\r\n";
}

Bytes buildContainer(const Bytes& record, const Bytes& payload, const ContainerHeader& h) {
    // Any negative field takes the computed value; others are written as given, cut to 32 bits, so
    // a header can contradict its contents.
    auto pick = [](int64_t v, uint64_t correct) { return uint32_t(v < 0 ? correct : uint64_t(v)); };
    Writer w;
    // Three signature characters, a version byte and five 32-bit fields make the 24 bytes used in
    // the offsets. A 100-byte record puts the payload at 124.
    w.text(h.signature.substr(0, 3)).u8(h.version);
    w.u32(pick(h.total, 24 + record.size() + payload.size()));
    w.u32(pick(h.recordLength, record.size()));
    w.u32(pick(h.recordOffset, 24));
    w.u32(pick(h.payloadLength, payload.size()));
    w.u32(pick(h.payloadOffset, 24 + record.size()));
    w.bytes(record).bytes(payload);
    return w.take();
}

std::string referenceDigest(const Bytes& payload) {
    Bytes m = payload;
    uint64_t bits = uint64_t(payload.size()) * 8;
    // Padding stops 8 bytes short of a full block to leave room for the bit length. 3 payload
    // bytes fill one block; 56 are already too many and take two.
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 0; i < 8; ++i) m.push_back(uint8_t(bits >> (8 * i)));
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const uint8_t* p = &m[block + 4 * i];
            w[i] = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        }
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            static const uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
            // The mixing function changes at rounds 20, 40 and 60, the same points at which k[i /
            // 20] moves on.
            uint32_t f = i < 20 ? (b & c) | (~b & d) : i < 40 || i >= 60 ? b ^ c ^ d : (b & c) | (b & d) | (c & d);
            uint32_t t = rotl(a, 5) + f + e + k[i / 20] + w[i];
            // The assignments run left to right, so each old value moves down before it is
            // overwritten. t comes first because it needs the old a and e.
            e = d, d = c, c = rotl(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t word : h)
        for (int j = 0; j < 4; ++j) {
            // The lowest byte comes out first, so a word 0x67452301 would print as 01234567.
            uint8_t byte = uint8_t(word >> (8 * j));
            hex.push_back(digits[byte >> 4]);
            hex.push_back(digits[byte & 15]);
        }
    return hex;
}

Bytes completeContainer(const Bytes& payload, std::string_view title) {
    std::string size = std::to_string(payload.size());
    std::string xml = animationXml({{"title", std::string(title)},
                                    {"size", size},
                                    {"curlen", size},
                                    {"reference", referenceDigest(payload)}});
    return buildContainer(utf16(xml), payload);
}

Bytes movieWithFileInfo(std::u16string_view company, std::u16string_view author) {
    // The four strings in the order the tag keeps them; the reader's selector 3 is the second
    // string and selector 2 the third.
    Writer info;
    // A newline unit parts the strings and one zero unit ends the last, so neither argument may
    // contain either.
    info.ucs2(u"Title").u16('\n').ucs2(company).u16('\n').ucs2(author).u16('\n').ucs2(u"Notes").u16(0);
    MovieBuilder movie;
    movie.tag(kFileInfo, info).showFrame();
    return movie.build();
}

}  // namespace fixture
