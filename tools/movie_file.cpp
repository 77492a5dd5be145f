// Reading the movie a kwatool command works on.
#include "tools/movie_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "downloads/digest.h"
#include "downloads/safe_file.h"

namespace kwatool {

bool takeNoVerifyFlag(int& argc, char** argv) {
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-verify") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    for (int i = kept; i < argc; ++i) argv[i] = nullptr;
    argc = kept;
    return found;
}

MovieFileOptions takeMovieFileOptions(int& argc, char** argv) {
    MovieFileOptions options;
    options.verifyDigest = !takeNoVerifyFlag(argc, argv);
    return options;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = openRegularFile(path);
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

RecordPtr readContainerFile(const std::string& path, std::string& error) {
    FILE* f = openRegularFile(path);
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(f);
    RecordPtr record(readContainer(path));
    if (!record) error = path + ": not a .kwa container";
    return record;
}

bool checkedPayload(const ContainerRecord* record, const std::string& path,
                    const MovieFileOptions& options, std::string& error) {
    if (isInconsistent(record)) {
        error = path + ": the container is cut short (its payload is not all there)";
        return false;
    }
    if (!options.verifyDigest) return true;
    switch (verifyReference(record)) {
    case kReferenceMatches: return true;
    case kReferenceMissing:
        error = path + ": the container has no digest (--no-verify opens it anyway)";
        return false;
    default:
        error = path + ": the payload does not match the container's digest (--no-verify opens it anyway)";
        return false;
    }
}

static bool looksLikeContainer(const std::vector<uint8_t>& bytes) {
    auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return bytes.size() >= 3 && lower(bytes[0]) == 'c' && lower(bytes[1]) == 'm' && lower(bytes[2]) == 'p';
}

bool readMovieImage(const std::string& path, const MovieFileOptions& options, std::vector<uint8_t>& image,
                    std::string& error) {
    if (!readWholeFile(path, image, error)) return false;
    if (!looksLikeContainer(image)) return true;
    RecordPtr record(parseContainer(image.data(), image.size()));
    if (!record) {
        error = path + ": not a valid .kwa container";
        return false;
    }
    if (!checkedPayload(record.get(), path, options, error)) return false;
    if (record->payload)
        image = std::move(*record->payload);
    else
        image.clear();
    return true;
}

}  // namespace kwatool
