// Inflating a KWC image into the KWA image it stands for.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/player.h"

static uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool inflateImage(const uint8_t* image, int32_t length, HostSurface* owner, uint8_t** out,
                  int32_t* outLength) {
    *out = nullptr;
    *outLength = 0;
    if (!image || length < 8 || std::memcmp(image, "KWC", 3) != 0 || image[3] != 5) return false;
    // The declared length comes from the file: refuse what cannot be a movie or is absurdly big.
    uint32_t declared = readLe32(image + 4);
    if (declared <= 8 || declared > uint32_t(kMaxImageLength)) return false;

    auto* buffer = static_cast<uint8_t*>(std::malloc(declared));
    if (!buffer) {
        reportErrorTo(owner, kOutOfMemory, kErrorDecompress);
        return false;
    }
    std::memcpy(buffer, image, 8);

    z_stream zs{};
    zs.next_in = const_cast<Bytef*>(image + 8);
    zs.avail_in = uInt(length - 8);
    zs.next_out = buffer + 8;
    zs.avail_out = uInt(declared - 8);
    int result = inflateInit(&zs);
    if (result == Z_OK) {
        result = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
    }
    // Only a complete stream counts: anything else would leave bytes that were never inflated.
    if (result != Z_STREAM_END) {
        if (result == Z_MEM_ERROR) reportErrorTo(owner, kOutOfMemory, kErrorDecompress);
        std::free(buffer);
        return false;
    }
    std::memcpy(buffer, "KWA", 3);
    buffer[3] = 5;
    *out = buffer;
    *outLength = int32_t(8 + zs.total_out);
    return true;
}
