// Clips built by hand for script tests that need no movie: each has a display node, a
// timeline of its own and a clip object, entered under its name in its parent clip.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"
#include "engine/script/object.h"

namespace fixture {

struct ClipTree {
    AsObjectList& list;
    DisplayNode treeRoot;
    std::vector<std::unique_ptr<DisplayNode>> nodes;
    std::vector<std::unique_ptr<Timeline>> timelines;

    explicit ClipTree(AsObjectList& objects) : list(objects) {}
    ClipTree(const ClipTree&) = delete;
    ClipTree& operator=(const ClipTree&) = delete;

    // parent none: a level root at the given depth (the level number).
    AsObject* makeClip(AsObject* parent, const char* name, uint16_t depth) {
        DisplayNode* parentNode = parent ? parent->payload.node : &treeRoot;
        auto node = std::make_unique<DisplayNode>();
        auto t = std::make_unique<Timeline>();
        node->parent = parentNode;
        node->depth = depth;
        node->name = name ? copyText(name) : nullptr;
        node->timeline = t.get();
        node->next = parentNode->firstChild;
        parentNode->firstChild = node.get();
        t->node = node.get();
        AsObject* clip = makeClipObject(list, node.get());
        retain(clip);
        t->scriptObject = clip;
        if (parent && name) addInstanceName(list, parent, name, clip);
        nodes.push_back(std::move(node));
        timelines.push_back(std::move(t));
        return clip;
    }

    // The names are the nodes' own; the objects belong to the list, destroyed by its owner.
    ~ClipTree() {
        for (auto& n : nodes) std::free(n->name);
    }
};

}  // namespace fixture
