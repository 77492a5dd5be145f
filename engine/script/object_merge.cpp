// Merging the property sets of a clip object replayed by a rebuild into the object kept aside.
#include <cstdlib>

#include "engine/script/object.h"
#include "engine/script/script_context.h"

namespace {

// Frees an instance-name node and the further instances its chain holds.
void freeNameNode(AsObjectList& list, PropertyNode* node) {
    releaseChainedInstances(list, node->value);
    freePropertyNode(list, node);
}

// Merges fresh into kept as two sorted lists; on equal names a clip in the fresh node wins,
// otherwise the kept node stays. False (nothing changed) when memory ran out.
bool mergeSets(AsObjectList& list, PropertySet& fresh, PropertySet& kept, bool names) {
    uint32_t total = fresh.count + kept.count;
    if (total < fresh.count) return false;
    PropertyNode** merged =
        static_cast<PropertyNode**>(std::malloc(size_t(total ? total : 1) * sizeof(PropertyNode*)));
    if (!merged) return false;
    uint32_t i = 0, j = 0, n = 0;
    while (i < fresh.count || j < kept.count) {
        if (i == fresh.count) {
            merged[n++] = kept.nodes[j++];
            continue;
        }
        if (j == kept.count) {
            merged[n++] = fresh.nodes[i++];
            continue;
        }
        PropertyNode* f = fresh.nodes[i];
        PropertyNode* k = kept.nodes[j];
        int c = comparePropertyNames(f->key, f->name, k->key, k->name);
        if (c < 0) {
            merged[n++] = f;
            ++i;
        } else if (c > 0) {
            merged[n++] = k;
            ++j;
        } else {
            bool freshWins = f->value.tag == kTagClip;
            PropertyNode* loser = freshWins ? k : f;
            merged[n++] = freshWins ? f : k;
            if (names) freeNameNode(list, loser);
            else freePropertyNode(list, loser);
            ++i;
            ++j;
        }
    }
    std::free(fresh.nodes);
    std::free(kept.nodes);
    fresh = PropertySet{};
    kept.nodes = merged;
    kept.count = n;
    kept.capacity = total ? total : 1;
    return true;
}

}  // namespace

void mergeProperties(ActionInterpreter& context, AsObject* fresh, AsObject* kept) {
    if (!fresh || !kept || fresh == kept) return;
    AsObjectList& list = context.objects;
    if (fresh->properties.count > 1) {
        fresh->protoSlot = nullptr;
        if (mergeSets(list, fresh->properties, kept->properties, false)) {
            kept->protoSlot = findProperty(kept->properties, "__proto__");
        } else {
            reportOutOfMemory(list, 771);
            fresh->protoSlot = findProperty(fresh->properties, "__proto__");
        }
    }
    if (fresh->instanceNames.count > 0 &&
        !mergeSets(list, fresh->instanceNames, kept->instanceNames, true))
        reportOutOfMemory(list, 771);
    fresh->payload.node = nullptr;
    release(list, fresh);
}
