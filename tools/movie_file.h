// Reading the movie a kwatool command works on, from a bare movie image or a .kwa container.
// The path "-" reads standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "downloads/container.h"

namespace kwatool {

struct MovieFileOptions {
    bool verifyDigest = true;  // containers: refuse a payload whose digest does not match
};

// Reads the whole file at path into bytes; false with a one-line reason in error.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The movie image of a file: the file itself when it is a bare movie, the payload of a
// container (after its digest was checked, unless options say not to).
bool readMovieImage(const std::string& path, const MovieFileOptions& options,
                    std::vector<uint8_t>& image, std::string& error);

// The container at path; null with a one-line reason in error when it cannot be read or is
// not a container.
RecordPtr readContainerFile(const std::string& path, std::string& error);

// The payload of a container that may be opened: present, and matching its digest unless
// options say not to check. False with a one-line reason in error.
bool checkedPayload(const ContainerRecord* record, const std::string& path,
                    const MovieFileOptions& options, std::string& error);

// Writes bytes to the file at path through a temporary file renamed into place, or to
// standard output for "-"; false with the reason in error.
bool writeOutputFile(const std::string& path, const uint8_t* bytes, size_t count, std::string& error);

// Writes the record as a container file at path, replacing it in one rename; false with the
// reason ("PATH: Permission denied") in error.
bool writeContainerFile(ContainerRecord* record, const std::string& path, std::string& error);

}  // namespace kwatool
