// kwatool dump: the display tree after a number of frames, one line per instance.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_player.h"

namespace kwatool {

namespace {

const char* kindName(uint8_t kind) {
    switch (kind) {
    case kShapeKind: return "shape";
    case kSpriteKind: return "sprite";
    case kButtonKind: return "button";
    case kTextKind: return "text";
    case kEditTextKind: return "edittext";
    case kMorphKind: return "morph";
    case kBitmapKind: return "bitmap";
    case kFontKind: return "font";
    case kSoundKind: return "sound";
    case kDeviceSoundKind: return "sound";
    case kLevelRootKind: return "level";
    default: return "unknown";
    }
}

void printNode(const DisplayNode& node, int indent) {
    const CharacterDef* def = node.character;
    const FixedMatrix& m = node.matrix;
    const ColorXform& cx = node.cxform;
    std::printf("%*s%u %u %s %s matrix=%d,%d,%d,%d,%d,%d cx=%d,%d,%d,%d,%d,%d,%d,%d ratio=%u clip=%u",
                indent, "", unsigned(node.depth), def ? unsigned(def->id) : 0u,
                def ? kindName(def->kind) : "unknown", node.name && *node.name ? node.name : "-",
                m.a, m.b, m.c, m.d, m.tx, m.ty, cx.rMul, cx.gMul, cx.bMul, cx.aMul, cx.rAdd, cx.gAdd,
                cx.bAdd, cx.aAdd, unsigned(node.ratio), unsigned(node.clipDepth));
    const bool ownFrames = def && (def->kind == kSpriteKind || def->kind == kLevelRootKind);
    if (ownFrames && node.timeline) std::printf(" frame=%d", node.timeline->currentFrame);
    std::printf("\n");
    for (const DisplayNode* c = node.firstChild; c; c = c->next) printNode(*c, indent + 2);
}

}  // namespace

int dumpCommand(int argc, char** argv) {
    static const OptionSpec kOptions[] = {{"frame", 0, "N"}, kNoVerifyOption};
    ParsedArguments args;
    long frames = 0;
    if (!parseArguments("dump", argc, argv, kOptions, args) || !operandCount("dump", args, 1, 1, "FILE") ||
        !numberOption("dump", args, "frame", 0, 1000000, frames))
        return kExitUsage;
    OpenedMovie movie;
    std::string error;
    if (!openMovie(args.operands[0], movieFileOptions(args), movie, error)) return fail(error);
    SPlayer* player = movie.player;
    startPlayer(player);
    // Ticks that ignore the clock: each one is a frame step.
    for (long i = 0; i < frames; ++i) postEvent(player, kEventTick, 0, 1);

    std::printf("frame: %d\n", player->level0.root.currentFrame);
    for (const DisplayNode* level = player->display.root.firstChild; level; level = level->next)
        printNode(*level, 0);
    return finishMovie(movie.truncated, kExitOk);
}

}  // namespace kwatool
