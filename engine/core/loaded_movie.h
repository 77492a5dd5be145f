// One loaded movie: its root timeline and what only a movie root has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/dictionary.h"
#include "engine/core/record_pool.h"
#include "engine/core/timeline.h"
#include "engine/graphics/geometry.h"

struct MovieStream;
struct JpegDecoder;
struct LyricsOverlay;

constexpr int32_t kAllFramesLoaded = 16000;

struct ExportEntry {
    const char* name = nullptr;  // inside the movie buffer, NUL-terminated inside its tag
    uint16_t id = 0;
};

// The root timeline's reader reads buffer; its script object is the _levelN object.
struct LoadedMovie {
    Timeline root;
    bool headerRead = false;
    int32_t framesLoaded = 0;
    BoundsRect frameRect;
    int32_t frameRate = 0;       // 16.16 frames per second
    int32_t framePeriod = 0;     // milliseconds per frame
    uint8_t version = 0;
    uint32_t totalLength = 0;
    uint8_t headerBytes[8] = {};
    int32_t headerCount = 0;     // header bytes collected so far
    // The tag scan goes on from where the last piece of data left it: the header of the first
    // tag not yet complete, the ShowFrame tags counted before it, and whether End was met.
    int32_t scanPosition = 0;
    int32_t framesScanned = 0;
    bool scanEnded = false;

    // The movie buffer: every character refers into it, so it lives as long as the movie.
    std::unique_ptr<uint8_t[]> buffer;
    int32_t bufferLength = 0;    // bytes allocated
    int32_t loadedLength = 0;    // bytes that hold data

    // JPEGTables: its body, kept for the bitmap decoder, and the decoder state made from it.
    const uint8_t* jpegTablesBody = nullptr;
    int32_t jpegTablesLength = 0;
    JpegDecoder* jpegTables = nullptr;
    void (*releaseJpegTables)(JpegDecoder* tables) = nullptr;
    int64_t decodedBitmapBytes = 0;  // pixel memory of the bitmaps decoded from its tags
    int64_t outlineBytes = 0;        // memory of the shape outlines kept for its characters

    MovieStream* stream = nullptr;
    LoadedMovie* nextLevel = nullptr;
    LyricsOverlay* lyrics = nullptr;
    std::string url;
    bool urlChanged = false;     // a load request set url (kept for level 0)

    CharacterDef* buckets[kDictionaryBuckets] = {};
    CharacterDef* freedEntries = nullptr;  // freed while in use, linked by next
    ExportEntry exports[kExportLimit];
    int32_t exportCount = 0;
    RecordPool definitionPool;

    LoadedMovie();
    ~LoadedMovie();
    LoadedMovie(const LoadedMovie&) = delete;
    LoadedMovie& operator=(const LoadedMovie&) = delete;
};

// Frees everything the movie holds: its dictionary, export table, JPEG state and data; the
// header is to be read again. The display instances are removed by clearLevel. Its sounds stop
// and script functions defined by its actions lose their bodies, which lie in its buffer.
void clearMovieData(LoadedMovie& movie);
// Points the root timeline at the loaded part of the buffer after more data arrived.
void updateLoadedLength(LoadedMovie& movie, int32_t loaded);
