// JPEG decoding through libjpeg with our own source and error managers.
#pragma once

#include <cstdint>

struct DecodedBitmap;
struct SPlayer;
struct TagReader;

// A libjpeg decompression object with its managers; opaque outside jpeg_decoder.cpp.
struct JpegDecoder;

// A new decoder; none when memory runs out (not reported here: the callers report).
JpegDecoder* createJpegDecoder(SPlayer* player);
void destroyJpegDecoder(JpegDecoder* decoder);

// Reads tables (quantisation and Huffman) that later images use, from reader up to its tag
// end. False when the data is not a JPEG table stream; the decoder stays usable.
bool readJpegTables(JpegDecoder* decoder, TagReader& reader);

// Decodes one image from reader (up to its tag end) into bitmap as opaque 32-bit pixels.
// With tablesFirst a table stream may come before the image in the same data. A corrupt image
// leaves the bitmap empty or, when its rows had begun, partly decoded; truncated data ends as
// if the image ended there. False when no pixels were made.
bool decodeJpegImage(JpegDecoder* decoder, TagReader& reader, DecodedBitmap& bitmap,
                     bool tablesFirst);
