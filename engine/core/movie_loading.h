// Movies a script loads: into a level above 0, in place of level 0, or into a clip.
#pragma once

#include <cstdint>

struct SPlayer;
struct DisplayNode;
struct LoadedMovie;

// A fetched movie image made ready for pushing: a KWC image inflated, then a KWA image of a
// version below 6 and longer than 28 bytes, as createPlayer takes it.
struct MovieImage {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    uint8_t* inflated = nullptr;    // owned (malloc) when the image was compressed

    MovieImage() = default;
    ~MovieImage();
    MovieImage(const MovieImage&) = delete;
    MovieImage& operator=(const MovieImage&) = delete;
};

// False (and nothing to push) when the image is none or refused.
bool openMovieImage(SPlayer& player, const uint8_t* image, int32_t length, MovieImage& out);

// Replaces the whole player with the movie: the player is reset, and an image that is refused
// leaves the stage empty. A taken movie becomes level 0, shows its first frame, and plays at
// its own frame rate on its own stage. True when the movie was taken.
bool replaceLevel0(SPlayer& player, const uint8_t* image, int32_t length, const char* url);

// Plays the movie inside clip, an empty clip instance (no frames, no children): the clip
// keeps its place, name, transforms and script object, and its timeline becomes the root
// timeline of the loaded movie, which brings its own dictionary. False when the image is
// refused or memory ran out; the clip then stays empty.
bool loadClipImage(SPlayer& player, DisplayNode& clip, const uint8_t* image, int32_t length,
                   const char* url);

// The clip instance showing a loaded movie is being freed: the movie goes with it.
void releaseNodeMovie(DisplayNode& node);
