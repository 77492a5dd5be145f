// 128-bit integer and float lanes for the painters' span loops: the few operations they use,
// named for what they do, so that another instruction set needs only this file. SSE2 gives
// them here; where none is there kPixelLanes is false and only the one-pixel loops are built.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZINTRA_PIXEL_LANES 1
#else
#define ZINTRA_PIXEL_LANES 0
#endif

inline constexpr bool kPixelLanes = ZINTRA_PIXEL_LANES != 0;

// For the small steps of lane loops: inlined even where the compiler would weigh the size,
// so that their constants are made once outside the loop.
#if defined(__GNUC__)
#define ZINTRA_LANES_INLINE [[gnu::always_inline]] inline
#define ZINTRA_LANES_LAMBDA __attribute__((always_inline))
#else
#define ZINTRA_LANES_INLINE inline
#define ZINTRA_LANES_LAMBDA
#endif

// Which loops a painter runs: one pixel at a time, or several at once in lanes where the
// processor has them (elsewhere the one-pixel loops). Both give the same pixels; tests run
// the one against the other.
enum class PixelLoops : uint8_t { kOnePixel, kLanes };
inline constexpr PixelLoops kPixelLoops = kPixelLanes ? PixelLoops::kLanes : PixelLoops::kOnePixel;

#if ZINTRA_PIXEL_LANES

namespace lanes {

using V = __m128i;   // sixteen 8-bit, eight 16-bit or four 32-bit integer lanes
using F = __m128;    // four 32-bit float lanes

inline V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
inline void store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
// The low 64 bits only (the rest zero on loading).
inline V loadHalf(const void* p) { return _mm_loadl_epi64(static_cast<const V*>(p)); }
inline void storeHalf(void* p, V v) { _mm_storel_epi64(static_cast<V*>(p), v); }
// 64 bits from low, then 64 bits from high.
inline V loadHalves(const void* low, const void* high) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(static_cast<const V*>(low))),
                                         static_cast<const double*>(high)));
}
// The low 64 bits of a, then the low 64 bits of b.
inline V joinHalves(V a, V b) { return _mm_unpacklo_epi64(a, b); }
// The high 64 bits of a, then the high 64 bits of b.
inline V joinHighHalves(V a, V b) { return _mm_unpackhi_epi64(a, b); }
// One 32-bit value in lane 0, the rest zero.
inline V fromWord(uint32_t v) { return _mm_cvtsi32_si128(int32_t(v)); }
inline V zero() { return _mm_setzero_si128(); }
inline V splat16(int16_t v) { return _mm_set1_epi16(v); }
inline V splat32(int32_t v) { return _mm_set1_epi32(v); }

inline V add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V mulLow16(V a, V b) { return _mm_mullo_epi16(a, b); }
inline V shiftRight16(V a, int n) { return _mm_srli_epi16(a, n); }
inline V shiftLeft16(V a, int n) { return _mm_slli_epi16(a, n); }
inline V min16(V a, V b) { return _mm_min_epi16(a, b); }
inline V max16(V a, V b) { return _mm_max_epi16(a, b); }
inline V greater16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
inline V add32(V a, V b) { return _mm_add_epi32(a, b); }
inline V shiftLeft32(V a, int n) { return _mm_slli_epi32(a, n); }
// The 32-bit lanes moved up by N places, zeros coming in at lane 0.
template <int N>
inline V moveUp32(V a) { return _mm_slli_si128(a, 4 * N); }
inline V shiftRight32(V a, int n) { return _mm_srli_epi32(a, n); }
inline V shiftRightSigned32(V a, int n) { return _mm_srai_epi32(a, n); }
inline V greater32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
inline V equal32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
inline V bitAnd(V a, V b) { return _mm_and_si128(a, b); }
inline V bitOr(V a, V b) { return _mm_or_si128(a, b); }
// b where mask is zero, zero where it is all ones.
inline V bitAndNot(V mask, V b) { return _mm_andnot_si128(mask, b); }
// Lanes of a where mask is all ones, of b where it is zero.
inline V select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
// One bit per 8-bit lane: the lane's top bit.
inline int topBits8(V a) { return _mm_movemask_epi8(a); }

// Four signed 32-bit lanes of a and four of b to eight signed 16-bit lanes, saturated.
inline V narrowSaturated16(V a, V b) { return _mm_packs_epi32(a, b); }
// Lanes 0 to 3 (low) or 4 to 7 (high) of a and b alternating: a0 b0 a1 b1 ...
inline V interleaveLow16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
inline V interleaveHigh16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
// Each 32-bit lane: the sum of the products of its two signed 16-bit halves with b's.
inline V multiplyAddPairs16(V a, V b) { return _mm_madd_epi16(a, b); }
// The low (0 to 7) or high (8 to 15) 8-bit lanes widened to 16 bits.
inline V widenLow8(V a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
inline V widenHigh8(V a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
// Lane 3 of each group of four 16-bit lanes copied over the group (a colour's alpha).
inline V spreadLane3Of4x16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }

inline F toFloat(V a) { return _mm_cvtepi32_ps(a); }
// Towards zero.
inline V toInt(F a) { return _mm_cvttps_epi32(a); }
inline F splatF(float v) { return _mm_set1_ps(v); }
inline F addF(F a, F b) { return _mm_add_ps(a, b); }
inline F subF(F a, F b) { return _mm_sub_ps(a, b); }
inline F mulF(F a, F b) { return _mm_mul_ps(a, b); }
// Correctly rounded.
inline F sqrtF(F a) { return _mm_sqrt_ps(a); }
// The same for one float (no error reporting for negative values, as std::sqrt has).
inline float sqrtOne(float v) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v))); }
// The bits of the float lanes as integer lanes (a non-negative float orders as its bits do).
inline V castToInt(F a) { return _mm_castps_si128(a); }

}  // namespace lanes

#endif
