// What script objects keep of a movie's bytes, let go when the movie goes.
#pragma once

#include <cstdint>

struct AsObjectList;

// Every user function whose body lies in [data, data + length) keeps its parameters but loses
// its body: calling it afterwards runs nothing and gives undefined.
void forgetFunctionBodies(AsObjectList& objects, const uint8_t* data, int32_t length);
