// Movie clips from the script side: built-in properties by number or code, frame control,
// duplicating, attaching, removing, dragging, and the MovieClip prototype with its methods.
#pragma once

#include <cstdint>

#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"
#include "engine/graphics/geometry.h"
#include "engine/script/object.h"
#include "engine/script/script_context.h"

// Property numbers of GetProperty and SetProperty.
enum ClipProperty : int32_t {
    kPropX = 0,
    kPropY = 1,
    kPropXScale = 2,
    kPropYScale = 3,
    kPropCurrentFrame = 4,
    kPropTotalFrames = 5,
    kPropAlpha = 6,
    kPropVisible = 7,
    kPropWidth = 8,
    kPropHeight = 9,
    kPropRotation = 10,
    kPropTarget = 11,
    kPropFramesLoaded = 12,
    kPropName = 13,
    kPropDropTarget = 14,
    kPropUrl = 15,
    kPropHighQuality = 16,
    kPropFocusRect = 17,
    kPropSoundBufTime = 18,
    kPropQuality = 19,
    kPropXMouse = 20,
    kPropYMouse = 21,
    kClipPropertyCount = 22,
};

// The code of a property (the byte sum of its name, kept in the prototype's entries of tag
// 241); 0 for the two properties without a name entry.
int32_t clipPropertyCode(int32_t number);
// The property number a number or a code designates, or -1.
int32_t clipPropertyNumber(int32_t numberOrCode);
// The name of a property number ("_x" ...), or none.
const char* clipPropertyName(int32_t number);

// The clip's timeline, when the clip is on stage. Inline: every call and many actions ask it.
[[gnu::always_inline]] inline Timeline* clipTimeline(const AsObject* clip) {
    const DisplayNode* n = clipNode(clip);
    return n && n->timeline && n->timeline->node == n ? n->timeline : nullptr;
}

// Reads a property; false when it cannot be read (the caller pushes undefined). A text
// result is a new string owned by out.
bool getClipProperty(ActionInterpreter& context, AsObject* clip, int32_t numberOrCode,
                     AsValue& out);
// Writes a property; the value stays the caller's (it is not freed or taken over).
void setClipProperty(ActionInterpreter& context, AsObject* clip, int32_t numberOrCode,
                     const AsValue& value);

// Frame control of the clip's timeline. Frame indexes are 0-based here.
void clipPlay(AsObject* clip);
void clipStop(AsObject* clip);
void clipGotoIndex(AsObject* clip, int32_t index, bool andPlay);
// false when the timeline has no such label.
bool clipGotoLabel(AsObject* clip, const char* label, bool andPlay);
void clipNextFrame(AsObject* clip);
void clipPrevFrame(AsObject* clip);
// The frame argument of gotoAndPlay/gotoAndStop: a number n goes to frame n (1-based), an
// unparsable text is a label; true when a frame was found (then it plays or stops).
bool clipGotoArgument(ActionInterpreter& context, AsObject* clip, const AsValue& frame,
                      bool andPlay);

// Copies source under name at depth (taken as 16 bits), in the source's parent; the root of
// a level cannot be duplicated. The copy's clip object, or none.
AsObject* duplicateClip(ActionInterpreter& context, AsObject* source, const char* name,
                        int32_t depth);
// Places the exported character exportName in clip under name at depth | 0x6000.
AsObject* attachClip(ActionInterpreter& context, AsObject* clip, const char* exportName,
                     const char* name, int32_t depth);
// Removes now: a level root unloads its level (level 0 resets the player); any other clip
// leaves its parent. Only call this when no running list depends on the clip.
void removeClip(ActionInterpreter& context, AsObject* clip);
// True when removing the clip now would pull the ground from under a running list: it is
// (or holds) the timeline clip or target of a frame in use, or it is a level root.
bool clipRemovalMustWait(ActionInterpreter& context, AsObject* clip);
// Removes now, or queues the removal on the context for the end of the run when it must wait.
void requestClipRemoval(ActionInterpreter& context, AsObject* clip);
// Carries out the removals queued during a run (the interpreter calls it once the run ends).
void runDeferredRemovals(ActionInterpreter& context);

// Starts dragging clip (rect in twips, used when constrain is set); stops any drag.
void startClipDrag(ActionInterpreter& context, AsObject* clip, bool lockCentre, bool constrain,
                   const BoundsRect& rect);
void stopClipDrag(ActionInterpreter& context);

// World bounds in twips of a clip's instance and everything below it (empty when nothing).
BoundsRect clipWorldBounds(const AsObject* clip);

// The display list's side: the clip object of an instance that shows its own timeline (a
// sprite, a level root, an attached shape; a level root needs it as much as a sprite). Creating stores it, with a reference, as the
// timeline's script object and enters a named instance in its parent clip; releasing takes the
// name out again, cuts the object from the instance and drops the timeline's reference.
AsObject* createTimelineClip(ActionInterpreter& context, Timeline& t, DisplayNode& node);
void releaseTimelineClip(ActionInterpreter& context, Timeline& t, DisplayNode& node);

// Cuts the timeline's object from the instance when it shows that one; the object stays.
void detachTimelineClip(Timeline& t, DisplayNode& node);


// Makes the MovieClip prototype (kind 8): property entries and native methods; stores it as
// the __proto__ of clip objects and in the built-in table. False when memory ran out.
bool registerClipClass(ActionInterpreter& context);
