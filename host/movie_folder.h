// Files a movie names by URL, read from the movie's own folder only.
#pragma once

#include <cstdint>
#include <string>

// True when url names a file below a folder: a relative path of plain names (no "..", no
// empty or "." parts, no scheme, query, backslash or NUL), at most 256 bytes.
bool isFolderRelativeUrl(const char* url);

// Reads the file url names inside folder without following symbolic links anywhere below
// the folder; a regular file of at most limit bytes. A hostAlloc buffer, or none (refused).
uint8_t* readFolderFile(const std::string& folder, const char* url, int32_t limit, int32_t* length);

// What a host fetches for a URL of the movie: the file url names inside folder, and for a
// container its checked payload (the image a level or clip receives). A hostAlloc buffer, or
// none (refused).
uint8_t* fetchFolderUrl(const std::string& folder, const char* url, int32_t limit, int32_t* length);

// The movie image a file holds: the file itself for a movie, the payload of a container
// whose digest matches. A hostAlloc buffer (the file's buffer is taken over or freed).
uint8_t* movieImageOf(uint8_t* file, int32_t length, int32_t* imageLength);
