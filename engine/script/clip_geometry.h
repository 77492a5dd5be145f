// Where a clip is: its timeline, the transforms above its instance and its bounds in twips.
#pragma once

#include "engine/graphics/geometry.h"
#include "engine/script/clip.h"

struct SPlayer;

// The instance's transform into the movie (twips), its own matrix included.
FixedMatrix nodeWorldMatrix(const DisplayNode* node);
// The same for the instance's parent (identity at the top).
FixedMatrix parentWorldMatrix(const DisplayNode* node);
// The player's pointer (device pixels) in the space of the instance's parent (twips), through
// the view without supersampling.
Point pointerInParent(const SPlayer& player, const DisplayNode& node);
// The instance and everything below it, in movie twips; empty when nothing shows.
BoundsRect nodeWorldBounds(const DisplayNode* node);
