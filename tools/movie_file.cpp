// Reading the movie a kwatool command works on.
#include "tools/movie_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "downloads/digest.h"
#include "downloads/safe_file.h"
#include "tools/movie_faults.h"

namespace kwatool {

namespace {

// Standard input is read up to this many bytes: more than any movie or container may hold.
constexpr size_t kMaxStreamBytes = size_t(256) << 20;

// Reads files or standard input into memory, unwraps a movie from its container, and writes
// results back out. readMovieImage is the main path: it reads the whole file, looks at its first
// bytes, and for a container parses it and runs checkedPayload before handing over the payload.
// Failures return false or null with one line in error, and the output buffers may then hold
// partial data that must not be used.
bool readStream(FILE* f, const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Checked after each append, so memory stays within one chunk of the limit even for an
        // endless stream; exactly the limit still passes.
        if (bytes.size() > kMaxStreamBytes) {
            error = faultMessage(path, MovieFault::kTooLarge);
            return false;
        }
    }
    // fread returns 0 both at the end and on an error, so only this test tells a complete read
    // from a broken one.
    if (std::ferror(f)) {
        error = faultMessage(path, MovieFault::kReadError);
        return false;
    }
    return true;
}

// The three letters match in either case. Fewer than three bytes count as a bare movie, which
// loadMovieHeader then refuses as too short.
bool looksLikeContainer(const std::vector<uint8_t>& bytes) {
    auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return bytes.size() >= 3 && lower(bytes[0]) == 'c' && lower(bytes[1]) == 'm' && lower(bytes[2]) == 'p';
}

}  // namespace

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    // Standard input is read but not closed here, unlike the file opened below, which is closed
    // whether or not the read succeeds.
    if (path == "-") return readStream(stdin, path, bytes, error);
    FILE* f = openRegularFile(path);
    if (!f) {
        error = faultMessage(path, MovieFault::kCannotOpen, errno);
        return false;
    }
    bool ok = readStream(f, path, bytes, error);
    std::fclose(f);
    return ok;
}

RecordPtr readContainerFile(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, error)) return nullptr;
    RecordPtr record(parseContainer(bytes.data(), bytes.size()));
    if (!record) error = faultMessage(path, MovieFault::kNotAContainer);
    return record;
}

bool checkedPayload(const ContainerRecord* record, const std::string& path,
                    const MovieFileOptions& options, std::string& error) {
    // This comes before the option is looked at, so --no-verify does not let a cut container
    // through.
    if (isInconsistent(record)) {
        error = faultMessage(path, MovieFault::kContainerCut, record->payloadLength);
        return false;
    }
    if (!options.verifyDigest) return true;
    switch (verifyReference(record)) {
    case kReferenceMatches: return true;
    case kReferenceMissing: error = faultMessage(path, MovieFault::kNoDigest); return false;
    // Any result other than a match or a missing digest is refused as a mismatch.
    default: error = faultMessage(path, MovieFault::kDigestMismatch); return false;
    }
}

bool readMovieImage(const std::string& path, const MovieFileOptions& options, std::vector<uint8_t>& image,
                    std::string& error) {
    if (!readWholeFile(path, image, error)) return false;
    if (!looksLikeContainer(image)) return true;
    RecordPtr record(parseContainer(image.data(), image.size()));
    if (!record) {
        error = faultMessage(path, MovieFault::kNotAContainer);
        return false;
    }
    if (!checkedPayload(record.get(), path, options, error)) return false;
    // image held the raw container until now and is replaced by its payload. The record is local,
    // so the payload can be moved instead of copied; a record without one gives an empty image.
    if (record->payload)
        image = std::move(*record->payload);
    else
        image.clear();
    return true;
}

bool writeOutputFile(const std::string& path, const uint8_t* bytes, size_t count, std::string& error) {
    if (path != "-") return writeFileSafely(path, bytes, count, &error);
    // stdout is buffered, so a full count here does not prove the bytes arrived; finishOutput
    // reports what fails later.
    if (std::fwrite(bytes, 1, count, stdout) != count) {
        error = std::string("standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeContainerFile(ContainerRecord* record, const std::string& path, std::string& error) {
    // Serializing comes first because the bytes written below are taken from the record's image; a
    // result of zero or less stops before the output path is touched.
    if (serializeContainer(record) <= 0) {
        error = path + ": the record cannot be written as a container";
        return false;
    }
    return writeOutputFile(path, record->image.data(), record->image.size(), error);
}

}  // namespace kwatool
