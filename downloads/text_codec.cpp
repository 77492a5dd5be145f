// Conversions between UTF-8 and the record's 16-bit characters.
#include "downloads/text_codec.h"

namespace {

// Text passes between UTF-8 and 16-bit units one code point at a time. Both decoders share
// decodeSequence, which either accepts a whole well-formed sequence or reports 0, and they differ
// only in what they do with that 0: the strict one gives up, the descriptor one takes the byte as
// a character. Encoding runs the other way, joining surrogate pairs before the bytes are laid out.
void appendCode(std::u16string& out, uint32_t c) {
    if (c <= 0xFFFF) {
        out.push_back(char16_t(c));
    } else {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// The length of the well-formed sequence at bytes[i] with its character in c, or 0 when the
// bytes there do not form one.
static size_t decodeSequence(const uint8_t* bytes, size_t count, size_t i, uint32_t& c) {
    uint8_t b = bytes[i];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int extra;
    uint32_t least;
    // C0 and C1 could only begin overlong forms and F5 upwards only values above U+10FFFF, so they
    // are refused here. For C3 A9, c starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, c = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // The lead byte and its extra bytes must all fit; this check keeps the loop below inside the
    // buffer.
    if (count - i <= size_t(extra)) return 0;
    for (int k = 1; k <= extra; ++k) {
        uint8_t next = bytes[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // E0 9F BF has the right shape but gives 0x7FF, below the 0x800 a three-byte form must reach,
    // so it is refused.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return size_t(extra) + 1;
}

bool decodeUtf8(const uint8_t* bytes, size_t count, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < count;) {
        uint32_t c;
        size_t n = decodeSequence(bytes, count, i, c);
        if (n == 0) return false;
        appendCode(out, c);
        i += n;
    }
    return true;
}

std::u16string decodeDescriptorText(const uint8_t* bytes, size_t count) {
    std::u16string out;
    // Enough for any input: a sequence never yields more units than it has bytes, four bytes
    // giving two.
    out.reserve(count);
    for (size_t i = 0; i < count;) {
        uint32_t c;
        size_t n = decodeSequence(bytes, count, i, c);
        if (n == 0) {
            // A lone E9 becomes U+00E9, and decoding resumes at the very next byte.
            c = bytes[i];
            n = 1;
        }
        appendCode(out, c);
        i += n;
    }
    return out;
}

std::string encodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of i skips
            // the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}
