// Reading the movie a kwatool command works on, from a bare movie image or a .kwa container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwatool {

struct MovieFileOptions {
    bool verifyDigest = true;  // containers: refuse a payload whose digest does not match
};

// Reads the whole file at path into bytes; false with a one-line reason in error.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The movie image of a file: the file itself when it is a bare movie, the payload of a container.
bool readMovieImage(const std::string& path, const MovieFileOptions& options,
                    std::vector<uint8_t>& image, std::string& error);

}  // namespace kwatool
