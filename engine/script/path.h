// Paths that name clips and variables: slash or dot syntax with ".." for the parent, the
// prefixes "/", "_root", "_level0" and "this", and names with a colon (path:variable).
#pragma once

#include <cstdint>

#include "engine/script/object.h"
#include "engine/script/script_context.h"

// Longest name a path segment may have; longer segments are not found.
constexpr int kMaxPathName = 127;

// The clip of the nearest sprite or level instance above a clip's instance, or none.
AsObject* parentClip(const AsObject* clip);

// The object a path names, starting at start (root for "/", "_root" and "_level0"); none when
// a segment is missing, too long, does not hold an object, or ".." goes above the root.
AsObject* resolvePath(AsObject* root, AsObject* start, const char* path);

// Where a path ending in a variable leads: the object that owns (or would own) the last
// name, that name's node when it exists, and the name. When the whole path names an object
// (an empty rest, or a last ".."), object is that object and name is empty.
struct VariableRef {
    AsObject* owner = nullptr;
    PropertyNode* node = nullptr;
    AsObject* object = nullptr;
    char name[kMaxPathName + 1] = {};
};

// False when the path fails before its last name (a missing name, a name holding no object,
// a segment too long, ".." above the root).
bool resolvePathToVariable(AsObject* root, AsObject* start, const char* path, VariableRef& out);

// The position of the first ':' of a name, or -1.
int32_t findColon(const char* name);
// True when a name is a path (holds '.' or '/').
bool isPathName(const char* name);

// The value of a variable named from clip (plain, path or path:name; prototypes included),
// as a copy the caller owns; a clip property entry reads the owner's property. False when
// there is no such variable.
bool getVariableByPath(ActionInterpreter& context, AsObject* clip, const char* name,
                       AsValue& out);
// Creates or updates a variable named from clip (paths allowed) with value (taken over); an
// edit text field bound to it stays bound. False when the path leads nowhere.
bool setVariableByPath(ActionInterpreter& context, AsObject* clip, const char* name, AsValue value);
// Creates or updates a variable named from clip (paths allowed) with value (taken over) and
// makes field its bound edit text field. False when the path leads nowhere.
bool setBoundVariable(ActionInterpreter& context, AsObject* clip, const char* name,
                      AsValue value, EditTextField* field);
