// The decompressed image and the fixed header of a movie, as kwatool's commands see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/geometry.h"
#include "tools/movie_file.h"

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

// "PATH: truncated movie (N of M bytes)..." when the image holds fewer bytes than its header
// declares, else empty. Commands use such a movie as far as it goes, then warn and end with
// status 1.
std::string truncation(const std::string& path, const MovieHeaderInfo& info);

// Reads the movie at path and its header; false with a one-line reason. Every command that
// reads a movie opens it here, so the same fault gives the same message.
bool loadMovieHeader(const std::string& path, const MovieFileOptions& options, MovieHeaderInfo& info,
                     std::string& error);

}  // namespace kwatool
