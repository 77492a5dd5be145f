// kwatool render: plays a movie from its first frame and writes frames as PNG pictures.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tools/commands.h"
#include "downloads/safe_file.h"
#include "tools/movie_file.h"

namespace kwatool {

namespace {

struct RenderOptions {
    const char* file = nullptr;
    std::string out;
    long first = 0, last = 0;
    bool range = false;
    int width = 0, height = 0;  // 0: the movie's size
    int quality = 2;
    int depth = 16;
};

bool parseLong(const char* s, long lo, long hi, long& v) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (errno || *end || x < lo || x > hi) return false;
    v = x;
    return true;
}

// A picture name pattern holds exactly one integer conversion (%d, %03d, ...) and no other.
bool validPattern(const std::string& p) {
    int conversions = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        if (i + 1 < p.size() && p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < p.size() && (p[j] == '0')) ++j;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
        if (j >= p.size() || p[j] != 'd' || j - i > 4) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::string nameFor(const std::string& pattern, long frame) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), int(frame));
    return buffer;
}

int parseOptions(int argc, char** argv, RenderOptions& o) {
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long v;
        if (a == "-o" && next) {
            o.out = next;
            ++i;
        } else if (a == "--frame" && next) {
            if (!parseLong(next, 0, 1000000, v)) return fail("render: --frame wants a frame number from 0 to 1000000");
            o.first = o.last = v;
            o.range = false;
            ++i;
        } else if (a == "--frames" && next) {
            std::string s = next;
            size_t dash = s.find('-');
            long b;
            if (dash == std::string::npos || !parseLong(s.substr(0, dash).c_str(), 0, 1000000, v) ||
                !parseLong(s.substr(dash + 1).c_str(), 0, 1000000, b) || b < v)
                return fail("render: --frames wants A-B with 0 <= A <= B <= 1000000");
            o.first = v;
            o.last = b;
            o.range = true;
            ++i;
        } else if (a == "--size" && next) {
            std::string s = next;
            size_t x = s.find('x');
            long w, h;
            if (x == std::string::npos || !parseLong(s.substr(0, x).c_str(), 1, 4096, w) ||
                !parseLong(s.substr(x + 1).c_str(), 1, 4096, h))
                return fail("render: --size wants WxH, each from 1 to 4096");
            o.width = int(w);
            o.height = int(h);
            ++i;
        } else if (a == "--quality" && next) {
            if (!parseLong(next, 0, 2, v)) return fail("render: --quality wants 0, 1 or 2");
            o.quality = int(v);
            ++i;
        } else if (a == "--depth" && next) {
            if (!parseLong(next, 0, 64, v) || (v != 16 && v != 32)) return fail("render: --depth wants 16 or 32");
            o.depth = int(v);
            ++i;
        } else if (a[0] == '-' || o.file) {
            return fail("render: unexpected argument \"" + a + "\"");
        } else {
            o.file = argv[i];
        }
    }
    if (!o.file) return fail("render: no FILE given");
    if (o.out.empty()) return fail("render: no output given (-o OUT.png)");
    if (o.range && !validPattern(o.out))
        return fail("render: with --frames the output name needs one %d (e.g. out%03d.png)");
    return -1;
}

// Frame-buffer pixels to 8-bit RGB rows; 5- and 6-bit channels widened by bit replication.
void toRgb(const std::vector<uint8_t>& pixels, int width, int height, int stride, int depth,
           std::vector<uint8_t>& rgb) {
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + size_t(stride) * y;
        uint8_t* out = rgb.data() + size_t(width) * 3 * y;
        for (int x = 0; x < width; ++x, out += 3) {
            if (depth == 16) {
                uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                out[0] = uint8_t(r << 3 | r >> 2);
                out[1] = uint8_t(g << 2 | g >> 4);
                out[2] = uint8_t(b << 3 | b >> 2);
            } else {
                // The word alpha << 24 | red << 16 | green << 8 | blue, little-endian.
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x];
            }
        }
    }
}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Encodes in memory, then replaces the file in one rename so no half-written picture is left.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              std::string& error) {
    std::vector<uint8_t> encoded;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    else if (ok) {
        png_set_write_fn(png, &encoded, appendToVector, nullptr);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(width) * 3 * y));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = "cannot encode " + path;
        return false;
    }
    return writeFileSafely(path, encoded.data(), encoded.size(), &error);
}

}  // namespace

int renderCommand(int argc, char** argv) {
    MovieFileOptions fileOptions = takeMovieFileOptions(argc, argv);
    RenderOptions o;
    int status = parseOptions(argc, argv, o);
    if (status >= 0) return status;

    std::vector<uint8_t> image;
    std::string error;
    if (!readMovieImage(o.file, fileOptions, image, error)) return fail(error);
    if (image.size() > 0x7FFFFFFF) return fail("render: the movie is too large");

    HeadlessHost host;
    int32_t code = 0;
    SPlayer* player = createPlayer(image.data(), int32_t(image.size()), &host, &code);
    if (!player) return fail("render: the movie was refused (error " + std::to_string(code) + ")");

    int width = o.width, height = o.height;
    if (width == 0) {
        const BoundsRect& f = player->level0.frameRect;
        long long w = (f.xmin == kEmptyMarker) ? 0 : ((long long)f.xmax - f.xmin) / 20;
        long long h = (f.xmin == kEmptyMarker) ? 0 : ((long long)f.ymax - f.ymin) / 20;
        if (w < 1 || h < 1 || w > 4096 || h > 4096) {
            destroyPlayer(player);
            return fail("render: the movie's frame size is not usable; give --size WxH");
        }
        width = int(w);
        height = int(h);
    }
    int bytes = o.depth / 8;
    int stride = (bytes * width + 3) & ~3;
    std::vector<uint8_t> pixels(size_t(stride) * height, 0);
    setQuality(player, o.quality);
    attachFrameBuffer(player, width, height, stride, o.depth, pixels.data());
    startPlayer(player);

    std::vector<uint8_t> rgb;
    int result = 0;
    for (long frame = 0; frame <= o.last; ++frame) {
        if (frame > 0) postEvent(player, kEventTick, 0, 1);  // a tick that ignores the clock
        if (frame < o.first) continue;
        toRgb(pixels, width, height, stride, o.depth, rgb);
        std::string path = o.range ? nameFor(o.out, frame) : o.out;
        if (!writePng(path, width, height, rgb, error)) {
            result = fail("render: " + error);
            break;
        }
    }
    destroyPlayer(player);
    return result;
}

}  // namespace kwatool
