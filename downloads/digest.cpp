// The payload's integrity digest: SHA-1 read and written least significant byte first.
#include "downloads/digest.h"

#include <cstring>

#include "downloads/container.h"

namespace {

// n must be 1 to 31, because a shift by 32 is undefined. The callers use 1, 5 and 30.
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Bytes 01 02 03 04 give 0x04030201, where standard SHA-1 would read 0x01020304. This makes the
// digest differ from ordinary SHA-1 output.
uint32_t wordAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Folds one block into h in place, so blocks must be passed in message order.
void compress(uint32_t h[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = wordAt(block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d), k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d, k = 0xCA62C1D6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        // The shift runs from e down to b so that each variable takes its neighbour's old value. t
        // was computed first because it needs all five old ones.
        e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

}  // namespace

// Null bytes are digested as an empty message, whatever count says.
std::array<uint8_t, 20> payloadDigest(const uint8_t* bytes, size_t count) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    size_t whole = bytes ? count - count % 64 : 0;
    for (size_t i = 0; i < whole; i += 64) compress(h, bytes + i);

    // The tail, the 0x80 marker, zeros, and the bit length as two words, low word first.
    uint8_t tail[128] = {};
    size_t rest = bytes ? count % 64 : 0;
    if (rest) std::memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    // The marker takes 1 byte and the length 8, so up to 55 leftover bytes fit one block (55 + 1 +
    // 8 = 64). From 56 on a second block is needed.
    size_t blocks = rest < 56 ? 1 : 2;
    uint64_t bits = uint64_t(bytes ? count : 0) * 8;
    // A 3-byte message has 24 bits, stored as 0x18 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 8 + i] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < blocks; ++i) compress(h, tail + 64 * i);

    std::array<uint8_t, 20> out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (8 * j));
    return out;
}

std::string payloadDigestHex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : payloadDigest(bytes, count)) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// The reference describes the payload at this moment; a later change to the payload makes
// verifyReference report a difference until this runs again.
int computeReference(ContainerRecord* record) {
    const uint8_t* bytes;
    size_t count;
    if (payloadOf(record, bytes, count) != 1) return -1;
    std::string hex = payloadDigestHex(bytes, count);
    return setText(record, u"reference", std::u16string(hex.begin(), hex.end())) == 1 ? 1 : -4;
}

int verifyReference(const ContainerRecord* record) {
    if (!record) return kPayloadMissing;
    // A record without a digest says so, whether or not its payload is all there.
    const std::u16string* stored;
    if (getText(record, u"reference", stored) != 1) return kReferenceMissing;
    const uint8_t* bytes;
    size_t count;
    if (payloadOf(record, bytes, count) != 1) return kPayloadMissing;
    std::string hex = payloadDigestHex(bytes, count);
    // The comparison is exact, so a stored digest in upper-case hex counts as different.
    return *stored == std::u16string(hex.begin(), hex.end()) ? kReferenceMatches : kReferenceDiffers;
}
