// The timelines' and display list's calls into the player, the interpreter and the sound code.
#include "engine/core/timeline_links.h"

#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/timeline.h"

void reportOutOfMemory(SPlayer* player, int32_t code) {
    if (player) reportError(player, kOutOfMemory, code);
}

void reportOutOfMemory(Timeline& t, int32_t code) { reportOutOfMemory(t.player, code); }

void noteSoundFormat(Timeline&, uint8_t) {}

void queueTimelineActions(Timeline&, const uint8_t*, int32_t) {}

bool runQueuedActions(SPlayer*) { return true; }

void forgetTimelineActions(Timeline&) {}

void addGlobalClipHandler(Timeline&, uint16_t, const uint8_t*, int32_t) {}

void createClipObject(Timeline&, DisplayNode&) {}

void releaseClipObject(Timeline&, DisplayNode&) {}

void startTimelineSound(Timeline&, CharacterDef&, const SoundInfo&) {}

void playDeviceSoundCharacter(Timeline&, CharacterDef&) {}

void loadLyricsTag(Timeline&, const uint8_t*, int32_t) {}

void storeFileInformation(Timeline&, const uint8_t*, int32_t) {}

void stopStreamSound(Timeline&) {}

void forgetPlayerNode(DisplayTree& tree, DisplayNode& node) {
    // Tracking ends, but its identity stays so that a button placed again at the same place
    // (a rebuild) is tracked again; an identity under the removed node is void.
    if (tree.tracked.node == &node) tree.tracked.node = nullptr;
    if (tree.tracked.parent == &node) tree.tracked = TrackedButton{};
    if (tree.hooks.forgetNode) tree.hooks.forgetNode(tree.hooks.context, node);
}

void beginClipRebuild(Timeline&) {}

void endClipRebuild(Timeline&) {}

void forgetInstanceName(DisplayNode&, DisplayNode&) {}
