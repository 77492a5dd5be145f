// Opening a movie to play for kwatool.
#include "tools/movie_player.h"

#include "tools/messages.h"
#include "tools/movie_faults.h"
#include "tools/movie_sound.h"

namespace kwatool {

// Takes a movie from command-line arguments to a running player and steps it to a requested frame.
// openMovie must succeed before the other functions that take an OpenedMovie, because they use its
// player; startMovie then shows frame 0, and playToFrame moves on from there. The shown counter
// carries the position between calls, so playToFrame can be called again with a later frame.
// finishMovie comes last and settles the exit status.
MovieFileOptions movieFileOptions(const ParsedArguments& args) {
    MovieFileOptions options;
    options.verifyDigest = !args.has("no-verify");
    return options;
}

int parseAndLoadHeader(std::string_view command, int argc, char** argv, std::span<const OptionDefinition> definitions,
                       ParsedArguments& args, MovieHeaderInfo& info) {
    // Only a successful parse makes operands[0] available for the load below. Bad arguments end
    // with the usage status, an unreadable movie with the status from fail.
    if (!parseFileArguments(command, argc, argv, definitions, args)) return kExitUsage;
    std::string error;
    if (!loadMovieHeader(args.operands[0], movieFileOptions(args), info, error)) return fail(error);
    return kExitOk;
}

OpenedMovie::~OpenedMovie() {
    // This runs before the members are destroyed, so the image, host and pixels whose addresses
    // the player was given still exist while it is torn down.
    if (player) destroyPlayer(player);
}

bool openMovie(const std::string& path, const MovieFileOptions& options, OpenedMovie& movie,
               std::string& error) {
    if (!loadMovieHeader(path, options, movie.info, error)) return false;
    const std::vector<uint8_t>& image = movie.info.image;
    int32_t code = 0;
    movie.player = createPlayer(image.data(), int32_t(image.size()), &movie.host, &code);
    if (!movie.player) {
        // The header was read above, so what is left is a movie too short to play.
        error = faultMessage(path, MovieFault::kTooShortToPlay, int64_t(image.size()));
        return false;
    }
    movie.path = path;
    movie.truncated = truncation(path, movie.info);
    // The files a movie names by URL (other movies, variables) are read from its own folder.
    const size_t slash = path.rfind('/');
    // "films/a.kwa" gives "films/", a bare "a.kwa" gives ".", and standard input has no folder, so
    // the name stays empty.
    movie.host.movieFolder = path == "-" ? "" : slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return true;
}

void attachInputFrameBuffer(OpenedMovie& movie) {
    if (movie.input.events.empty()) return;
    const BoundsRect& f = movie.player->level0.frameRect;
    if (f.xmin == kEmptyMarker) return;
    // Twenty twips make a pixel: a frame 11000 twips wide is 550 pixels, with a stride of 1100
    // bytes. The subtraction is done in long long because the difference of two coordinates may
    // not fit their own type.
    const long long width = ((long long)f.xmax - f.xmin) / 20, height = ((long long)f.ymax - f.ymin) / 20;
    // Beyond these bounds no buffer is attached and no error is raised; the largest one allowed
    // takes 4096 * 4096 * 2 bytes, or 32 MiB.
    if (width < 1 || height < 1 || width > 4096 || height > 4096) return;
    const int stride = int(width) * 2;
    movie.pixels.assign(size_t(stride) * size_t(height), 0);
    attachFrameBuffer(movie.player, int32_t(width), int32_t(height), stride, 16, movie.pixels.data());
}

void startMovie(OpenedMovie& movie) {
    startPlayer(movie.player);
    movie.shown = 0;
    if (movie.timedFrames) deliverSoundReports(movie.host, movie.player);
}

long movieFrames(const OpenedMovie& movie) { return movie.player->level0.framesScanned; }

bool playToFrame(OpenedMovie& movie, long frame, std::string& error) {
    // A movie cut short waits for data that never comes at its last complete frame.
    if (!movie.truncated.empty() && frame >= movieFrames(movie)) {
        error = faultMessage(movie.path, MovieFault::kStopsBefore, frame, movieFrames(movie));
        return false;
    }
    // Going from frame 0 to 2 posts input for 0, a tick, input for 1 and a tick; input for frame 2
    // waits for a later call. A frame already passed leaves the loop idle, as there is no way
    // back.
    for (; movie.shown < frame; ++movie.shown) {
        postInputUpTo(movie.player, movie.input, movie.shown);
        // The clock is set before the tick to the time of the frame about to be shown: with a
        // period of 100, the first tick runs at 100.
        if (movie.timedFrames) movie.host.now = int32_t((movie.shown + 1) * movie.player->level0.framePeriod);
        postEvent(movie.player, kEventTick, 0, 1);
        if (movie.timedFrames) deliverSoundReports(movie.host, movie.player);
    }
    return true;
}

std::string pastEndNote(const OpenedMovie& movie, long frame) {
    const Timeline& root = movie.player->level0.root;
    const std::string shown = std::to_string(root.currentFrame);
    long frames = movieFrames(movie);
    // Tested first, so a movie that has stopped also gets this note when the frame lies past its
    // end.
    if (frame >= frames)
        return "note: frame " + std::to_string(frame) + " is past the movie's last frame (" +
               std::to_string(frames - 1) + "); it shows frame " + shown + " of the movie";
    // A movie that stopped on the way shows where it stopped, not the frame counted to.
    if (!root.playing && root.currentFrame < frame)
        return "note: the movie stopped at its frame " + shown + " before frame " + std::to_string(frame);
    return {};
}

int finishMovie(const std::string& truncated, int status) {
    // Output is flushed before the warning is printed, and a failed write is reported as well. A
    // truncated movie then ends with kExitUnusable whatever the status was.
    status = finishOutput(status);
    if (truncated.empty()) return status;
    warn(truncated);
    return kExitUnusable;
}

}  // namespace kwatool
