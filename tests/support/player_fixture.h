// A player made from a fixture movie and driven by hand: ticks that ignore the clock, and a
// compact description of its display tree for assertions.
#pragma once

#include <memory>
#include <string>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tests/support/movie_builder.h"

namespace fixture {

struct PlayerDeleter {
    void operator()(SPlayer* p) const { destroyPlayer(p); }
};
using PlayerPtr = std::unique_ptr<SPlayer, PlayerDeleter>;

class MoviePlayer {
public:
    explicit MoviePlayer(const Bytes& image, bool start = true);
    SPlayer* get() const { return player_.get(); }
    SPlayer* operator->() const { return player_.get(); }
    explicit operator bool() const { return player_ != nullptr; }

    // One frame step of every timeline, whatever the clock says.
    void tick(int n = 1);
    // Destroys the player now, before what its host hands it (a sound output) goes.
    void destroy() { player_.reset(); }
    Timeline& root() const { return player_->level0.root; }
    DisplayNode* levelNode() const { return player_->level0.root.node; }

    HeadlessHost host;

private:
    PlayerPtr player_;
};

// "DEPTH:ID:NAME" for each child of node in depth order, children of containers in brackets:
// "1:2:- 3:5:instance1[1:2:-]".
std::string describeChildren(const DisplayNode* node);

// A node by a path of depths below node, or none.
DisplayNode* nodeAt(DisplayNode* node, std::initializer_list<uint16_t> depths);

// A variable's text as seen from the root timeline (a path may name another clip):
// "<unset>" when there is none, "<none>" when it gives no text.
std::string rootVariableText(SPlayer& player, const char* path);

}  // namespace fixture
