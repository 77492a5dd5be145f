// Dispatch of one opened tag of a timeline to its handler.
#pragma once

#include <cstdint>

struct Timeline;

// Handles the tag the timeline's reader has just opened; the caller continues at its end.
void handleFrameTag(Timeline& t, int32_t code);

// The system's own tags.
void handleDeviceSoundTag(Timeline& t);
void handleFileInfoTag(Timeline& t);
