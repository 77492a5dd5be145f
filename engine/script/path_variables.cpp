// Variables named with paths, for the edit text fields and the objects that name a clip.
#include <cstring>

#include "engine/script/clip.h"
#include "engine/script/path.h"

namespace {

// Where a name leads from clip: the owner of the last name and its node (none when missing).
bool locate(ActionInterpreter& context, AsObject* clip, const char* name, AsObject*& owner,
            PropertyNode*& node, char (&last)[kMaxPathName + 1], bool forRead) {
    // The callers pass these uninitialised, so they are set before the first return.
    owner = nullptr;
    node = nullptr;
    if (!clip || !name || !*name) return false;
    int32_t colon = findColon(name);
    // The colon is looked for before dots and slashes, so in "/menu:a.b" the variable is named
    // "a.b" and only "/menu" is resolved as a path.
    if (colon >= 0) {
        const char* rest = name + colon + 1;
        // The length is checked here because the copy into last below has no check of its own;
        // last holds kMaxPathName characters and the NUL.
        if (std::strlen(rest) > size_t(kMaxPathName) || !*rest) return false;
        char* path = copyTextRange(name, size_t(colon));
        if (!path) {
            reportOutOfMemory(context.objects, 771);
            return false;
        }
        owner = colon == 0 ? clip : resolvePath(context.root, clip, path);
        freeText(path);
        if (!owner) return false;
        std::memcpy(last, rest, std::strlen(rest) + 1);
        // Reads may find the name on a prototype. Writes look at the owner alone, so that setting
        // a variable makes an own property instead of changing a value shared through the
        // prototype.
        node = forRead ? findInChain(owner, last) : findOwn(owner, last);
        return true;
    }
    if (isPathName(name)) {
        VariableRef ref;
        // With ref.object set the whole path named an object, as "a/.." does, and there is no
        // variable name to read or write.
        if (!resolvePathToVariable(context.root, clip, name, ref) || ref.object) return false;
        owner = ref.owner;
        std::memcpy(last, ref.name, std::strlen(ref.name) + 1);
        // Writes never replace a named child instance the path may end on.
        node = forRead ? (ref.node ? ref.node : findInChain(owner, last))
                       : findProperty(owner->properties, last);
        return true;
    }
    if (std::strlen(name) > size_t(kMaxPathName)) return false;
    owner = clip;
    std::memcpy(last, name, std::strlen(name) + 1);
    node = forRead ? findInChain(owner, last) : findOwn(owner, last);
    return true;
}

}  // namespace

bool getVariableByPath(ActionInterpreter& context, AsObject* clip, const char* name,
                       AsValue& out) {
    out = makeUndefined();
    AsObject* owner;
    PropertyNode* node;
    char last[kMaxPathName + 1];
    if (!locate(context, clip, name, owner, node, last, true) || !node) return false;
    const AsValue& v = node->value;
    if (v.tag == kTagClipProperty) {
        // The node only marks the property by number; the value comes from the clip. The owner may
        // be another kind of object that reached this node through its prototypes, and then there
        // is nothing to read.
        return owner->kind == kTagClip && getClipProperty(context, owner, v.number, out);
    }
    // The variable exists, so the answer is true with out left undefined.
    if (v.tag == kTagClip && !clipNode(v.object)) return true;  // its instance is gone
    bool ok = true;
    out = copyValue(v, &ok);
    if (!ok) reportOutOfMemory(context.objects, 771);
    return ok;
}

bool setVariableByPath(ActionInterpreter& context, AsObject* clip, const char* name, AsValue value) {
    AsObject* owner;
    PropertyNode* node;
    char last[kMaxPathName + 1];
    if (!locate(context, clip, name, owner, node, last, false)) {
        // value belongs to this function from the call on, so a path that leads nowhere must free
        // its text here.
        freeValueText(value);
        return false;
    }
    if (node && node->value.tag == kTagClipProperty) {  // _x and its kind are not texts to set
        freeValueText(value);
        return false;
    }
    if (node) {
        replacePropertyValue(context.objects, *node, value);
        return true;
    }
    // The name does not exist on the owner yet, so it is created there, also when a prototype has
    // one of the same name.
    return setOwnProperty(context.objects, owner, last, value) != nullptr;
}

bool setBoundVariable(ActionInterpreter& context, AsObject* clip, const char* name,
                      AsValue value, EditTextField* field) {
    AsObject* owner;
    PropertyNode* node;
    char last[kMaxPathName + 1];
    if (!locate(context, clip, name, owner, node, last, false)) {
        freeValueText(value);
        return false;
    }
    if (node) {
        // The field is put in first, so the node is already bound to it while its value is being
        // replaced.
        node->boundField = field;
        replacePropertyValue(context.objects, *node, value);
        return true;
    }
    return setOwnProperty(context.objects, owner, last, value, field) != nullptr;
}
