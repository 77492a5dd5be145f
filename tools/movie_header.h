// The decompressed image and the fixed header of a movie, as kwatool's commands see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/geometry.h"

namespace kwatool {

struct MovieHeaderInfo {
    bool compressed = false;      // the file is KWC
    uint8_t version = 0;
    uint32_t declaredLength = 0;  // bytes 4 to 7: the uncompressed length
    BoundsRect frame;             // twips
    uint16_t rate = 0;            // 8.8 frames per second
    uint16_t frameCount = 0;
    int32_t firstTag = 0;         // offset of the first tag in the image
    std::vector<uint8_t> image;   // the KWA image (inflated for KWC), at most declaredLength
};

// "truncated movie (N of M bytes)" when the image holds fewer bytes than its header declares,
// else empty.
std::string truncation(const MovieHeaderInfo& info);

// Reads the movie at path (flags: the command's options, e.g. --no-verify) and its header;
// false with a one-line reason.
bool loadMovieHeader(const std::string& path, bool verifyDigest, MovieHeaderInfo& info,
                     std::string& error);

}  // namespace kwatool
