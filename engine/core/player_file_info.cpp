// Reading one string of a movie's file information without creating a player.
#include <cstdlib>
#include <cstring>

#include "engine/core/player.h"

constexpr int32_t kFileInfoTag = 203;
constexpr int32_t kFileInfoOffset = 20;  // where the first tag of such a movie starts

// Unit i of a UCS-2 body of n bytes (little-endian).
static uint16_t unitAt(const uint8_t* body, int32_t i) {
    return uint16_t(body[2 * i] | body[2 * i + 1] << 8);
}

static uint16_t* stringOfBody(const uint8_t* body, int32_t bytes, int32_t index) {
    int32_t units = bytes / 2;
    int32_t i = 0;
    for (int32_t s = 0; s < index; ++s) {
        while (i < units && unitAt(body, i) != 10 && unitAt(body, i) != 0) ++i;
        if (i >= units) return nullptr;
        ++i;  // past the terminator
    }
    int32_t start = i;
    while (i < units && unitAt(body, i) != 10 && unitAt(body, i) != 0) ++i;
    int32_t n = i - start;
    if (n == 0) return nullptr;
    auto* s = static_cast<uint16_t*>(hostAlloc(size_t(n + 1) * sizeof(uint16_t)));
    if (!s) return nullptr;
    for (int32_t k = 0; k < n; ++k) s[k] = unitAt(body, start + k);
    s[n] = 0;
    return s;
}

uint16_t* readFileInfo(const uint8_t* image, int32_t length, int32_t selector) {
    static const int32_t kStringOfSelector[5] = {-1, 0, 2, 1, 3};
    if (!image || length < 0 || selector < 1 || selector > 4) return nullptr;
    uint8_t* inflated = nullptr;
    int32_t inflatedLength = 0;
    if (length >= 4 && std::memcmp(image, "KWC", 3) == 0 && image[3] == 5) {
        if (!inflateImage(image, length, nullptr, &inflated, &inflatedLength)) return nullptr;
        image = inflated;
        length = inflatedLength;
    }
    uint16_t* result = nullptr;
    if (length >= kFileInfoOffset + 2) {
        TagReader r;
        initReader(r, image, length);
        r.pos = kFileInfoOffset;
        // openTag checks the long form's 4 length bytes and the body against length in 64 bits.
        if (openTag(r, length) == kFileInfoTag)
            result = stringOfBody(image + r.pos, r.tagEnd - r.pos, kStringOfSelector[selector]);
    }
    std::free(inflated);
    return result;
}
