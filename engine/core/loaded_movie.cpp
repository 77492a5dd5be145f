// A loaded movie's lifetime: its pool, its buffer and what clearing a level frees.
#include "engine/core/loaded_movie.h"

#include "engine/core/player.h"
#include "engine/core/timeline_links.h"
#include "engine/script/movie_references.h"

namespace {

// What outlives a movie in the player must not point into it once it goes: the sounds its root
// timeline plays stop (the dictionary stops those of its sound characters), and functions its
// actions defined keep no body inside its buffer.
void forgetMovieReferences(LoadedMovie& movie) {
    SPlayer* p = movie.root.player;
    if (!p || p->destroying || !movie.buffer) return;
    stopStreamSound(movie.root);
    stopTimeline(p->mixer, &movie.root);
    forgetFunctionBodies(p->script.objects, movie.buffer.get(), movie.bufferLength);
}

}  // namespace

LoadedMovie::LoadedMovie() {
    initPool(definitionPool, int32_t(sizeof(CharacterDef)), kCharactersPerBlock);
    root.movie = this;
}

LoadedMovie::~LoadedMovie() {
    clearMovieData(*this);
    destroyPool(definitionPool);
}

void clearMovieData(LoadedMovie& movie) {
    forgetMovieReferences(movie);
    clearDictionary(movie);
    movie.exportCount = 0;
    if (movie.jpegTables && movie.releaseJpegTables) movie.releaseJpegTables(movie.jpegTables);
    movie.jpegTables = nullptr;
    movie.releaseJpegTables = nullptr;
    movie.jpegTablesBody = nullptr;
    movie.jpegTablesLength = 0;
    movie.buffer.reset();
    movie.bufferLength = 0;
    movie.loadedLength = 0;
    movie.headerRead = false;
    movie.headerCount = 0;
    movie.framesLoaded = 0;
    movie.scanPosition = 0;
    movie.framesScanned = 0;
    movie.scanEnded = false;
    movie.totalLength = 0;
    Timeline& t = movie.root;
    initTimeline(t, nullptr, 0, 0);
    t.error = 0;
    t.playing = true;
    t.frameCount = 0;
}

void updateLoadedLength(LoadedMovie& movie, int32_t loaded) {
    if (loaded < 0) loaded = 0;
    if (loaded > movie.bufferLength) loaded = movie.bufferLength;
    movie.loadedLength = loaded;
    movie.root.reader.data = movie.buffer.get();
    movie.root.loadedLength = loaded;
    movie.root.reader.loaded = loaded;
}
