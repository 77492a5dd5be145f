// Builds bitmap tag bodies in code: JPEG streams made with libjpeg's compressor and zlib
// lossless data, so bitmap tests need no image files.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/movie_builder.h"

namespace fixture {

// Pixels given to the JPEG writer: rows of width × components bytes (3: r, g, b; 1: grey;
// 4: c, m, y, k).
struct RawImage {
    int width = 0;
    int height = 0;
    int components = 3;
    Bytes samples;
};

// An image of one flat colour (components 3) or grey level (components 1).
RawImage flatImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, int components = 3);

struct JpegOptions {
    int quality = 95;
    bool progressive = false;
};

// A complete JPEG stream (SOI, tables, frame, scan, EOI).
Bytes jpegImage(const RawImage& image, const JpegOptions& options = {});
// The table stream (SOI, tables, EOI) and an image stream without tables, made with the
// same settings, as a JPEGTables tag and a DefineBits tag hold them.
Bytes jpegTables(const JpegOptions& options = {});
Bytes jpegAbbreviatedImage(const RawImage& image, const JpegOptions& options = {});

// zlib stream of data.
Bytes deflateBytes(const Bytes& data);

// Bodies (character id first) of the bitmap tags.
Bytes defineBitsBody(uint16_t id, const Bytes& jpeg);                   // DefineBits, JPEG2
Bytes defineBitsJpeg3Body(uint16_t id, const Bytes& jpeg, const Bytes& alphaPlane);
// DefineBitsLossless(2): format, width, height, for format 3 the byte tableCount - 1, then
// the zlib data of the colour table followed by the pixel rows (as stored, padding included).
Bytes losslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, int tableCount,
                   const Bytes& colourTable, const Bytes& pixelRows);

}  // namespace fixture
