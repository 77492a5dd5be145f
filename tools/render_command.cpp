// kwatool render: plays a movie from its first frame and writes frames as PNG pictures.
#include <png.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "tools/commands.h"
#include "downloads/safe_file.h"
#include "tools/messages.h"
#include "tools/movie_player.h"
#include "tools/options.h"

namespace kwatool {

namespace {

// Plays a movie forward in one pass and writes the wanted frame or range of frames as PNG
// pictures. Parsing settles all the choices before the movie is opened, except the last frame of
// "all", which is known only once the movie runs. The player draws into one shared pixel buffer;
// each wanted frame is converted from it to RGB, encoded in memory and written before play moves
// on. A failed frame ends the run, and pictures already written stay.
struct RenderOptions {
    std::string file;
    std::string out;
    long first = 0, last = 0;
    bool range = false;
    bool allFrames = false;     // --frames all: last is the movie's last frame
    int width = 0, height = 0;  // 0: the movie's size
    int quality = 2;
    int depth = 32;
};

// A picture name pattern holds exactly one integer conversion (%d, %03d, ...) and no other.
bool validPattern(const std::string& p) {
    int conversions = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        // "%%" prints a plain percent sign and takes no argument, so both characters are skipped
        // and not counted.
        if (i + 1 < p.size() && p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < p.size() && (p[j] == '0')) ++j;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
        // The name is used as a printf format with one int, so anything but digits and a d is
        // refused. The distance to the d allows three digits at most: "%03d" gives 3 and passes,
        // "%0100d" gives 5 and fails.
        if (j >= p.size() || p[j] != 'd' || j - i > 4) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::string nameFor(const std::string& pattern, long frame) {
    char buffer[4096];
    // The pattern must have passed validPattern, since it is the format itself. The cast matches
    // %d, which reads an int and not a long.
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), int(frame));
    return buffer;
}

bool hasPngExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // Lowers only the letters A to Z, so "OUT.PNG" passes whatever the locale.
    for (char& c : tail) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".png";
}

// Splits "AsepB" into two whole numbers from low to high.
bool parsePair(const std::string& text, char separator, long low, long high, long& a, long& b) {
    // Splits at the first separator. In "-1-5" that is the leading minus, which leaves an empty
    // first number, and parseInteger refuses it.
    size_t at = text.find(separator);
    return at != std::string::npos && parseInteger(std::string_view(text).substr(0, at), low, high, a) &&
           parseInteger(std::string_view(text).substr(at + 1), low, high, b);
}

bool parseOptions(int argc, char** argv, RenderOptions& o, MovieFileOptions& fileOptions,
                  std::string& input) {
    static const OptionDefinition kOptions[] = {{"output", 'o', "FILE"}, {"frame", 0, "N"},   {"frames", 0, "A-B"},
                                          {"size", 0, "WxH"},      {"quality", 0, "Q"}, {"depth", 0, "BITS"},
                                          kNoVerifyOption, kInputOption};
    ParsedArguments args;
    if (!parseFileArguments("render", argc, argv, kOptions, args) ||
        !exclusiveOptions("render", args, "frame", "frames"))
        return false;
    o.file = args.operands[0];
    fileOptions = movieFileOptions(args);
    input = args.value("input") ? *args.value("input") : std::string();
    long v = 0, b = 0;
    if (!numberOption("render", args, "frame", 0, 1000000, v)) return false;
    // Without --frame v is still 0, so the first frame is the default.
    o.first = o.last = v;
    if (const std::string* range = args.value("frames")) {
        if (*range == "all") {
            // The last frame stays unset here; renderCommand fills it in once the movie has
            // started.
            o.allFrames = true;
        } else if (!parsePair(*range, '-', 0, 1000000, v, b) || b < v) {
            usageError("render", "--frames wants A-B with 0 <= A <= B <= 1000000, or all");
            return false;
        } else {
            o.first = v, o.last = b;
        }
        // Set even for a range of one frame such as "5-5", so the output name still needs its %d.
        o.range = true;
    }
    if (const std::string* size = args.value("size")) {
        if (!parsePair(*size, 'x', 1, 4096, v, b)) {
            usageError("render", "--size wants WxH, each from 1 to 4096");
            return false;
        }
        o.width = int(v), o.height = int(b);
    }
    // Loaded with the default first, because numberOption leaves v alone when the option is
    // absent.
    v = o.quality;
    if (!numberOption("render", args, "quality", 0, 2, v)) return false;
    o.quality = int(v);
    v = o.depth;
    if (!numberOption("render", args, "depth", 16, 32, v)) return false;
    // The range check above lets values such as 24 through, so the two real choices are tested
    // here.
    if (v != 16 && v != 32) {
        usageError("render", "--depth wants 16 or 32");
        return false;
    }
    o.depth = int(v);
    if (const std::string* out = args.value("output")) o.out = *out;
    if (o.out.empty()) {
        usageError("render", "no output given (-o OUT.png)");
        return false;
    }
    if (!outputIsNotInput("render", o.file, o.out)) return false;
    if (o.out == "-") {
        // Standard output takes a single picture, with no file name to check, so the tests below
        // are passed over.
        if (!o.range) return true;
        usageError("render", "-o - writes one frame; --frames needs a name with %d (e.g. out%03d.png)");
        return false;
    }
    if (!hasPngExtension(o.out)) {
        usageError("render", o.out + ": only PNG pictures can be written; name the output .png");
        return false;
    }
    // Checked only for ranges; the name of a single frame is never used as a format and may hold
    // any percent sign.
    if (o.range && !validPattern(o.out)) {
        usageError("render", "with --frames the output name needs one %d (e.g. out%03d.png)");
        return false;
    }
    return true;
}

// Frame-buffer pixels to 8-bit RGB rows; 5- and 6-bit channels widened by bit replication.
void toRgb(const std::vector<uint8_t>& pixels, int width, int height, int stride, int depth,
           std::vector<uint8_t>& rgb) {
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Rows start a stride apart, which can be more than the pixels need, while the RGB rows
        // are packed without gaps.
        const uint8_t* row = pixels.data() + size_t(stride) * y;
        uint8_t* out = rgb.data() + size_t(width) * 3 * y;
        for (int x = 0; x < width; ++x, out += 3) {
            if (depth == 16) {
                uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                // Repeating the top bits in the low ones makes the full range reachable: 31
                // becomes 248 + 7 = 255, 16 becomes 128 + 4 = 132, and 0 stays 0. A shift alone
                // would leave white at 248.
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
    // This is the pointer that writePng gave to png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Encodes in memory, then replaces the file in one rename so no half-written picture is left.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              std::string& error) {
    std::vector<uint8_t> encoded;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Volatile, so that its value can be relied on after libpng has jumped back.
    volatile bool ok = png && info;
    // On an error libpng jumps back here and setjmp returns a second time, now nonzero, which
    // sends control to the cleanup. The call must stay in this function, as its stack frame has to
    // be alive when the jump comes.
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
    // Runs after success and failure alike, and accepts null pointers when creation failed.
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = "cannot encode " + path;
        return false;
    }
    return writeOutputFile(path, encoded.data(), encoded.size(), error);
}

// A line on a terminal that says how far a long render has come; nothing when standard error
// is not a terminal or the render is quick.
class Progress {
public:
    explicit Progress(long total) : total_(total), start_(now()), shown_(false), last_(0), terminal_(isatty(2)) {}
    // Finishes the line on early returns too.
    ~Progress() { end(); }
    // Ends the line, so that what is printed next starts on a line of its own.
    void end() {
        if (shown_) std::fputc('\n', stderr);
        // Cleared so that a second call, such as the destructor's after an explicit end, prints no
        // extra line break.
        shown_ = false;
    }
    void frameDone(long done) {
        if (!terminal_) return;
        double t = now() - start_;
        // Silent for the first two seconds, then at most four updates a second, so printing does
        // not slow the render.
        if (t < 2.0 || t - last_ < 0.25) return;
        last_ = t;
        shown_ = true;
        // The carriage return writes over the previous text. The rate is the average since the
        // start: 60 frames after 3 s show as 20.0 fps.
        std::fprintf(stderr, "\rkwatool: frame %ld of %ld, %.1f fps ", done, total_, done / t);
    }

private:
    static double now() {
        timespec ts;
        // The monotonic clock is not moved by changes to the system time, which would upset the
        // waits and the rate.
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
    long total_;
    double start_;
    bool shown_;
    double last_;
    bool terminal_;
};

}  // namespace

int renderCommand(int argc, char** argv) {
    MovieFileOptions fileOptions;
    RenderOptions o;
    std::string inputPath;
    if (!parseOptions(argc, argv, o, fileOptions, inputPath)) return kExitUsage;

    OpenedMovie movie;
    std::string error;
    // The input events are read into the movie before it is opened, so a bad input file fails
    // before any playing.
    if (!inputPath.empty() && !readInputFile(inputPath, o.file, movie.input, error)) return fail(error);
    if (!openMovie(o.file, fileOptions, movie, error)) return fail(error);
    SPlayer* player = movie.player;

    int width = o.width, height = o.height;
    // Zero means --size was not given, as a parsed size is at least 1 and sets both sides.
    if (width == 0) {
        const BoundsRect& f = player->level0.frameRect;
        // The bounds are in twentieths of a pixel: a width of 11000 is 550 pixels. The 64-bit
        // difference cannot overflow on extreme bounds, and an empty rectangle counts as 0 and is
        // refused below.
        long long w = (f.xmin == kEmptyMarker) ? 0 : ((long long)f.xmax - f.xmin) / 20;
        long long h = (f.xmin == kEmptyMarker) ? 0 : ((long long)f.ymax - f.ymin) / 20;
        if (w < 1 || h < 1 || w > 4096 || h > 4096)
            return fail(o.file + ": the movie's frame size is not usable; give --size WxH");
        width = int(w);
        height = int(h);
    }
    int bytes = o.depth / 8;
    // Rounds a row up to a multiple of 4 bytes: 5 pixels at 16 bits are 10 bytes and take 12. At
    // 32 bits nothing is added.
    int stride = (bytes * width + 3) & ~3;
    // Must not be resized from here on, because its address is handed out below and a new
    // allocation would leave that pointer stale.
    std::vector<uint8_t> pixels(size_t(stride) * height, 0);
    setQuality(player, o.quality);
    attachFrameBuffer(player, width, height, stride, o.depth, pixels.data());
    // Device text (the lyrics band) is drawn into the same pixels, at each frame's time.
    movie.host.frame = FrameBufferView{pixels.data(), width, height, stride, o.depth};
    movie.timedFrames = true;
    // Quality, frame buffer and timing are set before this, so the first frame is already drawn
    // with them.
    startMovie(movie);
    // Frames count from 0, so 120 frames end at 119. A movie that reports none still gets frame 0.
    if (o.allFrames) o.last = std::max(0L, movieFrames(movie) - 1);

    std::vector<uint8_t> rgb;
    Progress progress(o.last - o.first + 1);
    // The same movie plays on from one frame to the next, so the frames must be asked for in
    // rising order.
    for (long frame = o.first; frame <= o.last; ++frame) {
        std::string path = o.range ? nameFor(o.out, frame) : o.out;
        int status = kExitOk;
        if (!playToFrame(movie, frame, error)) {
            // The name is tested for each frame, because a pattern that differs from the input's
            // name can still expand to it, as "m%d.png" does to "m3.png".
            status = kExitUnusable;
        } else if (sameFile(o.file, path)) {
            status = kExitUsage;
        } else {
            toRgb(pixels, width, height, stride, o.depth, rgb);
            if (!writePng(path, width, height, rgb, error)) status = kExitUnusable;
        }
        if (status != kExitOk) {
            progress.end();  // the message on a line of its own
            if (status == kExitUsage) return outputIsNotInput("render", o.file, path) ? kExitOk : kExitUsage;
            return fail(error);
        }
        progress.frameDone(frame - o.first + 1);
    }
    // Closes the progress line before the warnings, which would otherwise be printed onto it.
    progress.end();
    if (std::string note = pastEndNote(movie, o.last); !note.empty()) warn(note);
    if (std::string note = unpostedNote(movie.input, o.last); !note.empty()) warn(note);
    return finishMovie(movie.truncated, kExitOk);
}

}  // namespace kwatool
