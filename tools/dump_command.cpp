// kwatool dump: the display tree after a number of frames, one line per instance.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "host/headless_host.h"
#include "tools/commands.h"
#include "tools/movie_file.h"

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

bool parseCount(const char* text, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == 0 && value >= 0 && value <= 1000000;
}

}  // namespace

int dumpCommand(int argc, char** argv) {
    const char* file = nullptr;
    MovieFileOptions options;
    long frames = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-verify") == 0) {
            options.verifyDigest = false;
        } else if (std::strcmp(argv[i], "--frame") == 0) {
            if (i + 1 >= argc || !parseCount(argv[i + 1], frames))
                return fail("dump: --frame needs a frame count from 0 to 1000000");
            ++i;
        } else if (argv[i][0] == '-' || file) {
            return fail(std::string("dump: unexpected argument \"") + argv[i] + "\"");
        } else {
            file = argv[i];
        }
    }
    if (!file) return fail("dump: no FILE given (kwatool dump FILE [--frame N])");

    std::vector<uint8_t> image;
    std::string error;
    if (!readMovieImage(file, options, image, error)) return fail(error);
    if (image.size() > size_t(kMaxImageLength)) return fail("dump: the movie is too large");

    HeadlessHost host;
    int32_t code = 0;
    SPlayer* player = createPlayer(image.data(), int32_t(image.size()), &host, &code);
    if (!player)
        return fail(code == 3 ? "dump: not a movie (wrong signature or version)"
                              : "dump: the movie could not be opened");
    startPlayer(player);
    // Ticks that ignore the clock: each one is a frame step.
    for (long i = 0; i < frames; ++i) postEvent(player, kEventTick, 0, 1);

    std::printf("frame: %d\n", player->level0.root.currentFrame);
    for (const DisplayNode* level = player->display.root.firstChild; level; level = level->next)
        printNode(*level, 0);
    destroyPlayer(player);
    return 0;
}

}  // namespace kwatool
