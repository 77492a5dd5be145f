// Seed inputs for the fuzz targets, written by the fixture builder.
#pragma once

#include <cstdint>
#include <vector>

using SeedList = std::vector<std::vector<uint8_t>>;

SeedList playerSeeds();     // movie images for fuzz_player
SeedList largePlayerSeeds();  // large movie images for long runs of fuzz_player
SeedList xmlSeeds();        // record documents for fuzz_xml
SeedList containerSeeds();  // .kwa files for fuzz_container
SeedList renderSeeds();     // mode bytes and shape bodies for fuzz_render
SeedList inputSeeds();      // movies with buttons followed by events for fuzz_input
