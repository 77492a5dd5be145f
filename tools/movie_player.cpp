// Opening a movie to play for kwatool.
#include "tools/movie_player.h"

#include "tools/messages.h"
#include "tools/movie_faults.h"

namespace kwatool {

MovieFileOptions movieFileOptions(const ParsedArguments& args) {
    MovieFileOptions options;
    options.verifyDigest = !args.has("no-verify");
    return options;
}

OpenedMovie::~OpenedMovie() {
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
    movie.truncated = truncation(path, movie.info);
    return true;
}

int finishMovie(const std::string& truncated, int status) {
    status = finishOutput(status);
    if (truncated.empty()) return status;
    warn(truncated);
    return kExitUnusable;
}

}  // namespace kwatool
