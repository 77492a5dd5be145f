// The work meter's counter.
#include "engine/core/work_meter.h"

thread_local constinit uint64_t workChargedCounter = 0;
