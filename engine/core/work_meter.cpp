// The work meter: one counter per thread, which is one counter per player host.
#include "engine/core/work_meter.h"

namespace {

thread_local uint64_t charged = 0;

}  // namespace

void chargeWork(uint64_t sixteenths) { charged += sixteenths; }

uint64_t workCharged() { return charged; }
