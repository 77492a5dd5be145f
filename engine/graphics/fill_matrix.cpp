// Fill matrices: from device pixels into bitmap pixels (16.16) or gradient units (× 256).
#include "engine/graphics/fill_source.h"

namespace {

int32_t saturate(__int128 v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// (a · b) >> 16 with a 128-bit product, held within ±2^62 so that sums of a few stay in 64
// bits: far-off fills of a shifted, scaled-down object otherwise overflow.
int64_t mulShift16(int64_t a, int64_t b) {
    __int128 p = (__int128(a) * b) >> 16;
    const __int128 limit = __int128(1) << 62;
    return int64_t(p > limit ? limit : p < -limit ? -limit : p);
}

// fill first, then object, with both translations shifted left by shift, then inverted. The
// translations are carried in 64 bits: shifted twips overflow 32 bits for far-off fills.
FixedMatrix fillInverse(const FixedMatrix& objectMatrix, const FixedMatrix& fill, int shift,
                        int supersampleShift) {
    FixedMatrix object = objectMatrix;
    if (supersampleShift > 0) {
        FixedMatrix scale;
        matrixSetScale(scale, kFixedOne >> supersampleShift, kFixedOne >> supersampleShift);
        object = matrixConcat(object, scale);
    }
    FixedMatrix linearFill = fill, linearObject = object;
    linearFill.tx = linearFill.ty = 0;
    linearObject.tx = linearObject.ty = 0;
    FixedMatrix combined = matrixConcat(linearFill, linearObject);
    // (fill.tx << shift) through the object's linear part, plus (object.tx << shift); each
    // product of a value shifted by 16 is exact.
    int64_t ftx = int64_t(fill.tx) << shift, fty = int64_t(fill.ty) << shift;
    // Sums of held products can pass 64 bits: they are added in 128 bits and held again.
    auto held = [](__int128 v) {
        const __int128 limit = __int128(1) << 62;
        return int64_t(v > limit ? limit : v < -limit ? -limit : v);
    };
    int64_t tx = held(__int128(mulShift16(ftx, object.a)) + mulShift16(fty, object.c) +
                      (__int128(object.tx) << shift));
    int64_t ty = held(__int128(mulShift16(fty, object.d)) + mulShift16(ftx, object.b) +
                      (__int128(object.ty) << shift));

    FixedMatrix inverse = matrixInvert(combined);  // linear part only: no translation in
    __int128 itx = mulShift16(inverse.a, tx);
    __int128 ity = mulShift16(inverse.d, ty);
    if (inverse.c != 0) itx += mulShift16(inverse.c, ty);
    if (inverse.b != 0) ity += mulShift16(inverse.b, tx);
    inverse.tx = saturate(-itx);
    inverse.ty = saturate(-ity);
    return inverse;
}

}  // namespace

FixedMatrix bitmapFillInverse(const FixedMatrix& object, const FixedMatrix& fill,
                              int supersampleShift) {
    return fillInverse(object, fill, 16, supersampleShift);
}

FixedMatrix gradientFillInverse(const FixedMatrix& object, const FixedMatrix& fill,
                                int supersampleShift) {
    return fillInverse(object, fill, 8, supersampleShift);
}
