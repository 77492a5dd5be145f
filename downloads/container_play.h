// Handing a container's payload to the engine: credits and the player.
#pragma once

#include <cstdint>

struct ContainerRecord;
struct SPlayer;
class HostSurface;

// Takes "company" and "author" from the file information of a plain "KWA" payload; other
// payloads leave both keys alone. 1 when the payload was looked at, 0 otherwise.
int fillCredits(ContainerRecord* record);

// The player for the payload, or null with error 2 when the digest does not match (or the
// payload is missing) and with createPlayer's error when the engine refuses the movie.
SPlayer* openForPlay(const ContainerRecord* record, HostSurface* owner, int32_t* error);
