// Pixel arithmetic shared by the painters: colour forms, blending and frame-format conversions.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/graphics/geometry.h"

// 5-bit channel to 8 bits (entries 12 and 28 repeat the entry before them).
inline constexpr uint8_t kExpand5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,
                                         95,  95,  111, 119, 127, 135, 143, 151, 159, 167, 175,
                                         183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

// 8 x 8 ordered dither added before reducing a channel to four bits.
inline constexpr uint8_t kDither8[64] = {
    0, 8,  0, 8,  1, 9,  15, 7, 10, 6, 2,  14, 11, 7, 3,  13, 4, 14, 10, 2, 5, 15,
    11, 1, 12, 4, 12, 6, 13, 3, 5,  9, 1,  9,  15, 7, 2,  10, 0, 6,  11, 7, 3, 13,
    12, 8, 4,  12, 5, 15, 9,  1, 6,  14, 10, 0, 13, 3, 11, 5, 14, 2, 4,  8};

inline PixelColor makeColour(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    PixelColor c;
    c.blue = uint16_t(blue);
    c.green = uint16_t(green);
    c.red = uint16_t(red);
    c.alpha = uint16_t(alpha);
    return c;
}

// A 0xAARRGGBB word.
inline PixelColor colourFromArgb(uint32_t v) {
    return makeColour(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24);
}

inline PixelColor colourFromRgb555(uint32_t p) {
    return makeColour(kExpand5[p >> 10 & 31], kExpand5[p >> 5 & 31], kExpand5[p & 31], 255);
}

// A colour as four 16-bit lanes of one word: blue | green << 16 | red << 32 | alpha << 48,
// the order of PixelColor's fields, so that four channels take one operation.
inline uint64_t lanesOf(const PixelColor& c) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::bit_cast<uint64_t>(c);
    } else {
        return uint64_t(c.blue) | uint64_t(c.green) << 16 | uint64_t(c.red) << 32 |
               uint64_t(c.alpha) << 48;
    }
}

inline PixelColor colourOfLanes(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::bit_cast<PixelColor>(v);
    } else {
        return makeColour(uint32_t(v >> 32 & 0xFFFF), uint32_t(v >> 16 & 0xFFFF),
                          uint32_t(v & 0xFFFF), uint32_t(v >> 48));
    }
}

// A 0xAARRGGBB word spread into lanes.
inline uint64_t lanesFromArgb(uint32_t v) {
    uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    return (x | x << 8) & 0x00FF00FF00FF00FFull;
}

constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;

// blendOver below on lanes: s over d, every lane of both at most 255. The two halves are
// kept apart as two 32-bit words would be, so a carry never crosses from green into red.
inline uint64_t blendLanes(uint64_t d, uint64_t s) {
    uint64_t k = 256u - (s >> 48);
    return (s + ((k * d) >> 8 & 0x00FFFFFF00FFFFFFull)) & kLaneMask;
}

// Blends s over d, two channels per 32-bit word (blue | green << 16, red | alpha << 16).
inline void blendOver(PixelColor& d, const PixelColor& s) {
    uint32_t k = 256u - s.alpha;
    uint32_t d0 = uint32_t(d.blue) | uint32_t(d.green) << 16;
    uint32_t d1 = uint32_t(d.red) | uint32_t(d.alpha) << 16;
    uint32_t s0 = uint32_t(s.blue) | uint32_t(s.green) << 16;
    uint32_t s1 = uint32_t(s.red) | uint32_t(s.alpha) << 16;
    d0 = (s0 + ((k * d0) >> 8)) & 0x00FF00FFu;
    d1 = (s1 + ((k * d1) >> 8)) & 0x00FF00FFu;
    d.blue = uint16_t(d0 & 0xFFFF);
    d.green = uint16_t(d0 >> 16);
    d.red = uint16_t(d1 & 0xFFFF);
    d.alpha = uint16_t(d1 >> 16);
}

// Colour channels scaled by alpha: c·(alpha + 1) >> 8; alpha 0 clears them.
inline PixelColor premultiplied(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    if (alpha == 0) return makeColour(0, 0, 0, 0);
    if (alpha < 255) {
        red = red * (alpha + 1) >> 8;
        green = green * (alpha + 1) >> 8;
        blue = blue * (alpha + 1) >> 8;
    }
    return makeColour(red, green, blue, alpha);
}

// Conversions of nearest samples to the frame formats, from a 0xAARRGGBB word v or an
// RGB555 word p.
inline uint16_t rgb565FromArgb(uint32_t v) {
    return uint16_t((v >> 8 & 0xF800) | (v >> 5 & 0x7E0) | ((v & 0xFF) >> 3));
}
inline uint16_t rgb565FromRgb555(uint32_t p) { return uint16_t(((p & 0x7FF0) << 1) | (p & 0x3F)); }
inline uint16_t rgb444FromArgb(uint32_t v) {
    return uint16_t((v >> 12 & 0xF00) | (v >> 8 & 0xF0) | ((v & 0xFF) >> 4));
}
inline uint16_t rgb444FromRgb555(uint32_t p) {
    return uint16_t((p >> 11 & 0xF) << 8 | (p >> 6 & 0xF) << 4 | (p >> 1 & 0xF));
}
inline uint16_t rgb555FromArgb(uint32_t v) {
    return uint16_t((v >> 9 & 0x7C00) | (v >> 6 & 0x3E0) | ((v & 0xFF) >> 3));
}
inline uint32_t argbFromRgb555(uint32_t p) {
    return 0xFF000000u | uint32_t(kExpand5[p >> 10 & 31]) << 16 |
           uint32_t(kExpand5[p >> 5 & 31]) << 8 | kExpand5[p & 31];
}
// 8-bit surfaces: the map cell of the colour raised by the ordered dither value d.
inline uint8_t indexFromArgb(uint32_t v, uint32_t d, const uint8_t* map) {
    uint32_t r = ((v >> 16 & 0xFF) + d) >> 4;
    uint32_t g = ((v >> 8 & 0xFF) + d) >> 4;
    uint32_t b = ((v & 0xFF) + d) >> 4;
    if (r > 15) r = 15;
    if (g > 15) g = 15;
    if (b > 15) b = 15;
    return map[r << 8 | g << 4 | b];
}

inline void store16(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t w = uint16_t(v);
        std::memcpy(p, &w, sizeof w);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}
inline void store32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
}
// Little-endian words at any address; one plain load where the machine is little-endian.
inline uint32_t load16(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    }
}
inline uint32_t load32(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}
