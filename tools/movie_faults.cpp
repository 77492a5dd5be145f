// The words for each fault of a file kwatool opens.
#include "tools/movie_faults.h"

#include <cstring>

namespace kwatool {

namespace {

// Turns a fault code and up to two numbers into the one line a command prints. faultMessage puts
// the path in front, and the switch here picks the words. The meaning of detail and limit depends
// on the fault, so a caller must pass the numbers that belong to its code; faults without numbers
// ignore both.
std::string what(MovieFault fault, int64_t detail, int64_t limit) {
    const std::string d = std::to_string(detail);
    switch (fault) {
    // detail must be the errno saved when the open failed, since this call turns it into the
    // system's own words.
    case MovieFault::kCannotOpen: return std::strerror(int(detail));
    case MovieFault::kReadError: return "read error";
    case MovieFault::kNotAContainer: return "not a .kwa container";
    case MovieFault::kContainerCut:
        return "the container is cut short (" + d + " payload bytes declared, not all there)";
    case MovieFault::kNoDigest: return "the container has no digest (--no-verify opens it anyway)";
    case MovieFault::kDigestMismatch:
        return "the payload does not match the container's digest (--no-verify opens it anyway)";
    case MovieFault::kNotAMovie: return "not a movie (no KWA or KWC signature)";
    case MovieFault::kShorterThanHeader: return "not a movie (shorter than its 8-byte signature)";
    case MovieFault::kUnsupportedVersion: return "movie version " + d + " is not supported (versions up to 5 are)";
    case MovieFault::kUnsupportedPacking:
        return "compressed movie of version " + d + " is not supported (only version 5 is)";
    case MovieFault::kCorruptCompression: return "compressed movie is corrupt, truncated or declares a bad length";
    case MovieFault::kTooLarge: return "movie larger than 64 MiB";
    case MovieFault::kHeaderCut: return "truncated movie (header incomplete)";
    case MovieFault::kTruncated:
        return "truncated movie (" + d + " of " + std::to_string(limit) + " bytes); used as far as it goes";
    case MovieFault::kTooShortToPlay: return "the movie is too short to play (" + d + " bytes, at least 29 needed)";
    case MovieFault::kStopsBefore:
        // limit is a count while frames are numbered from 0: a limit of 3 reads "frames 0 to 2",
        // and 0 gets its own wording because there is no last frame to name.
        return "truncated movie stops before frame " + d +
               (limit > 0 ? " (it holds frames 0 to " + std::to_string(limit - 1) + ")"
                          : " (it holds no complete frame)");
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return "unusable file";
}

}  // namespace

std::string faultMessage(const std::string& path, MovieFault fault, int64_t detail, int64_t limit) {
    // With path "a.kwa", kTruncated, 100 and 250 this gives "a.kwa: truncated movie (100 of 250
    // bytes); used as far as it goes".
    return (path == "-" ? std::string("standard input") : path) + ": " + what(fault, detail, limit);
}

}  // namespace kwatool
