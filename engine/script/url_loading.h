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

// The largest form body a request sends its clip's variables in.
constexpr int32_t kMaxPostData = 64 * 1024;

// A loadVariables request: the target (a path from _root) receives the variables of the text
// the host fetched for the URL. With post data nothing is fetched.
void loadVariablesRequest(ActionInterpreter& context, const char* url, const char* target,
                          const char* postData = nullptr);

// A request with send method 1 (GET) or 2 (POST) in its flags takes the variables of the clip
// the actions run on: GET appends them to the URL as a query, POST keeps them as post data.
// Variables that do not fit (the URL's 256 units, kMaxPostData) drop the request: its URL
// becomes none.
void addRequestVariables(ActionInterpreter& context, PendingUrlRequest& request);
constexpr int32_t kMaxLoadNesting = 4;

// A loadMovie request: the target level or clip is unloaded, and the movie the host fetched
// for the URL (if any) is loaded in its place: a level above 0 beside the others, level 0 in
// place of everything, a clip inside the clip. Level 0's URL becomes the requested URL. With
// post data nothing is fetched.
void loadMovieRequest(ActionInterpreter& context, const char* url, const char* target,
                      const char* postData = nullptr);
