// Square root, logarithm, tenth root and powers in 16.16 fixed point.
#include "engine/script/fixed_math.h"

#include "engine/graphics/geometry.h"

namespace {

constexpr int32_t kTwo = 2 * kFixedOne;
constexpr int32_t kTen = 10 * kFixedOne;

int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// The rounded integer part of a fixed value, read as a signed 16-bit value.
int16_t roundedPart16(int32_t f) { return int16_t(uint32_t((int64_t(f) + 0x8000) >> 16)); }

int32_t decimalDigits(uint32_t u) {
    int32_t n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

}  // namespace

int32_t fixedSqrt(int32_t f) {
    int16_t t = roundedPart16(f);
    int16_t u = int16_t(t / 10);
    int32_t half = int32_t((int64_t(FixedDiv(f, kTwo)) + 0x8000) >> 16);
    int32_t k = 0;
    int32_t h = half + 1;
    if (u != 0) {
        k = decimalDigits(uint32_t(int32_t(u))) - 1;
        h = half;
    }
    int32_t c = 10 * k;
    while (c < h && int32_t(uint32_t(c) * uint32_t(c) * 65536u) <= f) ++c;
    int32_t r = c - 1 == 0 ? kFixedOne : wrapMul(c - 1, 65536);
    for (int i = 0; i < 9; ++i) r = int32_t((uint32_t(FixedDiv(f, r)) + uint32_t(r)) >> 1);
    return r;
}

int32_t fixedLog(int32_t f) {
    bool negate = false;
    if (f < kFixedOne) {
        f = FixedDiv(kFixedOne, f);
        negate = true;
    }
    int32_t e = 0;
    while (f >= kTen) {
        f = FixedDiv(f, kTen);
        e += kFixedLn10;
    }
    // Square roots bring any value below 10 under 1.1 within five steps; the bound only
    // guards the arithmetic.
    int32_t m = 1;
    for (int i = 0; i < 12 && f > 0x11999; ++i) {
        f = fixedSqrt(f);
        m *= 2;
    }
    int32_t x = wrapAdd(f, -kFixedOne);
    int32_t x2 = FixedMul(x, x);
    int32_t x3 = FixedMul(x, x2);
    int32_t x4 = FixedMul(x, x3);
    // The series wraps at 32 bits like every other sum here.
    int64_t series = int64_t(x) - FixedDiv(x2, kTwo) + FixedDiv(x3, 3 * kFixedOne) -
                     FixedDiv(x4, 4 * kFixedOne);
    int32_t result = wrapAdd(FixedMul(m * 65536, int32_t(series)), e);
    return negate ? int32_t(0u - uint32_t(result)) : result;
}

int32_t fixedTenthRoot(int32_t b, bool baseIsInteger) {
    uint32_t d = 0;
    if (baseIsInteger) {
        d = uint32_t(b) / 10;
        b = wrapMul(b, 65536);
    } else {
        d = uint32_t(int32_t(int16_t(roundedPart16(b) / 10)));
    }
    uint32_t limit = d / 10;
    if (d == 0 || limit == 0) limit = 4;
    // No tenth root of a 32-bit value comes near this; it keeps wrapped products from
    // stretching the search.
    if (limit > kMaxPowerSteps) limit = kMaxPowerSteps;
    uint32_t m = 0;
    while (m < limit) {
        uint32_t p = 1;
        for (int i = 0; i < 11; ++i) p *= m;
        if (int32_t(p * 65536u) > b) break;
        ++m;
    }
    int32_t r = wrapMul(int32_t(m), 65536);
    for (int i = 0; i < 8; ++i) {
        int32_t q = r;
        for (int j = 0; j < 8; ++j) q = FixedMul(q, r);
        r = FixedDiv(wrapAdd(FixedMul(r, 9 * kFixedOne), FixedDiv(b, q)), kTen);
    }
    return r;
}

int32_t fixedRepeatMul(int32_t start, int32_t f, uint64_t count) {
    int32_t r = start;
    for (uint64_t i = 0; i < count && i < kMaxPowerSteps; ++i) {
        int32_t next = FixedMul(r, f);
        if (next == r) break;  // a fixed point: every further step gives the same
        r = next;
    }
    return r;
}

int32_t integerPow(int32_t x, uint64_t n) {
    // Wrapping multiplication is associative, so squaring gives the product of n factors.
    uint32_t result = 1, base = uint32_t(x);
    while (n) {
        if (n & 1) result *= base;
        base *= base;
        n >>= 1;
    }
    return int32_t(result);
}

int32_t fixedPowFixed(int32_t b, bool baseIsInteger, int32_t y) {
    if (b <= 0) return 0;
    uint32_t z = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
    uint32_t n = z >> 16;
    uint32_t g = z & 0xFFFF;
    int32_t r = baseIsInteger ? wrapMul(integerPow(b, n), 65536) : fixedRepeatMul(kFixedOne, b, n);
    int32_t t = fixedTenthRoot(b, baseIsInteger);
    uint32_t k = (10 * g + 0x8000) >> 16;
    int32_t s = kFixedOne;
    for (uint32_t i = 0; i < k; ++i) s = FixedMul(s, t);
    int32_t result = FixedMul(r, s);
    return y < 0 ? FixedDiv(kFixedOne, result) : result;
}
