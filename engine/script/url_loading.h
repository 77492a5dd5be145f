// Loading what a URL names: variables texts into clips and movies into levels and clips.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/script/script_context.h"

constexpr size_t kMaxRequestUrl = 256;
// The largest variables text and movie image a request reads.
constexpr int32_t kMaxVariablesText = 1024 * 1024;

// Sets the pairs of a variables text ("a=1&b=two+words&c") as string variables on clip.
void setVariablesText(ActionInterpreter& context, AsObject* clip, const char* text, int32_t length);

// A loadVariables request: the target (a path from _root) receives the variables of the text
// the host fetched for the URL.
void loadVariablesRequest(ActionInterpreter& context, const char* url, const char* target);
// A loadMovie request: the target level or clip is unloaded, and the movie the host fetched
// for the URL (if any) is loaded in its place.
void loadMovieRequest(ActionInterpreter& context, const char* url, const char* target);
