// A loaded movie's lifetime: its pool, its buffer and what clearing a level frees.
#include "engine/core/loaded_movie.h"

LoadedMovie::LoadedMovie() {
    initPool(definitionPool, int32_t(sizeof(CharacterDef)), kCharactersPerBlock);
    root.movie = this;
}

LoadedMovie::~LoadedMovie() {
    clearMovieData(*this);
    destroyPool(definitionPool);
}

void clearMovieData(LoadedMovie& movie) {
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
