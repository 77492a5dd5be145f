// Finding the topmost button or selectable edit text under a point, or the topmost drawn
// outline (the drop target of a dragged clip).
#include "engine/core/display_button.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"

namespace {

// Tested against the first two bytes of the body read low byte first, so it is bit 4 of the second
// byte: body[1] = 0x10 sets it.
constexpr uint16_t kEditTextNoSelect = 0x1000;

bool characterContains(const DisplayTree& tree, const DisplayNode& node, const CharacterDef& def,
                       const FixedMatrix& world, Point device) {
    // When the hook is set its answer is final, and the bounds below are not consulted.
    if (tree.hooks.hitCharacter)
        return tree.hooks.hitCharacter(tree.hooks.context, node, def, world, device);
    // Without the outline test the character's bounds decide, in its own coordinates.
    if (rectIsEmpty(def.bounds)) return false;
    return rectContains(def.bounds, transformPoint(matrixInvert(world), device));
}

// Tests the hit records whatever state the button is in now. The parts have no nodes of their own,
// so characterContains gets the button's node with the part's character and matrix.
bool buttonHit(const DisplayTree& tree, const DisplayNode& button, const FixedMatrix& world,
               Point device) {
    const CharacterDef& def = *button.character;
    if (!def.owner) return false;
    ButtonRecordCursor cursor;
    ButtonRecord record;
    openButtonRecords(cursor, def);
    while (nextButtonRecord(cursor, record)) {
        if (!(record.states & kRecordHit)) continue;
        const CharacterDef* part = findCharacter(*def.owner, record.characterId);
        // An id missing from the owner's dictionary is passed over, and so is a button that lists
        // itself as a part.
        if (!part || part == &def) continue;
        if (characterContains(tree, button, *part, matrixConcatNearest(record.matrix, world), device))
            return true;
    }
    return false;
}

bool selectable(const CharacterDef& def) {
    // A body too short to hold the flags counts as not selectable.
    if (!def.body || def.bodyLength < 2) return false;
    const uint16_t flags = uint16_t(def.body[0] | def.body[1] << 8);
    return !(flags & kEditTextNoSelect);
}

bool drawsOutline(const CharacterDef& def) {
    return def.kind == kShapeKind || def.kind == kTextKind || def.kind == kMorphKind ||
           def.kind == kBitmapKind || def.kind == kEditTextKind;
}

enum class HitMode { buttons, outlines };

// Walks siblings in drawing order; later hits overwrite earlier ones, so the topmost wins.
void search(const DisplayTree& tree, DisplayNode* first, uint32_t lastDepth,
            const FixedMatrix& parentWorld, Point device, HitMode mode, DisplayNode*& result) {
    DisplayNode* n = first;
    while (n && n->depth <= lastDepth) {
        DisplayNode& node = *n;
        // Advanced before any test, so that each continue below moves on and the mask loops can
        // skip further siblings.
        n = n->next;
        if (!node.visible) {
            // A hidden mask hides its whole range: at depth 5 with clipDepth 10, the siblings up
            // to depth 10 are skipped with it.
            if (node.clipDepth)
                while (n && n->depth <= node.clipDepth) n = n->next;
            continue;
        }
        const FixedMatrix world = matrixConcatNearest(node.matrix, parentWorld);
        const CharacterDef* def = node.character;
        if (node.clipDepth) {
            // A mask that misses the point hides the point from what it masks.
            const bool inside = def && characterContains(tree, node, *def, world, device);
            if (!inside)
                while (n && n->depth <= node.clipDepth) n = n->next;
            // The mask itself is never a result and its children are not searched. On a hit the
            // masked siblings take their normal turn.
            continue;
        }
        if (mode == HitMode::outlines) {
            if (def && drawsOutline(*def) && characterContains(tree, node, *def, world, device))
                result = &node;
        } else if (def && def->kind == kEditTextKind) {
            if (selectable(*def) && characterContains(tree, node, *def, world, device)) {
                result = &node;
                continue;
            }
        } else if (def && def->kind == kButtonKind && buttonHit(tree, node, world, device)) {
            result = &node;
        }
        // Children are drawn over their parent, so they are searched after it and may replace it
        // as the result; a miss leaves the result alone.
        search(tree, node.firstChild, 0xFFFFFFFFu, world, device, mode, result);
    }
}

DisplayNode* searchAt(DisplayTree& tree, Point pixel, HitMode mode) {
    // The tree's device space is finer than the pixels in these modes: with qualityMode 2, pixel
    // (100, 50) becomes (400, 200).
    const int32_t shift = tree.qualityMode == 1 ? 1 : tree.qualityMode == 2 ? 2 : 0;
    const Point device{pixel.x << shift, pixel.y << shift};
    if (!rectContains(tree.visibleArea, device)) return nullptr;
    DisplayNode* result = nullptr;
    search(tree, tree.root.firstChild, 0xFFFFFFFFu, tree.view, device, mode, result);
    return result;
}

}  // namespace

DisplayNode* hitTest(DisplayTree& tree, Point pixel) { return searchAt(tree, pixel, HitMode::buttons); }

DisplayNode* outlineHitTest(DisplayTree& tree, Point pixel) {
    return searchAt(tree, pixel, HitMode::outlines);
}
