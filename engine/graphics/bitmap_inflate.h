// zlib inflation of bitmap data straight from the movie buffer into pixel or palette storage.
#pragma once

#include <cstdint>

#include <zlib.h>

struct SPlayer;

struct BitmapInflater {
    z_stream stream;
    bool open = false;      // inflateInit succeeded and inflateEnd is still due
    bool finished = false;  // the stream ended, failed or ran out of input
};

// Starts inflating length bytes at data. False (memory reported) when zlib cannot start.
bool startInflate(BitmapInflater& inflater, SPlayer* player, const uint8_t* data, int32_t length);
// Inflates up to n bytes into out and returns how many were produced; after the stream's end,
// an error or exhausted input it produces nothing more.
int32_t inflateInto(BitmapInflater& inflater, SPlayer* player, uint8_t* out, int32_t n);
void endInflate(BitmapInflater& inflater);

// Largest output a deflate stream of length bytes can hold (its best ratio is about 1032:1).
inline int64_t inflateLimit(int32_t length) { return int64_t(length) * 1032 + 1024; }
