// Span loops of the painters and writers that take several pixels per operation where the
// processor offers 128-bit integer vectors; each gives exactly what its one-pixel form gives.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"
#include "engine/graphics/painter_pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// count 0xAARRGGBB words to colours.
inline void coloursFromArgb(const uint32_t* words, int32_t count, PixelColor* out) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(w, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi8(w, zero));
    }
#endif
    for (; i < count; ++i) out[i] = colourOfLanes(lanesFromArgb(words[i]));
}

// Blends count premultiplied 0xAARRGGBB words over work (channels of work at most 255).
// Premultiplied means no colour channel above alpha: then blue plus the scaled blue below
// stays under 256 (and so does red), nothing carries into green (or alpha), and the channels
// can be blended apart from each other.
inline void blendArgbOver(const uint32_t* words, int32_t count, PixelColor* work) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i low = _mm_set1_epi16(0xFF);
    auto blend2 = [&](__m128i s, PixelColor* d) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, alpha), below), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(_mm_add_epi16(s, scaled), low));
    };
    for (; i + 4 <= count; i += 4) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        blend2(_mm_unpacklo_epi8(w, zero), work + i);
        blend2(_mm_unpackhi_epi8(w, zero), work + i + 2);
    }
#endif
    for (; i < count; ++i) work[i] = colourOfLanes(blendLanes(lanesOf(work[i]), lanesFromArgb(words[i])));
}
