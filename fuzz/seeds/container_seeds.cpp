#include "fuzz/seeds/seeds.h"

SeedList containerSeeds() { return {}; }
