// The sound tests never need a sound card: SDL plays into its dummy driver unless told otherwise.
#include <cstdlib>

namespace {

const bool kDummyAudio = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
