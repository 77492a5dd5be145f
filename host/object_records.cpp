/*
 * Keeps one record file per movie under a folder, named by 40 hex digits. recordKeyFor() makes the
 * key, and storeRecordFile() and loadRecordFile() both check it again before it becomes part of a
 * path. Storing creates the folders and hands the bytes to writeFileSafely(); loading goes through
 * readFolderFile() and so shares its refusal of links and irregular files.
 */
#include "host/object_records.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "downloads/digest.h"
#include "downloads/safe_file.h"
#include "host/movie_folder.h"

namespace {

// Lower case only, so one digest has one file name. The check also keeps slashes and dots out of
// the path built from the key.
bool isDigestName(const std::string& key) {
    if (key.size() != 40) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Makes every missing folder of path (private to the user).
bool makeFolders(const std::string& path) {
    // Acts at each slash and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
    // root's slash.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // EEXIST also comes back when a plain file has the name, hence the final test for a
        // folder.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string defaultRecordFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as it would depend on the working directory.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/zintra/records";
}

std::string recordKeyFor(const std::string& reference, const uint8_t* image, size_t length) {
    std::string lower;
    // Only A to F are lowered; other characters stay and make the digest test fail, which leads to
    // hashing the image.
    for (char c : reference) lower += (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
    if (isDigestName(lower)) return lower;
    return payloadDigestHex(image, length);
}

bool storeRecordFile(const std::string& folder, const std::string& key, const uint8_t* bytes,
                     size_t count, std::string* error) {
    // loadRecordFile() has the same size limit, so a larger record could not be read back.
    if (!isDigestName(key) || folder.empty() || count > size_t(kMaxRecordBytes)) {
        if (error) *error = "the record has no place to go";
        return false;
    }
    if (!makeFolders(folder)) {
        if (error) *error = folder + ": cannot make the folder";
        return false;
    }
    return writeFileSafely(folder + "/" + key + ".record", bytes, count, error);
}

uint8_t* loadRecordFile(const std::string& folder, const std::string& key, int32_t* length) {
    *length = 0;
    if (!isDigestName(key)) return nullptr;
    // readFolderFile() refuses empty files, so a record of 0 bytes reads as none.
    return readFolderFile(folder, (key + ".record").c_str(), kMaxRecordBytes, length);
}
