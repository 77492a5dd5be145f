// Where a clip is: its timeline, the transforms above it and its bounds in movie twips.
#include "engine/script/clip_geometry.h"

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"

namespace {

// Instances below the tree root, nearest first; nesting is bounded by the display list.
int ancestors(const DisplayNode* n, const DisplayNode** out, int limit) {
    int count = 0;
    while (n && n->parent && count < limit) {
        out[count++] = n;
        n = n->parent;
    }
    return count;
}

FixedMatrix chainMatrix(const DisplayNode* from) {
    const DisplayNode* chain[kMaxNesting * 4];
    int count = ancestors(from, chain, kMaxNesting * 4);
    FixedMatrix m;
    // Nearest first: each step appends the transform of the space one level further out.
    for (int i = 0; i < count; ++i) m = matrixConcat(m, chain[i]->matrix);
    return m;
}

void unionBounds(const DisplayNode& n, const FixedMatrix& world, BoundsRect& out, int depth) {
    if (depth > kMaxNesting * 4) return;
    if (n.character && n.character->kind != kSpriteKind && n.character->kind != kLevelRootKind &&
        !rectIsEmpty(n.character->bounds)) {
        rectUnion(out, transformRect(world, n.character->bounds));
    }
    for (const DisplayNode* c = n.firstChild; c; c = c->next)
        unionBounds(*c, matrixConcat(c->matrix, world), out, depth + 1);
}

}  // namespace

FixedMatrix nodeWorldMatrix(const DisplayNode* node) { return chainMatrix(node); }

FixedMatrix parentWorldMatrix(const DisplayNode* node) {
    return node && node->parent ? chainMatrix(node->parent) : FixedMatrix{};
}

Point pointerInParent(const SPlayer& player, const DisplayNode& node) {
    FixedMatrix view = node.tree ? node.tree->view : player.display.view;
    int shift = node.tree ? node.tree->qualityMode : player.display.qualityMode;
    shift = shift == 1 ? 1 : shift == 2 ? 2 : 0;
    view.a >>= shift;
    view.b >>= shift;
    view.c >>= shift;
    view.d >>= shift;
    view.tx >>= shift;
    view.ty >>= shift;
    FixedMatrix toPixels = matrixConcat(parentWorldMatrix(&node), view);
    return transformPoint(matrixInvert(toPixels), Point{player.mouse.x, player.mouse.y});
}

BoundsRect nodeWorldBounds(const DisplayNode* node) {
    BoundsRect out;
    if (!node) return out;
    unionBounds(*node, chainMatrix(node), out, 0);
    return out;
}

BoundsRect clipWorldBounds(const AsObject* clip) { return nodeWorldBounds(clipNode(clip)); }
