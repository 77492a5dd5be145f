// The temporary file the ring-tone player reads the music from: made with mkstemps in a
// private folder (mode 0700) under $XDG_RUNTIME_DIR or the temporary folder, removed when the
// music stops and, for any left over, when the program exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the data to a new file with the extension (".mid", ".amr"); the path, or empty when
// the folder or the file cannot be made or not all of it could be written.
std::string writeMusicTempFile(const uint8_t* data, size_t length, const char* extension);
// Removes a file made by writeMusicTempFile (other paths are left alone).
void removeMusicTempFile(const std::string& path);
// The private folder of this process, made on first use; empty when it cannot be made.
std::string musicTempFolder();
