// Reading the movie a kwatool command works on.
#include "tools/movie_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kwatool {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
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

bool readMovieImage(const std::string& path, const MovieFileOptions&, std::vector<uint8_t>& image,
                    std::string& error) {
    return readWholeFile(path, image, error);
}

}  // namespace kwatool
