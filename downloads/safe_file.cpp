// Replacing a file without ever leaving it half written: temporary file, then rename.
#include "downloads/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// New content goes into an exclusively created temporary file, which takes over the old file's
// mode, receives every byte and is synced before a rename puts it in place; the folder is synced
// last. Failures travel through errno, so each step has to keep it intact until it is turned into
// text for the caller. Beside this stand an opener that accepts only regular files and a test for
// whether a name is taken.
void setError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Opens a fresh file next to path, created exclusively so that nothing is ever overwritten.
int openTemporary(const std::string& path, std::string& name) {
    std::random_device seed;
    std::mt19937_64 pick((uint64_t(seed()) << 32) ^ seed() ^ uint64_t(getpid()));
    // Staying in the target's folder keeps the temporary on the same file system, which rename
    // needs. "x.txt" gives "." and "/x.txt" gives "/".
    std::string folder = folderOf(path);
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // A dot, 200 bytes, the 17-character suffix and ".tmp" make 222 bytes, below the usual limit
    // of 255 for a file name.
    if (base.size() > 200) base.resize(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx", (unsigned long long)pick());
        name = folder + "/." + base + suffix + ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name collision is worth another random name; any other error returns at once with
        // errno set by open.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// write may accept fewer bytes than asked, so the loop advances by what was taken until nothing is
// left.
bool writeAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

}  // namespace

FILE* openRegularFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        // Set after close, which may itself change errno.
        errno = reason;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    // fdopen owns the descriptor only when it succeeds.
    if (!f) close(fd);
    return f;
}

bool pathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool writeFileSafely(const std::string& path, const uint8_t* bytes, size_t count,
                     std::string* error) {
    if (path.empty()) {
        errno = ENOENT;
        setError(error, "(empty path)");
        return false;
    }
    std::string temporary;
    int fd = openTemporary(path, temporary);
    if (fd < 0) {
        setError(error, path);
        return false;
    }
    // A replaced file keeps its permissions.
    struct stat st;
    bool ok = true;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ok = fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, bytes, count) && fsync(fd) == 0;
    // The chain above stops at its first failure, so errno still names it; close and unlink below
    // could overwrite it.
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = saved;
        setError(error, path);
        return false;
    }
    int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);  // the rename itself reaches the disk; failure here loses nothing
        close(folder);
    }
    return true;
}
