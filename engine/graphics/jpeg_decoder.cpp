// JPEG decoding through libjpeg: input from a tag reader in 512-byte pieces, errors that
// abandon the image instead of leaving the program.
#include "engine/graphics/jpeg_decoder.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/core/host_services.h"
#include "engine/core/tag_reader.h"
#include "engine/graphics/bitmap.h"

namespace {

// Also the size of the source buffer, which must hold at least the two bytes of the end marker
// sourceFill makes up.
constexpr int32_t kInputPiece = 512;
constexpr long kJpegMemoryLimit = 96L << 20;
constexpr uint8_t kStartOfImage = 0xD8;

struct JpegSource {
    // Must stay the first member: libjpeg passes back only a pointer to the manager, and the
    // callbacks cast it to the whole JpegSource.
    jpeg_source_mgr manager;
    TagReader* reader;
    JOCTET buffer[kInputPiece];
};

struct JpegError {
    jpeg_error_mgr manager;
    // Valid only while the function that last called setjmp on it is still running, so each entry
    // point that calls into libjpeg and can fail sets it afresh.
    std::jmp_buf exit;
    SPlayer* player;
};

}  // namespace

// Everything a decode touches after setjmp lives here, not in locals, so it is still valid
// when an error jumps back.
struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegError error;
    JpegSource source;
    // Set once jpeg_create_decompress has returned; destroyJpegDecoder destroys the libjpeg object
    // only then.
    bool created = false;
    uint8_t* rowBuffer = nullptr;
    DecodedBitmap* target = nullptr;
    // Counts rows completely stored in target, so it is also the first row finishRows has to fill.
    int32_t rowsDone = 0;
};

namespace {

// Must not reset the buffer: jpeg_read_header calls this again for the second read of a combined
// stream, when the start of the image may already be buffered.
void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

// Past the end of the data an end-of-image marker is supplied, so the decoder always ends.
boolean sourceFill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    int32_t n = bytesLeft(*source->reader);
    if (n > kInputPiece) n = kInputPiece;
    if (n > 0) n = readBytes(*source->reader, source->buffer, n);
    if (n <= 0) {
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(n);
    // TRUE in every case means libjpeg never suspends for lack of input; a truncated image runs on
    // into the made-up end marker.
    return TRUE;
}

// Uses up buffered bytes first and takes the rest straight from the reader. With 212 bytes
// buffered, a skip of 700 empties the buffer and moves the reader on by 488; the next read then
// refills.
void sourceSkip(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    if (count <= 0) return;
    size_t wanted = size_t(count);
    if (wanted <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += wanted;
        source->manager.bytes_in_buffer -= wanted;
        return;
    }
    wanted -= source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
    int32_t left = bytesLeft(*source->reader);
    // Limiting the skip to what is left also keeps the cast to int32_t in range. A skip past the
    // end leaves the reader at its end, where sourceFill supplies the marker.
    skipBytes(*source->reader, wanted < size_t(left) ? int32_t(wanted) : left);
}

// libjpeg requires that error_exit does not return. The jump lands in the setjmp branch of the
// running entry point, which does the cleaning up; only running out of memory is reported to the
// player.
void errorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (error->manager.msg_code == JERR_OUT_OF_MEMORY) {
        reportError(error->player, kOutOfMemory, kErrorDecompress);
    }
    std::longjmp(error->exit, 1);
}

// Warnings about damaged data arrive here and are dropped, so decoding goes on with whatever
// libjpeg can recover.
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

void attachSource(JpegDecoder* decoder, TagReader& reader) {
    decoder->source.reader = &reader;
    decoder->source.manager.next_input_byte = nullptr;
    // An empty buffer makes libjpeg call sourceFill for its first byte, so nothing left over from
    // an earlier stream is read.
    decoder->source.manager.bytes_in_buffer = 0;
    // Movies often put an end marker and a start marker before the real start of the stream.
    if (bytesLeft(reader) >= 4) {
        const uint8_t* p = reader.data + reader.pos;
        if (p[0] == 0xFF && p[1] == JPEG_EOI && p[2] == 0xFF && p[3] == kStartOfImage) {
            skipBytes(reader, 4);
        }
    }
}

// Builds one stored row 0xFF000000 | r << 16 | g << 8 | b from what the decoder wrote.
void storeRow(uint8_t* out, const uint8_t* in, int32_t width, int components) {
    for (int32_t x = 0; x < width; ++x, out += 4) {
        uint8_t r, g, b;
        if (components >= 4) {
            // Adobe CMYK is stored inverted: each ink value is already 255 - ink.
            const uint8_t* p = in + size_t(x) * size_t(components);
            unsigned k = p[3];
            // With inverted inks, colour times black over 255 gives the light left: 200 with k =
            // 128 is 25600 / 255, stored as 100.
            r = uint8_t(p[0] * k / 255);
            g = uint8_t(p[1] * k / 255);
            b = uint8_t(p[2] * k / 255);
        } else if (components == 3) {
            const uint8_t* p = in + size_t(x) * 3;
            r = p[0];
            g = p[1];
            b = p[2];
        } else {
            // One or two components: the first is taken as grey.
            r = g = b = in[size_t(x) * size_t(components)];
        }
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = 0xFF;
    }
}

// Rows an abandoned image did not reach become opaque black.
void finishRows(JpegDecoder* decoder) {
    DecodedBitmap* bitmap = decoder->target;
    if (!bitmap || !bitmap->pixels) return;
    // Does nothing after a complete decode, where rowsDone equals the height. If decoding stops at
    // row 40 of 100, rows 40 to 99 are filled.
    for (int32_t y = decoder->rowsDone; y < bitmap->height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->pixels + size_t(y) * size_t(bitmap->rowBytes));
        for (int32_t x = 0; x < bitmap->width; ++x) row[x] = 0xFF000000u;
    }
}

// Clearing the pointers lets destroyJpegDecoder call this again without freeing the row buffer
// twice. The bitmap belongs to the caller and is only let go of.
void endDecode(JpegDecoder* decoder) {
    hostFree(decoder->rowBuffer);
    decoder->rowBuffer = nullptr;
    decoder->target = nullptr;
    decoder->rowsDone = 0;
}

}  // namespace

JpegDecoder* createJpegDecoder(SPlayer* player) {
    void* p = hostAlloc(sizeof(JpegDecoder));
    if (!p) return nullptr;
    auto* decoder = new (p) JpegDecoder();
    jpeg_decompress_struct& info = decoder->info;
    // The error manager has to be in place before jpeg_create_decompress, which reports its own
    // failures through it. That call clears the rest of the struct, so the memory limit and the
    // source are set after it.
    info.err = jpeg_std_error(&decoder->error.manager);
    decoder->error.manager.error_exit = errorExit;
    decoder->error.manager.emit_message = emitMessage;
    decoder->error.manager.output_message = outputMessage;
    decoder->error.player = player;
    if (setjmp(decoder->error.exit)) {
        // jpeg_create_decompress failed (out of memory); it has cleaned up after itself.
        decoder->~JpegDecoder();
        hostFree(decoder);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    decoder->created = true;
    info.mem->max_memory_to_use = kJpegMemoryLimit;
    decoder->source.manager.init_source = sourceInit;
    decoder->source.manager.fill_input_buffer = sourceFill;
    decoder->source.manager.skip_input_data = sourceSkip;
    decoder->source.manager.resync_to_restart = jpeg_resync_to_restart;
    decoder->source.manager.term_source = sourceTerm;
    decoder->source.manager.next_input_byte = nullptr;
    decoder->source.manager.bytes_in_buffer = 0;
    decoder->source.reader = nullptr;
    info.src = &decoder->source.manager;
    return decoder;
}

void destroyJpegDecoder(JpegDecoder* decoder) {
    if (!decoder) return;
    endDecode(decoder);
    if (decoder->created) jpeg_destroy_decompress(&decoder->info);
    decoder->~JpegDecoder();
    hostFree(decoder);
}

// Reads a stream holding only tables. libjpeg keeps them in the decompress object, even across an
// abort, so a later decodeJpegImage on the same decoder can use them.
bool readJpegTables(JpegDecoder* decoder, TagReader& reader) {
    if (!decoder) return false;
    attachSource(decoder, reader);
    if (setjmp(decoder->error.exit)) {
        jpeg_abort_decompress(&decoder->info);
        decoder->source.reader = nullptr;
        return false;
    }
    int rc = jpeg_read_header(&decoder->info, FALSE);
    // For a tables-only stream jpeg_read_header has already reset the object; after finding an
    // image it must be reset here before the next header can be read.
    if (rc != JPEG_HEADER_TABLES_ONLY) jpeg_abort_decompress(&decoder->info);
    decoder->source.reader = nullptr;
    return rc == JPEG_HEADER_TABLES_ONLY;
}

bool decodeJpegImage(JpegDecoder* decoder, TagReader& reader, DecodedBitmap& bitmap,
                     bool tablesFirst) {
    if (!decoder) return false;
    jpeg_decompress_struct& info = decoder->info;
    attachSource(decoder, reader);
    decoder->target = &bitmap;
    decoder->rowsDone = 0;
    // Both ways out below must lower this count again.
    ++bitmap.useCount;
    if (setjmp(decoder->error.exit)) {
        finishRows(decoder);
        jpeg_abort_decompress(&info);
        endDecode(decoder);
        decoder->source.reader = nullptr;
        --bitmap.useCount;
        // An image abandoned after its pixels were allocated still counts as decoded: the finished
        // rows stay and the others are black.
        return bitmap.pixels != nullptr;
    }
    int rc = jpeg_read_header(&info, tablesFirst ? FALSE : TRUE);
    // Tables and image may come as one stream: the first read then already found the image.
    if (rc == JPEG_HEADER_TABLES_ONLY && tablesFirst) rc = jpeg_read_header(&info, TRUE);
    bool ok = false;
    // Checked before jpeg_start_decompress, so an oversized image is refused before its working
    // memory is set up. The product is taken in 64 bits so it cannot wrap.
    if (rc == JPEG_HEADER_OK && info.image_width >= 1 && info.image_height >= 1 &&
        info.image_width <= unsigned(kMaxBitmapSide) && info.image_height <= unsigned(kMaxBitmapSide) &&
        int64_t(info.image_width) * info.image_height <= kMaxBitmapPixels) {
        // Other colour spaces keep libjpeg's default output: grey gives one component, CMYK and
        // YCCK give four, and storeRow tells them apart by that number.
        if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB) {
            info.out_color_space = JCS_RGB;
        }
        jpeg_start_decompress(&info);
        const int32_t width = int32_t(info.output_width);
        const int32_t height = int32_t(info.output_height);
        const int components = info.output_components;
        if (components >= 1 && allocateBitmapPixels(bitmap, kBitmapArgb, width, height)) {
            bitmap.hasAlpha = false;
            bitmap.alphaMode = 0;
            decoder->rowBuffer = static_cast<uint8_t*>(hostAlloc(size_t(width) * size_t(components)));
            if (!decoder->rowBuffer) {
                reportError(decoder->error.player, kOutOfMemory, kErrorDecompress);
                freeBitmapPixels(bitmap);
            } else {
                while (int32_t(info.output_scanline) < height) {
                    JSAMPROW row = decoder->rowBuffer;
                    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
                    uint8_t* out = bitmap.pixels + size_t(decoder->rowsDone) * size_t(bitmap.rowBytes);
                    storeRow(out, decoder->rowBuffer, width, components);
                    ++decoder->rowsDone;
                }
                finishRows(decoder);
                ok = true;
            }
        } else if (components >= 1) {
            reportError(decoder->error.player, kOutOfMemory, kErrorDecompress);
        }
        // This can still raise an error and jump back, so it runs before endDecode, while target
        // and rowsDone are still set.
        if (ok) jpeg_finish_decompress(&info);
    }
    // Returns the object to its idle state for the next stream, keeping the tables.
    if (!ok) jpeg_abort_decompress(&info);
    endDecode(decoder);
    decoder->source.reader = nullptr;
    --bitmap.useCount;
    return ok;
}
