// Temporary music files: a private folder per process, files made by mkstemps, and an exit
// handler that removes whatever is left.
#include "platform/audio/music_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Keeps music files in a folder made for this process and removes them again. One registry,
// guarded by its mutex, holds the folder's path and the files still to be removed. Writing makes
// the folder on first use and then lists the new file; removing takes it off the list. An exit
// handler, registered when the folder is made, deletes what is still listed.
struct TempFiles {
    std::mutex mutex;
    std::string folder;
    std::vector<std::string> files;
};

TempFiles& registry() {
    static TempFiles* files = new TempFiles;  // outlives every static destructor
    return *files;
}

void removeAllAtExit() {
    TempFiles& r = registry();
    std::lock_guard lock(r.mutex);
    for (const std::string& f : r.files) unlink(f.c_str());
    r.files.clear();
    // Comes after the files, because rmdir removes only an empty folder.
    if (!r.folder.empty()) rmdir(r.folder.c_str());
}

std::string baseFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        struct stat st;
        // An unset, relative or unwritable folder is passed over for the next candidate, and /tmp
        // is the last resort.
        if (v && *v == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode) && access(v, W_OK | X_OK) == 0)
            return v;
    }
    return "/tmp";
}

// write may take only part of the data, so the loop goes on from where it stopped. A result of 0
// counts as failure, which keeps it from looping forever.
bool writeAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// The caller must hold r.mutex, which cannot be locked twice by one thread.
std::string folderLocked(TempFiles& r) {
    if (!r.folder.empty()) return r.folder;
    std::string pattern = baseFolder() + "/zintra-sound-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return "";  // mkdtemp makes it with mode 0700
    r.folder = buffer.data();
    // Registered once, since later calls return at the top. If mkdtemp fails, the folder stays
    // empty and the next call tries again.
    std::atexit(removeAllAtExit);
    return r.folder;
}

}  // namespace

std::string musicTempFolder() {
    TempFiles& r = registry();
    std::lock_guard lock(r.mutex);
    return folderLocked(r);
}

std::string writeMusicTempFile(const uint8_t* data, size_t length, const char* extension) {
    TempFiles& r = registry();
    std::lock_guard lock(r.mutex);
    const std::string folder = folderLocked(r);
    if (folder.empty() || !extension) return "";
    std::string pattern = folder + "/kwasoud-XXXXXX" + extension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    // The suffix length tells mkstemps where the X's end: 4 for ".mid".
    const int fd = mkstemps(buffer.data(), int(std::strlen(extension)));
    if (fd < 0) return "";
    const bool written = writeAll(fd, data, length);
    ::close(fd);
    if (!written) {
        unlink(buffer.data());
        return "";
    }
    // Listed only after the whole content is written; a partial file has already been unlinked.
    r.files.emplace_back(buffer.data());
    return r.files.back();
}

void removeMusicTempFile(const std::string& path) {
    TempFiles& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = std::find(r.files.begin(), r.files.end(), path);
    // A path not on the list is never unlinked, so removing twice does nothing.
    if (it == r.files.end()) return;
    unlink(path.c_str());
    r.files.erase(it);
}
