// Players over fixture movies for the display-list and timeline tests.
#include "tests/support/player_fixture.h"

#include "engine/core/loaded_movie.h"
#include "engine/core/timeline.h"
#include "engine/script/path.h"
#include "engine/script/values.h"

namespace fixture {

MoviePlayer::MoviePlayer(const Bytes& image, bool start) {
    int32_t error = 0;
    // The player works with a pointer to host, which is declared before player_ and so is
    // destroyed after it. The error code is not kept; a null player shows through operator bool.
    player_.reset(createPlayer(image.data(), int32_t(image.size()), &host, &error));
    if (player_ && start) startPlayer(player_.get());
}

void MoviePlayer::tick(int n) {
    for (int i = 0; i < n; ++i) postEvent(player_.get(), kEventTick, 0, 1);
}

// A null node gives "(none)", while a node without children gives an empty string. A child without
// a character prints id 0.
std::string describeChildren(const DisplayNode* node) {
    std::string out;
    if (!node) return "(none)";
    for (const DisplayNode* c = node->firstChild; c; c = c->next) {
        if (!out.empty()) out += ' ';
        out += std::to_string(c->depth) + ':' + std::to_string(c->character ? c->character->id : 0) +
               ':' + (c->name ? c->name : "-");
        if (c->firstChild) out += '[' + describeChildren(c) + ']';
    }
    return out;
}

DisplayNode* nodeAt(DisplayNode* node, std::initializer_list<uint16_t> depths) {
    for (uint16_t d : depths) {
        // Checked before each step because childAtDepth takes a reference; an empty path returns
        // node itself.
        if (!node) return nullptr;
        node = childAtDepth(*node, d);
    }
    return node;
}

std::string rootVariableText(SPlayer& player, const char* path) {
    AsValue v;
    if (!getVariableByPath(player.script, player.script.root, path, v)) return "<unset>";
    char* t = toText(v, 5);
    // The text is copied before both it and the value's own text are freed.
    std::string s = t ? t : "<none>";
    freeText(t);
    freeValueText(v);
    return s;
}

}  // namespace fixture
