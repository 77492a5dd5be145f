#include "fuzz/seeds/seeds.h"

SeedList xmlSeeds() { return {}; }
