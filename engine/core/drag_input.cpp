// Dragging a clip (startDrag): it follows the pointer inside its constraint, and the clip under
// it becomes the drop target.
#include "engine/core/button_tracking.h"
#include "engine/core/display_tree.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/script/object.h"
#include "engine/script/values.h"

namespace {

int32_t qualityShift(const DisplayTree& tree) {
    return tree.qualityMode == 1 ? 1 : tree.qualityMode == 2 ? 2 : 0;
}

// A pointer pixel in the space of the instance's parent (twips).
Point pixelInParent(const DisplayNode& node, Point pixel) {
    const int32_t shift = node.tree ? qualityShift(*node.tree) : 0;
    const Point device{pixel.x << shift, pixel.y << shift};
    const FixedMatrix parent = node.parent ? deviceWorldOf(*node.parent) : FixedMatrix{};
    return transformPoint(matrixInvert(parent), device);
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

void moveDraggedClip(SPlayer& p) {
    DragState& drag = p.drag;
    DisplayNode* node = drag.node;
    if (!drag.dragging || !node || node->removed) return;
    const Point pointer{p.mouse.x, p.mouse.y};
    Point at = pixelInParent(*node, pointer);
    if (!drag.lockCentre) {
        if (!drag.offsetKnown) {
            // The distance kept is the one from where the drag began.
            const Point began = drag.start.x >= 0 ? pixelInParent(*node, drag.start) : at;
            drag.offset = Point{wrapSub(node->matrix.tx, began.x), wrapSub(node->matrix.ty, began.y)};
            drag.offsetKnown = true;
        }
        at = Point{wrapAdd(at.x, drag.offset.x), wrapAdd(at.y, drag.offset.y)};
    }
    const BoundsRect& c = node->dragConstraint;
    if (!rectIsEmpty(c)) {
        at.x = clampTo(at.x, c.xmin, c.xmax);
        at.y = clampTo(at.y, c.ymin, c.ymax);
    }
    node->scriptOwned = 1;
    if (node->matrix.tx != at.x || node->matrix.ty != at.y) {
        node->matrix.tx = at.x;
        node->matrix.ty = at.y;
        markDirty(*node);
    }
    updateDropTarget(p);
}

void updateDropTarget(SPlayer& p) {
    DisplayNode* dragged = p.drag.node;
    if (!dragged) return;
    // The dragged clip is left out of the test, with everything it holds.
    const uint8_t wasVisible = dragged->visible;
    dragged->visible = 0;
    DisplayNode* hit = outlineHitTest(p.display, Point{p.mouse.x, p.mouse.y});
    dragged->visible = wasVisible;
    p.input.dropTarget.clear();
    const Timeline* owner = hit ? hit->timeline : nullptr;
    if (!owner || !owner->scriptObject) return;
    char* path = targetPath(owner->scriptObject);
    if (path) p.input.dropTarget = path;
    freeText(path);
}
