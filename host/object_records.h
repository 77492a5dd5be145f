// Stored object records kept between runs: one file per movie, named by the movie's digest,
// in a folder of their own.
#pragma once

#include <cstdint>
#include <string>

// $XDG_DATA_HOME/zintra/records (~/.local/share/zintra/records without XDG_DATA_HOME).
std::string defaultRecordFolder();

// The name of a movie's record: its container's reference when that is a SHA-1 digest in
// hex, else the SHA-1 of the movie image.
std::string recordKeyFor(const std::string& reference, const uint8_t* image, size_t length);

constexpr int32_t kMaxRecordBytes = 1024 * 1024;

// Replaces the movie's record (the folder is made when missing); false with the reason.
bool storeRecordFile(const std::string& folder, const std::string& key, const uint8_t* bytes,
                     size_t count, std::string* error = nullptr);
// The movie's record as a hostAlloc buffer, or none when there is none or it is not a
// regular file of at most kMaxRecordBytes. The contents are the engine's to check.
uint8_t* loadRecordFile(const std::string& folder, const std::string& key, int32_t* length);
