// Writes movie images for tests and for the demo movie.
#include "tests/support/movie_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace fixture {

// Widens n until v fits the two's-complement range of n bits: 0 and -1 need 1 bit, 255 needs 9 and
// -256 also 9. The search stops at 32, which holds every int32_t.
int signedBitsFor(int32_t v) {
    int64_t w = v;
    int n = 1;
    while (n < 32 && !(w >= -(int64_t(1) << (n - 1)) && w < (int64_t(1) << (n - 1)))) ++n;
    return n;
}

// Counts the shifts until nothing is left of v: 0 needs no bits, 255 needs 8 and 256 needs 9.
int unsignedBitsFor(uint32_t v) {
    int n = 0;
    while (n < 32 && (uint64_t(v) >> n) != 0) ++n;
    return n;
}

// Pending bits are padded out first, so a byte written after a bit field starts on a byte
// boundary. The wider integer writers rely on this and on the cut to the low 8 bits.
Writer& Writer::u8(uint32_t v) {
    align();
    out_.push_back(uint8_t(v));
    return *this;
}

Writer& Writer::u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }

Writer& Writer::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }

Writer& Writer::bytes(const Bytes& b) {
    align();
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}

Writer& Writer::bytes(std::initializer_list<uint8_t> b) { return bytes(Bytes(b)); }

Writer& Writer::text(std::string_view s) {
    align();
    out_.insert(out_.end(), s.begin(), s.end());
    return *this;
}

Writer& Writer::string(std::string_view s) { return text(s).u8(0); }

Writer& Writer::ucs2(std::u16string_view s) {
    for (char16_t c : s) u16(c);
    return *this;
}

// Writes the low n bits of v and keeps an unfinished byte for the next call. From a byte boundary,
// bits(1, 1) and then bits(2, 5) leave 100010 in bitByte_ and nothing new in out_, so data() and
// size() do not show those bits until align().
Writer& Writer::bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        bitByte_ = (bitByte_ << 1) | ((v >> i) & 1);
        if (++bitCount_ == 8) {
            out_.push_back(uint8_t(bitByte_));
            bitByte_ = 0;
            bitCount_ = 0;
        }
    }
    return *this;
}

Writer& Writer::align() {
    // Moves the pending bits to the top of the byte: 100010 is stored as 10001000, or 0x88. On a
    // byte boundary nothing is added, so repeated calls do no harm.
    if (bitCount_ > 0) {
        out_.push_back(uint8_t(bitByte_ << (8 - bitCount_)));
        bitByte_ = 0;
        bitCount_ = 0;
    }
    return *this;
}

Writer& Writer::rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    align();
    // All four fields share the width of the widest one. For 0, 4800, 0, 6400 that is 14 bits, so
    // the record takes 5 + 4 * 14 = 61 bits, padded to 8 bytes.
    int n = std::max({signedBitsFor(xmin), signedBitsFor(xmax), signedBitsFor(ymin),
                      signedBitsFor(ymax)});
    // signedBitsFor(0) is 1, which would make an empty rectangle 9 bits long; width 0 keeps it to
    // the 5-bit field and so to one byte.
    if (xmin == 0 && xmax == 0 && ymin == 0 && ymax == 0) n = 0;
    bits(n, 5);
    signedBits(xmin, n).signedBits(xmax, n).signedBits(ymin, n).signedBits(ymax, n);
    return align();
}

Writer& Writer::rect(const BoundsRect& r) { return rect(r.xmin, r.xmax, r.ymin, r.ymax); }

Writer& Writer::matrix(const FixedMatrix& m) {
    align();
    // One flag covers both a and d, so if either differs from one, both are written at a shared
    // width. The rotate pair below works the same way, with 0 as its neutral value.
    bool hasScale = m.a != kFixedOne || m.d != kFixedOne;
    bits(hasScale, 1);
    if (hasScale) {
        int n = std::max(signedBitsFor(m.a), signedBitsFor(m.d));
        bits(n, 5).signedBits(m.a, n).signedBits(m.d, n);
    }
    bool hasRotate = m.b != 0 || m.c != 0;
    bits(hasRotate, 1);
    if (hasRotate) {
        int n = std::max(signedBitsFor(m.b), signedBitsFor(m.c));
        bits(n, 5).signedBits(m.b, n).signedBits(m.c, n);
    }
    // The translation has no flag bit, so its width field is written even when it is 0. An
    // identity matrix is therefore 1 + 1 + 5 zero bits, one byte in all.
    int n = (m.tx == 0 && m.ty == 0) ? 0 : std::max(signedBitsFor(m.tx), signedBitsFor(m.ty));
    bits(n, 5).signedBits(m.tx, n).signedBits(m.ty, n);
    return align();
}

Writer& Writer::cxform(const ColorXform& cx, bool withAlpha) {
    align();
    bool hasAdd = cx.rAdd || cx.gAdd || cx.bAdd || (withAlpha && cx.aAdd);
    bool hasMul = cx.rMul != 256 || cx.gMul != 256 || cx.bMul != 256 || (withAlpha && cx.aMul != 256);
    // One width serves both the multiply and the add fields, so it must fit the widest value of
    // whichever groups are present. A multiplier of 256 already needs 10 bits.
    int n = 1;
    if (hasMul)
        n = std::max({n, signedBitsFor(cx.rMul), signedBitsFor(cx.gMul), signedBitsFor(cx.bMul),
                      withAlpha ? signedBitsFor(cx.aMul) : 1});
    if (hasAdd)
        n = std::max({n, signedBitsFor(cx.rAdd), signedBitsFor(cx.gAdd), signedBitsFor(cx.bAdd),
                      withAlpha ? signedBitsFor(cx.aAdd) : 1});
    // The add flag comes before the multiply flag, but the multiply values come before the add
    // values. With neither group present the bits are 0, 0, 0001, which pad to the byte 0x04.
    bits(hasAdd, 1).bits(hasMul, 1).bits(n, 4);
    if (hasMul) {
        signedBits(cx.rMul, n).signedBits(cx.gMul, n).signedBits(cx.bMul, n);
        if (withAlpha) signedBits(cx.aMul, n);
    }
    if (hasAdd) {
        signedBits(cx.rAdd, n).signedBits(cx.gAdd, n).signedBits(cx.bAdd, n);
        if (withAlpha) signedBits(cx.aAdd, n);
    }
    return align();
}

Bytes tagHeader(uint16_t code, uint32_t length, bool longForm) {
    Writer w;
    // The low six bits of the header word hold the length, and 63 there says that a 32-bit length
    // follows. The longest short body is therefore 62 bytes; an empty ShowFrame is the word
    // 0x0040.
    if (longForm || length >= 63) {
        w.u16(uint32_t(code) << 6 | 63).u32(length);
    } else {
        w.u16(uint32_t(code) << 6 | length);
    }
    return w.take();
}

Bytes tagRecord(uint16_t code, const Bytes& body, bool forceLong) {
    Bytes out = tagHeader(code, uint32_t(body.size()), forceLong);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

MovieBuilder& MovieBuilder::tag(uint16_t code, const Bytes& body, bool forceLong) {
    Bytes record = tagRecord(code, body, forceLong);
    tags_.insert(tags_.end(), record.begin(), record.end());
    if (code == kShowFrame) ++showFrames_;
    if (code == kEnd) endWritten_ = true;
    return *this;
}

// These bytes are not parsed: a ShowFrame among them does not raise showFrames_, and an End does
// not stop tagStream() from adding its own.
MovieBuilder& MovieBuilder::raw(const Bytes& bytes) {
    tags_.insert(tags_.end(), bytes.begin(), bytes.end());
    return *this;
}

// The End tag goes onto a copy, so tags can still be added after the stream has been read or
// built.
Bytes MovieBuilder::tagStream() const {
    Bytes out = tags_;
    if (!endWritten_) {
        Bytes end = tagRecord(kEnd, {});
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}

Bytes MovieBuilder::build() const {
    Writer body;
    body.rect(header_.frame);
    body.u16(header_.rate);
    body.u16(header_.frameCount >= 0 ? uint32_t(header_.frameCount) : uint32_t(showFrames_));
    body.bytes(tagStream());
    Bytes rest = body.take();

    // The length counts the 8 bytes before the rectangle: three letters, the version and this
    // 32-bit field. It is fixed before compression, so a compressed image still declares its
    // uncompressed size.
    uint32_t total = uint32_t(header_.declaredLength >= 0 ? header_.declaredLength
                                                          : int64_t(8 + rest.size()));
    Writer image;
    image.text("KWA").u8(header_.version).u32(total).bytes(rest);
    Bytes kwa = image.take();
    return header_.compressed ? compressImage(kwa) : kwa;
}

Bytes spriteBody(uint16_t id, const MovieBuilder& inner, int frameCount) {
    Writer w;
    w.u16(id).u16(frameCount >= 0 ? uint32_t(frameCount) : uint32_t(inner.showFrameCount()));
    w.bytes(inner.tagStream());
    return w.take();
}

Bytes compressImage(const Bytes& kwaImage) {
    // The first 8 bytes are copied uncompressed, so a shorter image has nothing to compress and is
    // returned unchanged.
    if (kwaImage.size() < 8) return kwaImage;
    // capacity goes into compress2 as the room available and comes back as the size used, which
    // the resize below needs to cut the spare bytes off.
    uLongf capacity = compressBound(uLong(kwaImage.size() - 8));
    Bytes out(8 + capacity);
    std::copy(kwaImage.begin(), kwaImage.begin() + 8, out.begin());
    out[0] = 'K';
    out[1] = 'W';
    out[2] = 'C';
    if (compress2(out.data() + 8, &capacity, kwaImage.data() + 8, uLong(kwaImage.size() - 8), 9) != Z_OK)
        std::abort();
    out.resize(8 + capacity);
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes, so
    // its failure counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace fixture
