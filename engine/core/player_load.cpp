// Movie data arriving in pieces: the 8 header bytes, the movie buffer, the header, the tag scan.
#include <cstring>
#include <new>

#include "engine/core/player.h"

static uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The first 8 bytes are in: check them and allocate the buffer of the declared length.
static void beginMovie(SPlayer& p, LoadedMovie& m) {
    const uint8_t* h = m.headerBytes;
    uint32_t total = readLe32(h + 4);
    // A declared length beyond what any movie image may hold is as wrong as one below 8.
    if (std::memcmp(h, "KWA", 3) != 0 || total < 8 || total > uint32_t(kMaxImageLength)) {
        m.root.error = kMovieBadHeader;
        return;
    }
    m.version = h[3];
    if (&m == &p.level0) p.script.version = m.version;
    m.totalLength = total;
    m.buffer.reset(new (std::nothrow) uint8_t[total]);
    if (!m.buffer) {
        reportError(&p, kOutOfMemory, kErrorPlayer);
        m.root.error = kMovieNoMemory;
        return;
    }
    m.bufferLength = int32_t(total);
    std::memcpy(m.buffer.get(), h, 8);
    updateLoadedLength(m, 8);
}

// Parses frame rectangle, rate and count once all of them are loaded (up to 29 bytes).
static void readHeader(LoadedMovie& m) {
    const int32_t loaded = m.loadedLength;
    if (loaded <= 20) return;
    const uint8_t* data = m.buffer.get();
    int32_t rectBits = 5 + 4 * (data[8] >> 3);
    int32_t headerEnd = 8 + (rectBits + 7) / 8 + 4;
    if (loaded < headerEnd) return;
    TagReader r;
    initReader(r, data, loaded);
    r.pos = 8;
    m.frameRect = readRect(r);
    alignBits(r);
    int32_t rate = readU16(r);
    m.frameRate = rate << 8;
    m.framePeriod = framePeriodFor(m.frameRate);
    Timeline& t = m.root;
    t.frameCount = readU16(r);
    t.firstTag = r.pos;
    t.reader.pos = r.pos;
    t.currentFrame = -1;
    m.scanPosition = r.pos;
    m.framesScanned = 0;
    m.scanEnded = false;
    m.headerRead = true;
}

// Counts the complete top-level frames, going on from the first tag the last scan could not
// finish, so that data arriving in many pieces is scanned once.
static void scanFrames(LoadedMovie& m) {
    if (m.scanEnded) return;
    TagReader r;
    initReader(r, m.buffer.get(), m.loadedLength);
    r.pos = m.scanPosition;
    for (;;) {
        int32_t code = openTag(r, m.loadedLength);
        if (code < 0) break;
        if (code == 1) ++m.framesScanned;
        leaveTag(r);
        if (code == 0) {
            m.scanEnded = true;
            break;
        }
    }
    m.scanPosition = r.pos;
    m.framesLoaded = m.framesScanned;
}

void pushData(SPlayer& p, MovieStream& stream) {
    LoadedMovie* movie = stream.movie;
    if (!movie || movie->root.error < 0 || !stream.data || stream.length <= 0) return;
    LoadedMovie& m = *movie;
    const uint8_t* data = stream.data;
    int32_t n = stream.length;

    if (!m.buffer) {
        while (m.headerCount < 8 && n > 0) {
            m.headerBytes[m.headerCount++] = *data++;
            --n;
        }
        if (m.headerCount < 8) return;
        beginMovie(p, m);
        if (m.root.error < 0) return;
    }

    int32_t room = m.bufferLength - m.loadedLength;
    if (n > room) n = room;
    if (n > 0) {
        std::memcpy(m.buffer.get() + m.loadedLength, data, size_t(n));
        updateLoadedLength(m, m.loadedLength + n);
    }

    if (!m.headerRead) readHeader(m);
    if (m.headerRead) scanFrames(m);
    bool complete = m.loadedLength >= m.bufferLength;
    if (complete) m.framesLoaded = kAllFramesLoaded;

    if (&m != &p.level0 || p.started) return;
    if (showFirstFrame(m) || complete) {
        p.started = true;
        if (p.autoQuality && m.root.frameCount < 2) p.highQuality = true;
        layoutView(p);
    }
}
