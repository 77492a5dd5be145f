// Sound: plays exported sounds through the player's mixer, for every sound (a global object)
// or for one clip named by its target path; volume goes to the device.
#include <cstdlib>
#include <cstring>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/script/builtins.h"
#include "engine/script/clip.h"
#include "engine/script/interpreter.h"
#include "engine/script/path.h"
#include "engine/script/scope.h"

namespace {

// One allocation holds the record and its target path.
struct SoundRecord {
    // Nonzero when the record stands for every sound; path is then empty and is not consulted.
    int32_t global;
    int32_t soundId;    // -1 until a sound is attached
    // Zero together with global zero marks a record that names no clip, for which start and stop
    // do nothing.
    int32_t hasPath;
    // Extends past the struct into the extra bytes makeRecord allocates; the one declared byte
    // accounts for the terminator.
    char path[1];       // the target path when not global
};

// True for a node exactly one step below the top of the display tree: it has a parent, and that
// parent has none.
bool isLevelRoot(const AsObject* clip) {
    const DisplayNode* n = clipNode(clip);
    return n && n->parent && !n->parent->parent;
}

// Sets n to the prefix length even without a match, but text[n] may be read only after a match. A
// shorter text is not overrun, since its terminator differs from the prefix character and ends the
// loop. Only ASCII letters are folded.
bool startsWithNoCase(const char* text, const char* prefix, size_t* n) {
    *n = std::strlen(prefix);
    for (size_t i = 0; i < *n; ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a + 32);
        if (b >= 'A' && b <= 'Z') b = char(b + 32);
        if (a != b) return false;
    }
    return true;
}

SoundRecord* makeRecord(bool global, const char* first, const char* second) {
    // Counts just the characters, because sizeof(SoundRecord) already has room for the terminator.
    // Paths of 7 and 2 characters add 9 bytes.
    size_t n = global ? 0 : (first ? std::strlen(first) : 0) + (second ? std::strlen(second) : 0);
    // The zeroed memory makes path an empty string, which the strcat calls below rely on.
    SoundRecord* r = static_cast<SoundRecord*>(std::calloc(1, sizeof(SoundRecord) + n));
    if (!r) return nullptr;
    r->global = global ? 1 : 0;
    r->soundId = -1;
    r->hasPath = !global && (first || second);
    if (!global && first) std::strcat(r->path, first);
    if (!global && second) std::strcat(r->path, second);
    return r;
}

// The record a clip gives: global at the root of a level, else its dot target path.
SoundRecord* recordForClip(AsObject* clip, const char* suffix) {
    // Having no clip gives a record without a path, not null, since the constructor takes null as
    // out of memory.
    if (!clip) return makeRecord(false, nullptr, nullptr);
    if (!suffix && isLevelRoot(clip)) return makeRecord(true, nullptr, nullptr);
    char* path = targetPath(clip);
    SoundRecord* r = path ? makeRecord(false, path, suffix) : nullptr;
    // makeRecord has copied the text by now, so the path from targetPath can be freed.
    freeText(path);
    return r;
}

bool soundConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                    AsValue& result) {
    AsObject* object = makeInstance(c, kTagSoundObject, kTagSoundClass);
    if (!object) return false;
    CallFrame* frame = currentFrame(c);
    // The clip whose actions are running; it may be null outside a frame, which recordForClip
    // accepts.
    AsObject* actionClipObject = frame ? actionClip(*frame) : nullptr;
    const AsValue none{};
    const AsValue& v = argc > 0 ? args[0] : none;
    SoundRecord* record = nullptr;
    size_t n = 0;
    if (v.tag == kTagUndefined) {
        record = makeRecord(true, nullptr, nullptr);
    } else if (v.tag == kTagClip) {
        record = recordForClip(v.object, nullptr);
    } else if (v.tag == kTagString && v.text) {
        // Text that starts at the root is kept as written, and the bare "_root" or "_level0" means
        // every sound. "this" has to match in full, and other text is added to the path of the
        // running clip.
        if (startsWithNoCase(v.text, "_root", &n) || startsWithNoCase(v.text, "_level0", &n))
            record = v.text[n] ? makeRecord(false, v.text, nullptr) : makeRecord(true, nullptr, nullptr);
        else if (startsWithNoCase(v.text, "this", &n) && !v.text[n])
            record = recordForClip(actionClipObject, nullptr);
        else
            record = recordForClip(actionClipObject, v.text);
    } else {
        record = makeRecord(false, nullptr, nullptr);
    }
    // The object is still yielded when the record could not be made; its methods find no record
    // and return false.
    if (!record) noteOutOfMemory(c);
    object->payload.record = record;
    return yieldValue(result, makeObjectValue(kTagSoundObject, object));
}

// Checks the kind of the object as well as the tag before casting, because payload holds different
// things for different kinds.
SoundRecord* selfSound(const AsValue& self) {
    if (self.tag != kTagSoundObject || !self.object || self.object->kind != kTagSoundObject)
        return nullptr;
    return static_cast<SoundRecord*>(self.object->payload.record);
}

// The clip a non-global record names, or none.
AsObject* targetClip(ActionInterpreter& c, const SoundRecord& r) {
    if (!r.hasPath) return nullptr;
    // The path is resolved anew on each call, so the Sound follows whichever clip bears that path
    // now and finds none once it is gone.
    AsObject* clip = resolvePath(c.root, c.root, r.path);
    return clip && clip->kind == kTagClip && clipNode(clip) ? clip : nullptr;
}

bool soundAttach(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args, AsValue&) {
    SoundRecord* r = selfSound(self);
    const char* name = argc > 0 ? valueTextOf(args[0]) : nullptr;
    if (!r || !name || !c.player) return false;
    int32_t id = findExport(c.player->level0, name);
    // A name that is not exported leaves the sound attached before in place.
    if (id >= 0) r->soundId = id;
    return false;
}

bool soundStart(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue&) {
    SoundRecord* r = selfSound(self);
    if (!r || r->soundId < 0 || !c.player) return false;
    // Global sounds play on the root timeline; others play on that of their clip, which lets stop
    // find them again.
    Timeline* timeline = c.rootTimeline;
    if (!r->global) {
        AsObject* clip = targetClip(c, *r);
        if (!clip) return false;
        timeline = clipTimeline(clip);
    }
    // The id came from the exports of level0, so it must be looked up in the same level.
    CharacterDef* sound = findCharacter(c.player->level0, uint16_t(r->soundId));
    startEventSound(*c.player, timeline, sound, SoundInfo{});
    return false;
}

bool soundStop(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue&) {
    SoundRecord* r = selfSound(self);
    if (!r || !c.player) return false;
    // A global Sound silences the whole mixer, including sounds other objects started; a clip's
    // Sound stops just those on its timeline.
    if (r->global) {
        stopAll(c.player->mixer);
    } else if (AsObject* clip = targetClip(c, *r)) {
        if (Timeline* t = clipTimeline(clip)) stopTimeline(c.player->mixer, t);
    }
    return false;
}

bool soundGetVolume(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    if (!selfSound(self)) return false;
    // Reads the device, so all Sound objects report the same volume; without a player it is 0.
    return yieldValue(result, makeInteger(c.player ? getDeviceVolume(c.player) : 0));
}

bool soundSetVolume(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args, AsValue&) {
    if (!selfSound(self) || !c.player) return false;
    int32_t volume = roundedOrZero(numberArgument(c, argc, args, 0));
    // Negative volumes become 0, and no upper limit is applied here.
    setDeviceVolume(c.player, volume < 0 ? 0 : volume);
    return false;
}

bool nothing(ActionInterpreter&, const AsValue&, int, AsValue*, AsValue&) { return false; }

constexpr BuiltinMethod kMethods[] = {
    {"attachSound", soundAttach}, {"start", soundStart},
    {"stop", soundStop},          {"getVolume", soundGetVolume},
    {"setVolume", soundSetVolume}, {"getPan", nothing},
    {"setPan", nothing},          {"getTransform", nothing},
    {"setTransform", nothing},
};

}  // namespace

// Sound has no class-level functions, hence the null table with count 0.
const BuiltinClass kSoundClass{kTagSoundClass, soundConstruct, true, kMethods,
                               int32_t(sizeof(kMethods) / sizeof(kMethods[0])), nullptr, 0};
