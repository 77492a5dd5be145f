// The built-in properties of movie clips, read from and written to the display instance and
// its timeline.
#include <cstdlib>
#include <cstring>

#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/script/clip.h"
#include "engine/script/clip_geometry.h"

namespace {

// Reads and writes the built-in properties of a clip on its display node, its timeline and the
// player. A property's number is its position in this table, so the order has to match the kProp
// constants. The prototype refers to a property by a code, the byte sum of its name, and the
// getter and setter accept either form through clipPropertyNumber. Matrix writes end in
// applyMatrix, which marks the node as script-owned and flags it dirty only when something
// changed. Scales, angles and pixel sizes are 16.16 fixed numbers, while positions are stored in
// twips.
constexpr const char* kPropertyNames[kClipPropertyCount] = {
    "_x",         "_y",          "_xscale",     "_yscale",      "_currentframe", "_totalframes",
    "_alpha",     "_visible",    "_width",      "_height",      "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget", "_url",         "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse",     "_ymouse",
};

// Indexed by the player's quality value, so the order must follow kQualityLow, kQualityMedium and
// kQualityHigh.
constexpr const char* kQualityNames[] = {"LOW", "MEDIUM", "HIGH"};
// In 16.16 this is about 0.00024. Writes that differ by no more keep the old matrix, so rounding
// does not creep in when a script writes back what it read.
constexpr int32_t kTolerance = 16;

// The name _x gives 95 + 120 = 215. The order of the letters does not matter, so a new name must
// not share its sum with an existing one.
int32_t byteSum(const char* name) {
    int32_t sum = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; ++p) sum += *p;
    return sum;
}

// Works in 64 bits so that the lowest 32-bit value has a positive counterpart.
int64_t absolute(int64_t v) { return v < 0 ? -v : v; }

// Distance of two 32-bit values, without overflow.
int64_t distance(int32_t a, int32_t b) { return absolute(int64_t(a) - int64_t(b)); }

// Sums and negations of script-supplied values wrap as the 32-bit arithmetic does.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }

// Length of a matrix column with the sign of its larger component.
int32_t signedLength(int32_t p, int32_t q) {
    // For p = -4 and q = 3 the result is -5, because p is larger and negative; for p = -3 and q =
    // 4 it is 5. On equal sizes q decides the sign.
    int32_t length = VectorLength(p, q);
    int32_t larger = absolute(p) > absolute(q) ? p : q;
    return larger < 0 ? wrapNeg(length) : length;
}

// Dividing plain twips by a plain 20 yields 16.16 pixels directly: 30 twips becomes 0x18000, or
// 1.5.
int32_t twipsToPixels(int32_t twips) { return FixedDiv(twips, 20); }

AsValue pixelsOrZero(int32_t twips, bool empty) {
    return empty ? makeInteger(0) : makeFixed(twipsToPixels(twips));
}

// The number as 16.16 (integers shifted).
int32_t asFixed(const AsNumber& n) {
    // Integers fit only from -32768 to 32767; higher bits are shifted out.
    return n.kind == NumberKind::fixed ? n.value : int32_t(uint32_t(n.value) << 16);
}

// Twips for a pixel count: integer x 20, or (fixed x 20) >> 16.
int32_t pixelsToTwips(const AsNumber& n) {
    // The shift rounds down, so 2.03 pixels gives 40 twips here, while pixelArgumentToTwips rounds
    // the same value to 41.
    if (n.kind == NumberKind::fixed) return int32_t((int64_t(n.value) * 20) >> 16);
    return int32_t(uint32_t(n.value) * 20u);
}

bool sameMatrix(const FixedMatrix& a, const FixedMatrix& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

SPlayer* playerOf(ActionInterpreter& context) { return context.player; }

int32_t framesLoaded(const Timeline& t) {
    // Only a movie's main timeline can be partly loaded. It reports no more than its own frame
    // count, and timelines of nested clips count as complete.
    if (t.movie && &t.movie->root == &t) {
        int32_t loaded = t.movie->framesLoaded;
        return loaded < t.frameCount ? loaded : t.frameCount;
    }
    return t.frameCount;
}

// Moves the instance's name entry in the parent clip along with a new name.
void renameInstance(ActionInterpreter& context, AsObject* clip, DisplayNode& node, char* name) {
    // The entry lives on the nearest ancestor that has its own timeline, so nodes without one are
    // passed over. If none has a script object, only the node's name changes.
    AsObject* parent = nullptr;
    for (DisplayNode* p = node.parent; p && !parent; p = p->parent)
        if (p->timeline && p->timeline->node == p) parent = p->timeline->scriptObject;
    // The old entry has to go before the old name is freed, because that name is the key it is
    // removed by.
    if (parent && node.name) removeInstanceChild(context.objects, parent, node.name, clip);
    std::free(node.name);
    // The node takes over the new text, which must come from the allocator that std::free serves.
    node.name = name;
    if (parent) addInstanceName(context.objects, parent, name, clip);
}

void applyMatrix(DisplayNode& node, const FixedMatrix& m) {
    // Set before the comparison, so a write of the same value still marks the node as
    // script-owned. Callers use applyMatrix(node, node.matrix) for just that.
    node.scriptOwned = 1;
    if (sameMatrix(node.matrix, m)) return;
    node.matrix = m;
    markDirty(node);
}

void writeScale(DisplayNode& node, int32_t v, bool horizontal) {
    FixedMatrix m = node.matrix;
    // The percentage becomes a factor: 50 in 16.16 divided by 100 in 16.16 gives 0x8000, or 0.5.
    int32_t s = FixedDiv(v, 100 << 16);
    if (horizontal) {
        if (distance(s, signedLength(m.a, m.b)) <= kTolerance) return applyMatrix(node, node.matrix);
        // The column's angle is kept and only its length replaced, so a rotated clip stays
        // rotated. An unrotated column (1, 0) written to 50 percent becomes (0.5, 0).
        int32_t theta = FixedAtan2(m.b, m.a);
        m.a = FixedMul(s, FixedCos(theta));
        m.b = FixedMul(s, FixedSin(theta));
    } else {
        if (distance(s, signedLength(m.c, m.d)) <= kTolerance) return applyMatrix(node, node.matrix);
        // The second column is (0, 1) at rest, so its angle is measured from d. That is why sine
        // and cosine change places compared with the first column.
        int32_t theta = FixedAtan2(m.c, m.d);
        m.c = FixedMul(s, FixedSin(theta));
        m.d = FixedMul(s, FixedCos(theta));
    }
    applyMatrix(node, m);
}

void writeSize(DisplayNode& node, int32_t v, bool horizontal) {
    if (v < 0) return;  // ignored, not even marked
    // The size is measured in movie space, with the scale of the ancestors included. A clip 50
    // pixels wide inside a parent scaled to 2 counts as 100, and writing 200 doubles its own
    // scale.
    BoundsRect b = nodeWorldBounds(&node);
    int32_t current = rectIsEmpty(b) ? 0 : twipsToPixels(horizontal ? rectWidth(b) : rectHeight(b));
    // Nothing to scale from: an empty clip keeps its matrix rather than collapsing to zero.
    if (current == 0 || distance(v, current) <= kTolerance) return applyMatrix(node, node.matrix);
    FixedMatrix m = node.matrix;
    if (horizontal) {
        int32_t theta = FixedAtan2(m.b, m.a);
        // The new column length is the wanted size over the current one, times the cosine of the
        // column's angle, times the old length. An unrotated clip going from 50 to 100 pixels has
        // its scale of 1 turned into 2.
        int32_t k = FixedMul(FixedMul(FixedDiv(v, current), FixedCos(theta)), VectorLength(m.a, m.b));
        m.a = FixedMul(k, FixedCos(theta));
        m.b = FixedMul(k, FixedSin(theta));
    } else {
        int32_t theta = FixedAtan2(m.c, m.d);
        int32_t k = FixedMul(FixedMul(FixedDiv(v, current), FixedCos(theta)), VectorLength(m.c, m.d));
        m.c = FixedMul(k, FixedSin(theta));
        m.d = FixedMul(k, FixedCos(theta));
    }
    applyMatrix(node, m);
}

void writeRotation(DisplayNode& node, int32_t phi) {
    const FixedMatrix& old = node.matrix;
    int32_t xs = VectorLength(old.a, old.b);
    int32_t ys = VectorLength(old.c, old.d);
    // Both lengths and angles are taken from the old matrix before anything changes. The second
    // angle uses the negated c so that a plain rotation gives the same angle for both columns.
    int32_t thetaA = FixedAtan2(old.b, old.a);
    int32_t thetaB = FixedAtan2(wrapNeg(old.c), old.d);
    FixedMatrix m = old;
    m.a = FixedMul(xs, FixedCos(phi));
    m.b = FixedMul(xs, FixedSin(phi));
    // The second column keeps its angle to the first, which preserves skew and mirroring. With the
    // columns at 10 and 30 degrees, a rotation to 45 puts the second at 65.
    int32_t turn = wrapAdd(wrapSub(thetaB, thetaA), phi);
    m.c = wrapNeg(FixedMul(ys, FixedSin(turn)));
    m.d = FixedMul(ys, FixedCos(turn));
    if (matrixApproxEqual(m, old, kTolerance)) return applyMatrix(node, node.matrix);
    applyMatrix(node, m);
}

void writeQuality(ActionInterpreter& context, const AsValue& value) {
    if (value.tag != kTagString || !value.text) return;
    // Stays negative for an unknown word, which leaves the quality as it is. BEST is stored as
    // high and therefore reads back as HIGH.
    int32_t quality = -1;
    if (sameName(value.text, "LOW")) quality = kQualityLow;
    else if (sameName(value.text, "MEDIUM")) quality = kQualityMedium;
    else if (sameName(value.text, "HIGH") || sameName(value.text, "BEST")) quality = kQualityHigh;
    if (quality >= 0 && playerOf(context)) setQuality(playerOf(context), quality);
}

}  // namespace

int32_t clipPropertyCode(int32_t number) {
    // Zero stands for no code; registerClipClass leaves such properties out.
    if (number < 0 || number >= kClipPropertyCount || number == kPropHighQuality ||
        number == kPropFocusRect)
        return 0;
    return byteSum(kPropertyNames[number]);
}

int32_t clipPropertyNumber(int32_t numberOrCode) {
    // Numbers run from 0 to 21 and the smallest code is 215, for _x, so the two forms cannot be
    // confused.
    if (numberOrCode >= 0 && numberOrCode < kClipPropertyCount) return numberOrCode;
    // Zero and below end here, so the search cannot match a property whose code is 0.
    if (numberOrCode <= 0) return -1;
    for (int32_t i = 0; i < kClipPropertyCount; ++i)
        if (clipPropertyCode(i) == numberOrCode) return i;
    return -1;
}

const char* clipPropertyName(int32_t number) {
    return number >= 0 && number < kClipPropertyCount ? kPropertyNames[number] : nullptr;
}

bool getClipProperty(ActionInterpreter& context, AsObject* clip, int32_t numberOrCode,
                     AsValue& out) {
    // Set first, so a false return always leaves undefined in out.
    out = makeUndefined();
    DisplayNode* node = clipNode(clip);
    int32_t number = clipPropertyNumber(numberOrCode);
    if (!node || number < 0) return false;
    const FixedMatrix& m = node->matrix;
    Timeline* t = clipTimeline(clip);
    switch (number) {
    case kPropX: out = makeFixed(twipsToPixels(m.tx)); return true;
    case kPropY: out = makeFixed(twipsToPixels(m.ty)); return true;
    // A column length of 1.0 is 65536, and times 100 that is 100.0 in 16.16. The unsigned product
    // wraps for very large scales.
    case kPropXScale: out = makeFixed(int32_t(uint32_t(signedLength(m.a, m.b)) * 100u)); return true;
    case kPropYScale: out = makeFixed(int32_t(uint32_t(signedLength(m.c, m.d)) * 100u)); return true;
    case kPropCurrentFrame:
        if (!t) return false;
        out = makeInteger(t->currentFrame + 1);
        return true;
    case kPropTotalFrames:
        if (!t) return false;
        out = makeInteger(t->frameCount);
        return true;
    // A multiplier of 256 is full opacity and the division drops the fraction. An alpha written as
    // 33 is stored as 84 and reads back as 32.
    case kPropAlpha: out = makeInteger(int32_t(node->cxform.aMul) * 100 / 256); return true;
    case kPropVisible: out = makeBoolean(node->visible != 0); return true;
    case kPropWidth:
    case kPropHeight: {
        BoundsRect b = nodeWorldBounds(node);
        bool empty = rectIsEmpty(b);
        out = pixelsOrZero(empty ? 0 : number == kPropWidth ? rectWidth(b) : rectHeight(b), empty);
        return true;
    }
    case kPropRotation: out = makeFixed(FixedAtan2(m.b, m.a)); return true;
    case kPropTarget: {
        char* path = slashTargetPath(clip);
        if (!path) return false;
        // The path text is handed over to the value, so it is not freed here.
        out = makeStringOwned(path);
        return true;
    }
    case kPropFramesLoaded:
        if (!t) return false;
        out = makeInteger(framesLoaded(*t));
        return true;
    case kPropName: out = makeStringOwned(node->name ? copyText(node->name) : nullptr); return true;
    case kPropQuality: {
        SPlayer* player = playerOf(context);
        if (!player) return false;
        // A quality above high is named HIGH, which keeps the index inside the name table.
        int q = player->quality <= kQualityHigh ? int(player->quality) : int(kQualityHigh);
        out = makeStringOwned(copyText(kQualityNames[q]));
        return true;
    }
    case kPropXMouse:
    case kPropYMouse: {
        SPlayer* player = playerOf(context);
        if (!player) return false;
        Point p = pointerInParent(*player, *node);
        // Only the clip's position is subtracted; its own scale and rotation do not count. A
        // pointer at 1000 twips and a tx of 400 give 600 twips, or 30 pixels.
        int32_t twips = number == kPropXMouse ? wrapSub(p.x, m.tx) : wrapSub(p.y, m.ty);
        out = makeFixed(twipsToPixels(twips));
        return true;
    }
    default: return false;  // _droptarget, _url, _highquality, _focusrect, _soundbuftime
    }
}

void setClipProperty(ActionInterpreter& context, AsObject* clip, int32_t numberOrCode,
                     const AsValue& value) {
    DisplayNode* node = clipNode(clip);
    int32_t number = clipPropertyNumber(numberOrCode);
    if (!node || number < 0) return;
    if (number == kPropName) {
        // Only a non-empty plain string can become a name; other values leave the old one in
        // place.
        if (value.tag != kTagString || !value.text || !*value.text) return;
        char* name = copyText(value.text);
        if (!name) return reportOutOfMemory(context.objects, 771);
        renameInstance(context, clip, *node, name);
        return;
    }
    if (number == kPropQuality) return writeQuality(context, value);
    // Read-only properties are turned away before the value is converted.
    switch (number) {
    case kPropX: case kPropY: case kPropXScale: case kPropYScale: case kPropAlpha:
    case kPropVisible: case kPropWidth: case kPropHeight: case kPropRotation: break;
    default: return;  // read-only or not a property
    }
    AsNumber n = toNumber(value, context.version);
    // A value that is not a number changes nothing, and the node is not marked as script-owned
    // either.
    if (n.kind == NumberKind::nan || n.kind == NumberKind::unparsable) return;
    switch (number) {
    case kPropX:
    case kPropY: {
        // The change is made on a copy, because applyMatrix compares it with the node's matrix to
        // see whether anything moved.
        FixedMatrix m = node->matrix;
        (number == kPropX ? m.tx : m.ty) = pixelsToTwips(n);
        applyMatrix(*node, m);
        break;
    }
    case kPropXScale: writeScale(*node, asFixed(n), true); break;
    case kPropYScale: writeScale(*node, asFixed(n), false); break;
    case kPropWidth: writeSize(*node, asFixed(n), true); break;
    case kPropHeight: writeSize(*node, asFixed(n), false); break;
    case kPropRotation: writeRotation(*node, asFixed(n)); break;
    case kPropAlpha: {
        node->scriptOwned = 1;
        // The factor is 2.56 in 16.16, which maps 100 to 256 and 50 to 128. The result is clamped
        // below because the multiplier is stored in 16 bits.
        int32_t term = roundFixed(FixedMul(asFixed(n), 167773));
        if (term > 32767) term = 32767;
        if (term < -32768) term = -32768;
        if (term == node->cxform.aMul) break;
        node->cxform.aMul = int16_t(term);
        cxformUpdateFlags(node->cxform);
        markDirty(*node);
        break;
    }
    case kPropVisible: {
        node->scriptOwned = 1;
        // The raw value is tested, so a fixed 0.5 shows the clip just as 1 does.
        uint8_t visible = n.value != 0 ? 1 : 0;
        if (visible == node->visible) break;
        node->visible = visible;
        markDirty(*node);
        break;
    }
    default: break;
    }
}
