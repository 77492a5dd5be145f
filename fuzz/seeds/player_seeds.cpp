#include "fuzz/seeds/seeds.h"

SeedList playerSeeds() { return {}; }
