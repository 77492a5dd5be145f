// make_seed_corpus TARGET DIR: writes the seeds of one fuzz target into DIR. The target
// fuzz_player_large names the large movies of long runs.
#include <cstdio>
#include <string>

#include "fuzz/seeds/seeds.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seed_corpus TARGET DIR\n");
        return 1;
    }
    std::string target = argv[1];
    SeedList seeds = target == "fuzz_player"      ? playerSeeds()
                     : target == "fuzz_player_large" ? largePlayerSeeds()
                     : target == "fuzz_xml"       ? xmlSeeds()
                     : target == "fuzz_container" ? containerSeeds()
                     : target == "fuzz_render"    ? renderSeeds()
                     : target == "fuzz_input"     ? inputSeeds()
                                                  : SeedList{};
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
        std::fclose(f);
    }
    return 0;
}
