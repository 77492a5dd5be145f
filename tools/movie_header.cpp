// Opening a movie image for kwatool: signature, inflation and the fixed header.
#include "tools/movie_header.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/player.h"
#include "engine/core/tag_reader.h"
#include "tools/movie_faults.h"

namespace kwatool {

// Checks a movie's signature and version, produces its uncompressed image and reads the fixed
// header in front of the tags. loadMovieHeader gets the bytes from readMovieImage, and each step
// tests the size that the next one relies on. An image shorter than declared is not an error
// there: truncation compares the two lengths afterwards, so the caller can use the movie and still
// warn.
std::string truncation(const std::string& path, const MovieHeaderInfo& info) {
    if (info.image.size() >= info.declaredLength) return {};
    return faultMessage(path, MovieFault::kTruncated, int64_t(info.image.size()), info.declaredLength);
}

bool loadMovieHeader(const std::string& path, const MovieFileOptions& options, MovieHeaderInfo& info,
                     std::string& error) {
    std::vector<uint8_t> file;
    if (!readMovieImage(path, options, file, error)) return false;
    if (file.size() < 8) {
        error = faultMessage(path, MovieFault::kShorterThanHeader);
        return false;
    }
    bool kwa = std::memcmp(file.data(), "KWA", 3) == 0;
    bool kwc = std::memcmp(file.data(), "KWC", 3) == 0;
    if (!kwa && !kwc) {
        error = faultMessage(path, MovieFault::kNotAMovie);
        return false;
    }
    // Tested before the sizes are cast to int32_t below.
    if (file.size() > size_t(kMaxImageLength)) {
        error = faultMessage(path, MovieFault::kTooLarge);
        return false;
    }
    info.compressed = kwc;
    info.version = file[3];
    if (kwa && info.version >= 6) {
        error = faultMessage(path, MovieFault::kUnsupportedVersion, info.version);
        return false;
    }
    // Lowest byte first: bytes 16, 39, 0, 0 give 16 + 39 * 256 = 10000.
    info.declaredLength = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 |
                          uint32_t(file[7]) << 24;
    if (kwc) {
        if (info.version != 5) {
            error = faultMessage(path, MovieFault::kUnsupportedPacking, info.version);
            return false;
        }
        uint8_t* inflated = nullptr;
        int32_t length = 0;
        if (!inflateImage(file.data(), int32_t(file.size()), nullptr, &inflated, &length)) {
            error = faultMessage(path, MovieFault::kCorruptCompression);
            return false;
        }
        // The inflated buffer belongs to this function after a successful call, so it is copied
        // into the vector and then freed.
        info.image.assign(inflated, inflated + length);
        std::free(inflated);
    } else {
        info.image = std::move(file);
        // Bytes beyond the declared length are dropped. A declared length under 9 therefore ends
        // in the incomplete-header fault below, however long the file is.
        if (info.image.size() > info.declaredLength) info.image.resize(info.declaredLength);
    }
    const std::vector<uint8_t>& img = info.image;
    if (img.size() < 9) {
        error = faultMessage(path, MovieFault::kHeaderCut);
        return false;
    }
    // The top five bits of byte 8 give the width of each of the rectangle's four fields. A width
    // of 15 makes 5 + 60 = 65 bits, rounded up to 9 bytes; with the 8 bytes before and 4 for rate
    // and frame count, the header ends at 21.
    int32_t rectBits = 5 + 4 * (img[8] >> 3);
    size_t headerEnd = 8 + size_t(rectBits + 7) / 8 + 4;
    if (img.size() < headerEnd) {
        error = faultMessage(path, MovieFault::kHeaderCut);
        return false;
    }
    TagReader r;
    initReader(r, img.data(), int32_t(img.size()));
    r.pos = 8;
    info.frame = readRect(r);
    // The rectangle can end inside a byte, while the rate starts on the next whole one.
    alignBits(r);
    info.rate = readU16(r);
    info.frameCount = readU16(r);
    info.firstTag = r.pos;
    return true;
}

}  // namespace kwatool
