// What the actions reach beyond the interpreter: the end of a run (URL requests, removals
// that had to wait), the built-in classes, the phone extensions, sounds and the host clock.
// Entry points for classes and services the player does not have answer as a missing method
// answers: undefined, or failure.
#pragma once

#include <cstdint>

#include "engine/script/script_context.h"

// Registers the built-in classes known to the player in the context's table.
void registerBuiltinClasses(ActionInterpreter& context);
// The constructor object of a built-in class by kind, or none.
AsObject* builtinClass(ActionInterpreter& context, uint32_t kind);
// The prototype object of a built-in class by kind, or none.
AsObject* builtinPrototype(ActionInterpreter& context, uint32_t kind);

// Adds a URL request for the end of the run; false when 32 are already waiting. The texts
// are taken over (freed when the request is dropped).
bool addUrlRequest(ActionInterpreter& context, char* url, char* target, uint8_t flags);
// After a run: removals that had to wait, then the URL requests in the order they were made.
void finishRun(ActionInterpreter& context);
// Frees what a run left pending without carrying it out (interpreter teardown).
void discardRunLeftovers(ActionInterpreter& context);
// Hands one request to the player's URL handling.
void dispatchUrlRequest(ActionInterpreter& context, const PendingUrlRequest& request);

// Phone extensions. A name CallFunction found nowhere else: true when it is an extension
// function (result set, or left undefined when the function yields nothing).
bool callExtensionFunction(ActionInterpreter& context, AsObject* clip, const char* name,
                           int argc, AsValue* args, AsValue& result);
// The FSCommand2 command handler; false when it reports failure.
bool runFsCommand2(ActionInterpreter& context, AsObject* clip, int argc, AsValue* args,
                   AsValue& result);
// A capability variable (_cap..., $version); false when the name is none of them.
bool readCapabilityVariable(ActionInterpreter& context, const char* name, AsValue& out);

void stopAllSounds(ActionInterpreter& context);
// Milliseconds since the player started.
int32_t timeSinceStart(ActionInterpreter& context);
// The player's random generator: the next raw value.
uint32_t nextRandom(ActionInterpreter& context);
