// Timeline actions (frames and labels), duplicating and removing sprites, dragging.
#include "engine/core/timeline.h"
#include "engine/script/actions.h"
#include "engine/script/clip.h"
#include "engine/script/path.h"

// These actions run timeline and sprite commands for a script step. The frame actions take their
// destination from the action record, from a delta or from the value stack, turn it into a
// zero-based index and pass it to gotoFrame. The sprite actions pop their operands top first,
// resolve the clip against the frame's timelineClip, and act only when that clip has a node.
// Popped values stay alive until their last use and are then dropped, including when nothing was
// done.
void actionFrameStep(ActionStep& s, int32_t delta) {
    Timeline* t = s.timeline;
    if (!t) return;
    int32_t frame = t->currentFrame + delta;
    if (frame < 0) frame = 0;
    gotoFrame(*t, frame, true);
}

void actionGotoFrame(ActionStep& s) {
    uint32_t at = s.record.payload;
    uint16_t frame = 0;
    if (!readOperand(s, &at, &frame)) return;
    if (s.timeline) gotoFrame(*s.timeline, frame, true);
}

// An unknown label leaves the timeline where it is.
void actionGoToLabel(ActionStep& s) {
    uint32_t at = s.record.payload;
    const char* label = nullptr;
    if (!readOperand(s, &at, &label)) return;
    if (!s.timeline) return;
    int32_t index = findLabel(*s.timeline, label);
    if (index >= 0) gotoFrame(*s.timeline, index, true);
}

void actionGotoFrame2(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    uint8_t flags = 0;
    if (!readOperand(s, &at, &flags)) return;
    uint16_t bias = 0;
    // The bias is in the record only when bit 2 of the flags is set, so it must not be read
    // otherwise.
    if ((flags & 2) && !readOperand(s, &at, &bias)) return;
    AsValue v = popValue(c);
    AsObject* clip = s.clip;
    // A value of any other type keeps this default and goes to the first frame.
    int32_t number = 1;  // 1-based
    bool isLabel = false;
    bool failed = false;
    int32_t labelIndex = -1;
    if (v.tag == kTagString) {
        AsObject* moved = s.clip;
        int32_t index = -1;
        // The designation may name another clip, as in "/a:intro"; the jump and the play or stop
        // then apply to that clip.
        if (v.text && resolveFrameDesignation(c, v.text, &moved, &index)) {
            clip = moved;
            number = index + 1;
            // A label's index stands as it is; a scene bias only moves frame numbers.
            int32_t n = 0;
            const char* frame = v.text;
            int32_t colon = findColon(frame);
            if (colon >= 0) frame += colon + 1;
            isLabel = !parseStrictInteger(frame, &n);
            labelIndex = index;
        } else {
            failed = true;
        }
    } else if (v.tag == kTagInteger) {
        number = v.number;
    } else if (v.tag == kTagFixed) {
        number = roundFixed(v.number);
    }
    dropValue(c, v);
    Timeline* t = clipTimeline(clip);
    if (!t || failed) return;
    int32_t index;
    if (isLabel) {
        index = labelIndex;
    } else {
        // A frame number and a bias from the movie may add up past 32 bits.
        int64_t wanted = int64_t(number) + ((flags & 2) ? bias : 0) - 1;
        // Number 5 with bias 10 gives index 14; number 0 without a bias gives -1, which becomes 0.
        index = wanted > INT32_MAX ? INT32_MAX : int32_t(wanted < 0 ? 0 : wanted);
    }
    if (index < 0) index = 0;
    gotoFrame(*t, index, true);
    // Bit 1 chooses between playing on from the new frame and stopping there.
    if (flags & 1) play(*t);
    else stop(*t);
}

void actionCloneSprite(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue depthValue = popValue(c);
    AsValue nameValue = popValue(c);
    AsValue source = popValue(c);
    AsNumber depth = toNumber(depthValue, c.version);
    // A depth that is not a number skips the duplication, but the three values are still dropped
    // below.
    if (depth.kind == NumberKind::integer || depth.kind == NumberKind::fixed) {
        int32_t d = depth.kind == NumberKind::fixed ? roundFixed(depth.value) : depth.value;
        char* name = valueText(c, nameValue);
        AsObject* clip = clipFromValue(c, source, s.frame.timelineClip);
        if (clip && name && clipNode(clip)) duplicateClip(c, clip, name, d);
        // The name is a separate text from nameValue, so it is freed here in addition to the drop.
        freeText(name);
    }
    dropValue(c, depthValue);
    dropValue(c, nameValue);
    dropValue(c, source);
}

void actionRemoveSprite(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue target = popValue(c);
    AsObject* clip = clipFromValue(c, target, s.frame.timelineClip);
    if (clip && clipNode(clip)) requestClipRemoval(c, clip);
    dropValue(c, target);
}

namespace {

// Pixels to twips: integers times 20, fixed values rounded after the multiplication.
int32_t toTwips(ActionInterpreter& c, const AsValue& v) {
    AsNumber n = toNumber(v, c.version);
    // The unsigned multiplication makes an overflow wrap instead of being undefined; 3 pixels give
    // 60.
    if (n.kind == NumberKind::integer) return int32_t(uint32_t(n.value) * 20u);
    // Rounding last keeps fractions of a pixel: 1.26 becomes 25.2 and then 25, where rounding
    // first would give 20.
    if (n.kind == NumberKind::fixed) return roundFixed(int32_t(uint32_t(n.value) * 20u));
    return 0;
}

}  // namespace

void actionStartDrag(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue target = popValue(c);
    AsValue lock = popValue(c);
    AsValue constrain = popValue(c);
    bool constrained = logicalTruth(constrain, c.version);
    BoundsRect rect;
    if (constrained) {
        // The four corners are on the stack only when the constrain value is true, and they come
        // off in reverse order, y2 first.
        AsValue y2 = popValue(c);
        AsValue x2 = popValue(c);
        AsValue y1 = popValue(c);
        AsValue x1 = popValue(c);
        rect.xmin = toTwips(c, x1);
        rect.ymin = toTwips(c, y1);
        rect.xmax = toTwips(c, x2);
        rect.ymax = toTwips(c, y2);
        dropValue(c, y2);
        dropValue(c, x2);
        dropValue(c, y1);
        dropValue(c, x1);
    }
    AsObject* clip = clipFromValue(c, target, s.frame.timelineClip);
    if (clip && clipNode(clip)) {
        startClipDrag(c, clip, logicalTruth(lock, c.version), constrained, rect);
    }
    dropValue(c, target);
    dropValue(c, lock);
    dropValue(c, constrain);
}
