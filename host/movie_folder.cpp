/*
 * Turns a relative URL into a hostAlloc buffer holding a file below a given folder, and unwraps
 * containers on the way. The URL is first checked as text, then walked one folder at a time on
 * open descriptors, so both the name and the file system have to agree that the file lies inside.
 * fetchFolderUrl() passes files marked "CMP" on to movieImageOf(), which takes ownership of the
 * buffer and answers the payload only when its digest matches. A refusal at any step gives a null
 * pointer and a length of 0.
 */
#include "host/movie_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "engine/core/host_services.h"

namespace {

constexpr size_t kMaxUrl = 256;

// Keeps empty parts so that the caller can refuse them: "a//b" gives "a", "", "b", and "a/" ends
// in an empty part. The result has at least one part, which readFolderFile() relies on when it
// calls back().
std::vector<std::string> partsOf(const char* url) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = url;; ++c) {
        if (*c == '/' || *c == 0) {
            parts.push_back(part);
            part.clear();
            if (*c == 0) break;
        } else {
            part += *c;
        }
    }
    return parts;
}

// Closes the descriptor on every return path of readFolderFile().
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

bool isFolderRelativeUrl(const char* url) {
    if (!url || !*url || std::strlen(url) > kMaxUrl || *url == '/') return false;
    if (std::strpbrk(url, "\\?#:") != nullptr) return false;  // a scheme, a query, a drive
    for (const std::string& part : partsOf(url))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

uint8_t* readFolderFile(const std::string& folder, const char* url, int32_t limit, int32_t* length) {
    *length = 0;
    if (folder.empty() || limit <= 0 || !isFolderRelativeUrl(url)) return nullptr;
    Fd dir;
    dir.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return nullptr;
    std::vector<std::string> parts = partsOf(url);
    // Opens each folder relative to the one before. O_NOFOLLOW applies only to the last name of a
    // path, so a single open of the whole path would still follow links in the middle.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return nullptr;
        // The old descriptor is closed by hand before its slot is reused; the destructor closes
        // only the last one held.
        close(dir.fd);
        dir.fd = next;
    }
    Fd file;
    // Non-blocking: a pipe planted under the name must not wait for a writer.
    file.fd = openat(dir.fd, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // Checks the opened descriptor, not the name, so the file measured is the file read. As
    // st_size is at most limit, it also fits the int32_t length.
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > limit)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(hostAlloc(size_t(st.st_size)));
    if (!bytes) return nullptr;
    size_t got = 0;
    while (got < size_t(st.st_size)) {
        ssize_t n = read(file.fd, bytes + got, size_t(st.st_size) - got);
        // Ends on an error or an early end of file. A file that shrank after fstat then comes up
        // short and is refused below.
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got != size_t(st.st_size)) {
        hostFree(bytes);
        return nullptr;
    }
    *length = int32_t(got);
    return bytes;
}

uint8_t* fetchFolderUrl(const std::string& folder, const char* url, int32_t limit, int32_t* length) {
    *length = 0;
    int32_t n = 0;
    uint8_t* file = readFolderFile(folder, url, limit, &n);
    if (!file) return nullptr;
    // file belongs to movieImageOf() from here on and must not be used or freed again.
    if (n >= 3 && std::memcmp(file, "CMP", 3) == 0) return movieImageOf(file, n, length);
    *length = n;
    return file;
}

uint8_t* movieImageOf(uint8_t* file, int32_t length, int32_t* imageLength) {
    *imageLength = 0;
    if (!file || length < 4) {
        hostFree(file);
        return nullptr;
    }
    if (std::memcmp(file, "CMP", 3) != 0) {
        *imageLength = length;
        return file;
    }
    ContainerRecord* record = parseContainer(file, size_t(length));
    // From here on only record is used; file must not be read again.
    hostFree(file);
    const uint8_t* payload = nullptr;
    size_t count = 0;
    uint8_t* image = nullptr;
    // The order matters: the payload is taken only after the digest matched, and memory is
    // allocated only for a size that fits the int32_t length. A failed test leaves image null.
    if (record && verifyReference(record) == kReferenceMatches && payloadOf(record, payload, count) == 1 &&
        count > 0 && count <= size_t(INT32_MAX) && (image = static_cast<uint8_t*>(hostAlloc(count)))) {
        std::memcpy(image, payload, count);
        *imageLength = int32_t(count);
    }
    // Released only after the payload has been copied out, and on the failing paths too.
    releaseRecord(record);
    return image;
}
