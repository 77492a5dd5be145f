// The MovieClip prototype: an entry of tag 241 for every named property and a native
// function for every method.
#include <cstring>

#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"
#include "engine/script/clip.h"
#include "engine/script/clip_geometry.h"
#include "engine/script/path.h"

namespace {

// Builds the MovieClip prototype and holds the native functions behind its methods. A native
// function takes the this value and the arguments, checks that the clip still has an instance,
// converts the arguments and passes the work to the clip control or geometry functions. It returns
// true exactly when it has filled in the result, so a false return means the call yields no value.
// Coordinates from scripts are pixels and become twips, 20 to the pixel, before they are compared
// with clip bounds. registerClipClass has to run before scripts can find these methods through the
// prototype.
AsObject* thisClip(const AsValue& thisValue) {
    return thisValue.tag == kTagClip && clipNode(thisValue.object) ? thisValue.object : nullptr;
}

// A whole number from a number value: integers as they are, fixed values rounded.
bool wholeNumber(ActionInterpreter& context, const AsValue& v, int32_t& out) {
    // A value that is not a number returns false and leaves out untouched, so a caller that passes
    // an uninitialised variable must not read it then.
    AsNumber n = toNumber(v, context.version);
    if (n.kind == NumberKind::integer) out = n.value;
    else if (n.kind == NumberKind::fixed) out = roundFixed(n.value);
    else return false;
    return true;
}

// Pixels to twips: integers x 20, fixed values rounded after the multiplication; anything
// that is not a number counts as 0.
int32_t pixelArgumentToTwips(ActionInterpreter& context, const AsValue& v) {
    AsNumber n = toNumber(v, context.version);
    int64_t twips = 0;
    // The product is formed in 64 bits and clamped below, so 200000000 pixels gives INT32_MAX
    // rather than a wrapped negative. A fixed 2.03 is 40.6 twips and rounds to 41.
    if (n.kind == NumberKind::integer) twips = int64_t(n.value) * 20;
    else if (n.kind == NumberKind::fixed) twips = (int64_t(n.value) * 20 + 0x8000) >> 16;
    if (twips > INT32_MAX) twips = INT32_MAX;
    if (twips < INT32_MIN) twips = INT32_MIN;
    return int32_t(twips);
}

// A clip value, or a path text resolved from _root.
AsObject* clipArgument(ActionInterpreter& context, const AsValue& v) {
    // A clip object whose instance has been removed is treated like a path that leads nowhere.
    if (v.tag == kTagClip) return clipNode(v.object) ? v.object : nullptr;
    const char* path = v.tag == kTagString ? v.text
                       : v.tag == kTagStringObject && v.object ? v.object->payload.inner.text
                                                                : nullptr;
    if (!path) return nullptr;
    // A path may end at an object that is not a clip, so the tag and the instance are both checked
    // before it is accepted.
    AsObject* found = resolvePath(context.root, context.root, path);
    return found && found->kind == kTagClip && clipNode(found) ? found : nullptr;
}

bool isLevelRootClip(const AsObject* clip) {
    const DisplayNode* n = clipNode(clip);
    return n && n->parent && !n->parent->parent;
}

// Shape test of a point (twips) against every drawn character at or below node.
bool hitShapes(const DisplayNode& node, const FixedMatrix& world, Point twips, int depth) {
    // A hidden node ends the search for its whole subtree, so visible children of a hidden clip
    // are not hit either.
    if (depth > kMaxNesting * 4 || !node.visible) return false;
    // Sprites and level roots draw nothing themselves; they are hit only through their children.
    if (node.character && node.character->kind != kSpriteKind &&
        node.character->kind != kLevelRootKind && !rectIsEmpty(node.character->bounds)) {
        const DisplayTree* tree = node.tree;
        if (tree && tree->hooks.hitCharacter) {
            // The hook works in device space, so the shape's matrix and the point both go through
            // the tree's view before they meet.
            FixedMatrix device = matrixConcat(world, tree->view);
            Point p = transformPoint(tree->view, twips);
            // When a hook exists its answer counts alone. The bounding box below is used only for
            // trees without one, so a miss on the shape is not turned into a hit by its box.
            if (tree->hooks.hitCharacter(tree->hooks.context, node, *node.character, device, p))
                return true;
        } else if (rectContains(transformRect(world, node.character->bounds), twips)) {
            return true;
        }
    }
    // A child's matrix is applied before the transform of its parent, which carries the child's
    // shape out to movie space in one step per level.
    for (const DisplayNode* c = node.firstChild; c; c = c->next)
        if (hitShapes(*c, matrixConcat(c->matrix, world), twips, depth + 1)) return true;
    return false;
}

// Two boxes overlap when their centres are no further apart on each axis than the sum of their
// half sizes. Boxes spanning 0 to 100 and 100 to 200 have centres 50 and 150 and half widths of
// 50, so touching counts as a hit. The 64-bit sums keep extreme coordinates from overflowing.
bool boxesOverlap(const BoundsRect& a, const BoundsRect& b) {
    if (rectIsEmpty(a) || rectIsEmpty(b)) return false;
    int64_t halfWa = (int64_t(a.xmax) - a.xmin) / 2, halfWb = (int64_t(b.xmax) - b.xmin) / 2;
    int64_t halfHa = (int64_t(a.ymax) - a.ymin) / 2, halfHb = (int64_t(b.ymax) - b.ymin) / 2;
    int64_t cxa = a.xmin + halfWa, cxb = b.xmin + halfWb;
    int64_t cya = a.ymin + halfHa, cyb = b.ymin + halfHb;
    int64_t dx = cxa > cxb ? cxa - cxb : cxb - cxa;
    int64_t dy = cya > cyb ? cya - cyb : cyb - cya;
    return dx <= halfWa + halfWb && dy <= halfHa + halfHb;
}

bool methodPlay(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue&) {
    clipPlay(thisClip(self));
    return false;
}

bool methodStop(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue&) {
    clipStop(thisClip(self));
    return false;
}

bool methodGotoAndPlay(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                       AsValue&) {
    // The outcome of the jump is dropped, so a label that does not exist leaves the playhead alone
    // and the script gets no sign of it.
    if (argc >= 1 && thisClip(self)) clipGotoArgument(context, thisClip(self), args[0], true);
    return false;
}

bool methodGotoAndStop(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                       AsValue&) {
    if (argc >= 1 && thisClip(self)) clipGotoArgument(context, thisClip(self), args[0], false);
    return false;
}

bool methodNextFrame(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue&) {
    clipNextFrame(thisClip(self));
    return false;
}

bool methodPrevFrame(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue&) {
    clipPrevFrame(thisClip(self));
    return false;
}

bool methodGetBounds(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                     AsValue& result) {
    AsObject* clip = thisClip(self);
    if (!clip) return false;
    // Without an argument the clip is measured against itself, so xMin and yMin come out as 0
    // unless it is a level root.
    AsObject* target = clip;
    if (argc >= 1) {
        target = clipArgument(context, args[0]);
        // An argument that names no clip ends the call without a value instead of falling back to
        // the clip itself.
        if (!target) return false;
    }
    BoundsRect bounds = clipWorldBounds(clip);
    BoundsRect targetBounds = clipWorldBounds(target);
    if (rectIsEmpty(bounds) || rectIsEmpty(targetBounds)) return false;
    // Results are relative to the top left corner of the target's bounds, not to its origin, and
    // its scale and rotation are not undone. A left edge at 500 twips against a target edge at 100
    // gives 400 twips, or 20 pixels.
    int32_t left = targetBounds.xmin, top = targetBounds.ymin;
    // For a level root the coordinates stay those of the movie, wherever its content begins.
    if (isLevelRootClip(target)) left = top = 0;
    AsObject* o = newPlainObject(context.objects);
    if (!o) return false;
    struct Field {
        const char* name;
        int64_t twips;
    } fields[] = {{"xMin", int64_t(bounds.xmin) - left}, {"yMin", int64_t(bounds.ymin) - top},
                  {"xMax", int64_t(bounds.xmax) - left}, {"yMax", int64_t(bounds.ymax) - top}};
    // Whole pixels are reported and the division drops the fraction toward zero, so 39 twips gives
    // 1 and -30 gives -1.
    for (const Field& f : fields) setOwnProperty(context.objects, o, f.name, makeInteger(int32_t(f.twips / 20)));
    result = makeObjectValue(kTagPlainObject, o);
    return true;
}

bool methodHitTest(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                   AsValue& result) {
    AsObject* clip = thisClip(self);
    if (!clip || argc < 1) return false;
    // Two or more arguments select the point test, in movie coordinates; a single one is another
    // clip or a path to it.
    if (argc >= 2) {
        Point p{pixelArgumentToTwips(context, args[0]), pixelArgumentToTwips(context, args[1])};
        int32_t flag = 0;
        if (argc >= 3 && !wholeNumber(context, args[2], flag)) flag = 0;
        const DisplayNode* node = clipNode(clip);
        // A nonzero flag tests the drawn shapes, otherwise the clip's bounding box decides. The
        // flag is rounded first, so a fixed 0.4 still means the box.
        bool hit = flag != 0 ? hitShapes(*node, nodeWorldMatrix(node), p, 0)
                             : rectContains(clipWorldBounds(clip), p) && !rectIsEmpty(clipWorldBounds(clip));
        result = makeBoolean(hit);
        return true;
    }
    AsObject* other = clipArgument(context, args[0]);
    // An argument that names no clip gives false as a real result, unlike in methodGetBounds.
    result = makeBoolean(other && boxesOverlap(clipWorldBounds(clip), clipWorldBounds(other)));
    return true;
}

bool methodStartDrag(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                     AsValue&) {
    AsObject* clip = thisClip(self);
    if (!clip) return false;
    bool lock = false, constrain = false;
    BoundsRect rect;
    // With two to four arguments the limits are incomplete, and the lock argument is ignored along
    // with them. The raw value is tested, so a fixed 0.5 also locks.
    if (argc == 1 || argc >= 5) lock = toNumber(args[0], context.version).value != 0;
    if (argc >= 5) {
        constrain = true;
        rect.xmin = pixelArgumentToTwips(context, args[1]);
        rect.ymin = pixelArgumentToTwips(context, args[2]);
        rect.xmax = pixelArgumentToTwips(context, args[3]);
        rect.ymax = pixelArgumentToTwips(context, args[4]);
    }
    startClipDrag(context, clip, lock, constrain, rect);
    return false;
}

bool methodStopDrag(ActionInterpreter& context, const AsValue&, int, AsValue*, AsValue&) {
    stopClipDrag(context);
    return false;
}

bool methodDuplicate(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                     AsValue&) {
    AsObject* clip = thisClip(self);
    int32_t depth;
    if (!clip || argc < 2 || !wholeNumber(context, args[1], depth)) return false;
    char* name = toText(args[0], context.version);
    // Setting 0x4000 lifts duplicates above low depths: depth 3 becomes 0x4003, or 16387. The new
    // clip is not handed back to the script.
    duplicateClip(context, clip, name ? name : "", int32_t(uint32_t(depth) | 0x4000u));
    freeText(name);
    return false;
}

bool methodAttach(ActionInterpreter& context, const AsValue& self, int argc, AsValue* args,
                  AsValue&) {
    AsObject* clip = thisClip(self);
    int32_t depth;
    if (!clip || argc < 3 || !wholeNumber(context, args[2], depth)) return false;
    char* exportName = toText(args[0], context.version);
    char* name = toText(args[1], context.version);
    // The depth goes in as given because attachClip adds its own range bits. If the instance name
    // cannot be made, the clip is attached with an empty one.
    AsObject* made = exportName ? attachClip(context, clip, exportName, name ? name : "", depth)
                                : nullptr;
    if (made && argc >= 4 && isObjectTag(args[3].tag) && args[3].object) {
        const PropertySet& init = args[3].object->properties;
        for (uint32_t i = 0; i < init.count; ++i) {
            const PropertyNode* p = init.nodes[i];
            // Skipping this entry lets the new clip keep its own prototype instead of taking over
            // that of the init object.
            if (sameName(p->name, "__proto__")) continue;
            bool ok = true;
            AsValue copy = copyValue(p->value, &ok);
            // A failed copy stops the loop, but the clip stays attached with the properties set so
            // far.
            if (!ok) {
                reportOutOfMemory(context.objects, 771);
                break;
            }
            setOwnProperty(context.objects, made, p->name, copy);
        }
    }
    freeText(exportName);
    freeText(name);
    return false;
}

bool methodRemove(ActionInterpreter& context, const AsValue& self, int, AsValue*, AsValue&) {
    // The request form is used so that a script may remove the very clip it is running on; the
    // removal then waits in the queue.
    if (AsObject* clip = thisClip(self)) requestClipRemoval(context, clip);
    return false;
}

// Serves both getBytesLoaded and getBytesTotal, so a script that compares the two finds loading
// complete at once.
bool methodBytes(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue& result) {
    result = makeInteger(100);
    return true;
}

// Gives the listed names a function to call, so such a call does nothing and yields no value.
bool methodNothing(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue&) { return false; }

struct Method {
    const char* name;
    NativeFunction function;
};

constexpr Method kMethods[] = {
    {"play", methodPlay},
    {"stop", methodStop},
    {"gotoAndPlay", methodGotoAndPlay},
    {"gotoAndStop", methodGotoAndStop},
    {"nextFrame", methodNextFrame},
    {"prevFrame", methodPrevFrame},
    {"getBounds", methodGetBounds},
    {"hitTest", methodHitTest},
    {"startDrag", methodStartDrag},
    {"stopDrag", methodStopDrag},
    {"duplicateMovieClip", methodDuplicate},
    {"attachMovie", methodAttach},
    {"removeMovieClip", methodRemove},
    {"getBytesLoaded", methodBytes},
    {"getBytesTotal", methodBytes},
    {"getURL", methodNothing},
    {"loadMovie", methodNothing},
    {"loadVariables", methodNothing},
    {"uploadMovie", methodNothing},
    {"swapDepths", methodNothing},
    {"globalToLocal", methodNothing},
    {"localToGlobal", methodNothing},
};

}  // namespace

bool registerClipClass(ActionInterpreter& context) {
    AsObjectList& list = context.objects;
    AsObject* proto = makeObject(list, kTagMovieClipClass, list.objectPrototype);
    if (!proto) return false;
    retain(proto);
    for (int32_t i = 0; i < kClipPropertyCount; ++i) {
        int32_t code = clipPropertyCode(i);
        // Code 0 marks _highquality and _focusrect, which get no entry on the prototype.
        if (code == 0) continue;
        AsValue entry;
        entry.tag = kTagClipProperty;
        // The entry stores the property's code, not a value; clipPropertyNumber turns the code
        // back into a number.
        entry.number = code;
        if (!setOwnProperty(list, proto, clipPropertyName(i), entry)) {
            release(list, proto);
            return false;
        }
    }
    for (const Method& m : kMethods) {
        AsObject* f = makeObject(list, kTagNativeFunction, nullptr);
        if (f) f->payload.native = m.function;
        if (!f || !setOwnProperty(list, proto, m.name, makeObjectValue(kTagNativeFunction, f))) {
            // A function that no property holds yet has a count of 0 and would be lost, so it is
            // released here. One already stored belongs to the prototype.
            if (f && f->refCount == 0) release(list, f);
            release(list, proto);
            return false;
        }
    }
    // The old prototype is let go only after the new one is complete, so a failure above leaves
    // the registered class as it was.
    if (context.builtins[kTagMovieClipClass]) release(list, context.builtins[kTagMovieClipClass]);
    context.builtins[kTagMovieClipClass] = proto;  // keeps the reference taken above
    // This pointer is not counted; the reference held in builtins keeps the prototype alive for
    // it.
    list.clipPrototype = proto;
    return true;
}
