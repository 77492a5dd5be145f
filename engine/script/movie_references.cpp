// Functions outlive the movie that defined them (a variable of another level may hold one);
// their bodies do not.
#include "engine/script/movie_references.h"

#include <functional>

#include "engine/script/object.h"

void forgetFunctionBodies(AsObjectList& objects, const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return;
    const std::less<const uint8_t*> before;
    const uint8_t* end = data + length;
    for (AsObject* o = objects.head; o; o = o->next) {
        if (o->kind != kTagUserFunction || !o->payload.function) continue;
        FunctionRecord& f = *o->payload.function;
        if (!f.bodyStart || before(f.bodyStart, data) || !before(f.bodyStart, end)) continue;
        f.bodyStart = nullptr;
        f.bodySize = 0;
    }
}
