// The placement tags: PlaceObject, PlaceObject2, RemoveObject, RemoveObject2, and clip actions.
#pragma once

#include <cstdint>

struct Timeline;
struct PlaceInfo;

// Reads a PlaceObject (4) or PlaceObject2 (26) body at the reader into info; false when its
// fields run past the tag. characterId gets the id when the body names one, else 0.
bool readPlacement(Timeline& t, int32_t code, PlaceInfo& info, uint16_t& characterId);
// Carries out a placement tag on the timeline's instance.
void handlePlaceTag(Timeline& t, int32_t code);
void handleRemoveTag(Timeline& t, int32_t code);
// Records the clip actions of a placement with the sprite timeline made for it.
void readClipActions(Timeline& t, const uint8_t* actions, int32_t length);
