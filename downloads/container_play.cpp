// Handing a container's payload to the engine: credits and the player.
#include "downloads/container_play.h"

#include <string>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "engine/core/host_services.h"
#include "engine/core/player.h"

namespace {

// Copies the engine's zero-terminated text, frees it with hostFree and stores the copy under key.
// Null text leaves the key as it was.
void takeInfo(ContainerRecord* record, const uint8_t* bytes, size_t count, int32_t selector,
              std::u16string_view key) {
    uint16_t* text = readFileInfo(bytes, int32_t(count), selector);
    if (!text) return;
    std::u16string value;
    for (const uint16_t* c = text; *c; ++c) value.push_back(char16_t(*c));
    hostFree(text);
    setText(record, key, value);
}

}  // namespace

int fillCredits(ContainerRecord* record) {
    const uint8_t* bytes;
    size_t count;
    // At least 3 bytes are needed to read the signature, and the upper bound keeps the later casts
    // to int32_t exact.
    if (payloadOf(record, bytes, count) != 1 || count < 3 || count > size_t(INT32_MAX)) return 0;
    if (bytes[0] != 'K' || bytes[1] != 'W' || bytes[2] != 'A') return 0;
    takeInfo(record, bytes, count, 3, u"company");
    takeInfo(record, bytes, count, 2, u"author");
    return 1;
}

// Error 2 is set before the checks, so both early returns carry it. It is cleared just before
// createPlayer, which then reports its own.
SPlayer* openForPlay(const ContainerRecord* record, HostSurface* owner, int32_t* error) {
    int32_t ignored;
    if (!error) error = &ignored;
    *error = 2;
    // The digest is checked before the engine sees a byte of the payload.
    if (verifyReference(record) != kReferenceMatches) return nullptr;
    const uint8_t* bytes;
    size_t count;
    if (payloadOf(record, bytes, count) != 1 || count > size_t(INT32_MAX)) return nullptr;
    *error = 0;
    return createPlayer(bytes, int32_t(count), owner, error);
}
