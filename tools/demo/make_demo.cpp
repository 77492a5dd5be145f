// Writes the bundled demo movie into the folder given on the command line.
#include <cstdio>
#include <string>

#include "tests/support/movie_builder.h"

using namespace fixture;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo FOLDER\n");
        return 1;
    }
    MovieBuilder movie;
    movie.tag(kSetBackgroundColor, Writer().rgb(0x20, 0x40, 0x80).take());
    for (int i = 0; i < 4; ++i) movie.showFrame();
    std::string path = std::string(argv[1]) + "/demo.movie";
    if (!writeFile(path, movie.build())) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
