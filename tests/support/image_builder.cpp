// JPEG streams through libjpeg's compressor and zlib bitmap data for bitmap tests.
#include "tests/support/image_builder.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <zlib.h>

namespace fixture {

namespace {

// The whole compressor lives for one stream; libjpeg's memory destination collects it.
struct Compressor {
    // libjpeg keeps pointers to error, out and outLength in here, so a Compressor must stay where
    // it was built and not be copied.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    unsigned char* out = nullptr;
    unsigned long outLength = 0;

    Compressor(int width, int height, int components, const JpegOptions& options) {
        // The error manager has to be in place before the create call, which may already report
        // through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &out, &outLength);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = components;
        // jpeg_set_defaults reads the input colour space, so this comes before it. Quality and
        // progressive mode come after, or the defaults would overwrite them.
        info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, options.quality, TRUE);
        if (options.progressive) jpeg_simple_progression(&info);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        // libjpeg allocates the memory destination's buffer but leaves freeing it to the caller.
        std::free(out);
    }
    void writeRows(const RawImage& image) {
        size_t stride = size_t(image.width) * size_t(image.components);
        // jpeg_write_scanlines advances next_scanline, which ends the loop. The samples must hold
        // height * stride bytes.
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPLE*>(image.samples.data() + info.next_scanline * stride);
            jpeg_write_scanlines(&info, &row, 1);
        }
    }
    // The length is set only when a stream is finished or the tables are written, so take comes
    // after that.
    Bytes take() { return Bytes(out, out + outLength); }
};

}  // namespace

RawImage flatImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, int components) {
    RawImage image{width, height, components, {}};
    for (int i = 0; i < width * height; ++i) {
        // Any count other than 1 adds three samples a pixel, so components must be 1 or 3 to match
        // the data.
        if (components == 1) {
            image.samples.push_back(r);
        } else {
            image.samples.insert(image.samples.end(), {r, g, b});
        }
    }
    return image;
}

Bytes jpegImage(const RawImage& image, const JpegOptions& options) {
    Compressor c(image.width, image.height, image.components, options);
    jpeg_start_compress(&c.info, TRUE);
    c.writeRows(image);
    jpeg_finish_compress(&c.info);
    return c.take();
}

Bytes jpegTables(const JpegOptions& options) {
    // The size matters little, as no pixels are written. The quality must match that of the images
    // that will use these tables.
    Compressor c(8, 8, 3, options);
    jpeg_write_tables(&c.info);
    return c.take();
}

Bytes jpegAbbreviatedImage(const RawImage& image, const JpegOptions& options) {
    Compressor c(image.width, image.height, image.components, options);
    // This marks the tables as already written; TRUE in the start call would clear the marks and
    // write them again.
    jpeg_suppress_tables(&c.info, TRUE);
    jpeg_start_compress(&c.info, FALSE);
    c.writeRows(image);
    jpeg_finish_compress(&c.info);
    return c.take();
}

Bytes deflateBytes(const Bytes& data) {
    // compressBound gives the worst case, and compress2 then replaces length with the real size. A
    // failure yields an empty result.
    uLongf length = compressBound(uLong(data.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, data.data(), uLong(data.size()), 9) != Z_OK) return {};
    out.resize(length);
    return out;
}

Bytes defineBitsBody(uint16_t id, const Bytes& jpeg) {
    Writer w;
    w.u16(id).bytes(jpeg);
    return w.take();
}

Bytes defineBitsJpeg3Body(uint16_t id, const Bytes& jpeg, const Bytes& alphaPlane) {
    Writer w;
    // The JPEG's length tells a reader where the compressed alpha begins.
    w.u16(id).u32(uint32_t(jpeg.size())).bytes(jpeg).bytes(deflateBytes(alphaPlane));
    return w.take();
}

Bytes losslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, int tableCount,
                   const Bytes& colourTable, const Bytes& pixelRows) {
    Writer w;
    w.u16(id).u8(format).u16(width).u16(height);
    // The table size is stored less one, so that 256 entries fit the byte as 255.
    if (format == 3) w.u8(uint32_t(tableCount - 1));
    // Table and rows form one zlib stream, table first; any row padding must already be in
    // pixelRows.
    Bytes data = colourTable;
    data.insert(data.end(), pixelRows.begin(), pixelRows.end());
    w.bytes(deflateBytes(data));
    return w.take();
}

}  // namespace fixture
