// zlib inflation of bitmap data.
#include "engine/graphics/bitmap_inflate.h"

#include <cstring>

#include "engine/core/host_services.h"

// Runs a zlib stream over a block of memory and delivers its output in pieces. Start it first,
// inflate as often as needed, then end it. The input is not copied, so it must stay in place until
// the end.
bool startInflate(BitmapInflater& inflater, SPlayer* player, const uint8_t* data, int32_t length) {
    std::memset(&inflater.stream, 0, sizeof(inflater.stream));
    inflater.stream.next_in = const_cast<Bytef*>(data);
    inflater.stream.avail_in = uInt(length > 0 ? length : 0);
    inflater.open = false;
    inflater.finished = false;
    int rc = inflateInit(&inflater.stream);
    if (rc != Z_OK) {
        if (rc == Z_MEM_ERROR) reportError(player, kOutOfMemory, kErrorDecompress);
        inflater.finished = true;
        return false;
    }
    inflater.open = true;
    return true;
}

int32_t inflateInto(BitmapInflater& inflater, SPlayer* player, uint8_t* out, int32_t n) {
    if (!inflater.open || inflater.finished || n <= 0) return 0;
    inflater.stream.next_out = out;
    inflater.stream.avail_out = uInt(n);
    // Z_OK with room left means more may come, so the loop goes on. If 100 bytes are asked for and
    // the stream ends after 40, this call returns 40 and the next returns 0.
    while (inflater.stream.avail_out > 0) {
        int rc = inflate(&inflater.stream, Z_NO_FLUSH);
        if (rc == Z_OK) continue;
        if (rc == Z_MEM_ERROR) reportError(player, kOutOfMemory, kErrorDecompress);
        // Z_STREAM_END, a data error, or no progress possible (Z_BUF_ERROR: input exhausted).
        inflater.finished = true;
        break;
    }
    return n - int32_t(inflater.stream.avail_out);
}

void endInflate(BitmapInflater& inflater) {
    // Clearing open makes a second call harmless, as inflateEnd then runs only once.
    if (inflater.open) inflateEnd(&inflater.stream);
    inflater.open = false;
    inflater.finished = true;
}
