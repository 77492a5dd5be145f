// Replacing a file without ever leaving it half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes the bytes to a new temporary file in the target's folder, checks every write,
// flushes and closes it, then renames it over path. On any failure the temporary file is
// removed and path is left as it was. False with a one-line reason in error (when given).
bool writeFileSafely(const std::string& path, const uint8_t* bytes, size_t count,
                     std::string* error = nullptr);

// Opens path for reading only when it is a regular file (a folder, device or pipe gives null
// with errno set, and opening a pipe never waits for a writer).
FILE* openRegularFile(const std::string& path);

// True when something (a file, a folder, even a dangling link) has that name.
bool pathExists(const std::string& path);
