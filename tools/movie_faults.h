// The faults a file can have when a kwatool command opens it, and the one message for each.
// Every command reports the same fault of the same file in the same words.
#pragma once

#include <cstdint>
#include <string>

namespace kwatool {

enum class MovieFault {
    kCannotOpen,           // detail: errno
    kReadError,
    kNotAContainer,
    kContainerCut,         // detail: declared payload bytes
    kNoDigest,
    kDigestMismatch,
    kNotAMovie,            // no KWA or KWC signature
    kShorterThanHeader,    // fewer than the 8 signature bytes
    kUnsupportedVersion,   // detail: the version byte
    kUnsupportedPacking,   // KWC with a version other than 5; detail: the version byte
    kCorruptCompression,
    kTooLarge,
    kHeaderCut,
    kTruncated,            // detail: bytes present; limit: bytes declared
    kTooShortToPlay,       // detail: bytes
    kStopsBefore,          // a truncated movie; detail: the frame asked for; limit: complete frames
};

// "PATH: WHAT IS WRONG", one line, in words.
std::string faultMessage(const std::string& path, MovieFault fault, int64_t detail = 0, int64_t limit = 0);

}  // namespace kwatool
