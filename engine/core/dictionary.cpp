// Dictionary entries by id in 128 buckets, and the export table.
#include "engine/core/dictionary.h"

#include <cstring>

#include "engine/core/loaded_movie.h"
#include "engine/core/player.h"
#include "engine/sound/sound_mixer.h"

namespace {

// Keeps a movie's characters in linked buckets chosen by the low seven bits of the id, so 5 and
// 133 share bucket 5. An entry is in a bucket until it is freed; if instances still show it, it
// moves to the movie's freedEntries list and releaseCharacterUse releases it with the last one.
// Both lists are linked through the same next field, so an entry can be in only one of them.
// Exports are a separate array that maps names to ids.
CharacterDef*& bucketOf(LoadedMovie& movie, uint16_t id) { return movie.buckets[id & 0x7F]; }

// Folds only A to Z, whatever the locale; other bytes must match exactly. The zero test follows
// the comparison, so strings of different length differ at the shorter one's end.
bool equalIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
        if (x == 0) return true;
    }
}

void releaseEntry(CharacterDef* def) {
    // No channel may go on playing a sound whose record is handed out again.
    if (def->kind == kSoundKind && def->owner && def->owner->root.player)
        stopSound(def->owner->root.player->mixer, def);
    if (def->kind == kBitmapKind && def->bitmap.decoded && def->bitmap.releaseDecoded)
        def->bitmap.releaseDecoded(def->bitmap.decoded);
    // Cleared for every kind, before the record goes back to the pool.
    def->bitmap.decoded = nullptr;
    if (def->shape.outline && def->shape.releaseOutline) def->shape.releaseOutline(def->shape.outline);
    def->shape.outline = nullptr;
    poolDelete(def);
}

}  // namespace

CharacterDef* defineCharacter(LoadedMovie& movie, uint16_t id) {
    if (findCharacter(movie, id)) return nullptr;
    CharacterDef* def = poolNew<CharacterDef>(movie.definitionPool);
    if (!def) return nullptr;
    def->owner = &movie;
    def->id = id;
    CharacterDef*& bucket = bucketOf(movie, id);
    def->next = bucket;
    bucket = def;
    return def;
}

CharacterDef* findCharacter(const LoadedMovie& movie, uint16_t id) {
    for (CharacterDef* def = movie.buckets[id & 0x7F]; def; def = def->next)
        if (def->id == id) return def;
    return nullptr;
}

void freeCharacter(LoadedMovie& movie, uint16_t id) {
    // Looks through the whole bucket first, so that a level root stops the call before anything is
    // unlinked.
    for (CharacterDef* def = bucketOf(movie, id); def; def = def->next)
        if (def->id == id && def->kind == kLevelRootKind) return;
    // link is the address of the pointer that leads to the current entry, so the head and later
    // entries unlink alike. After a removal it stays put, as it already leads to the next entry.
    CharacterDef** link = &bucketOf(movie, id);
    while (*link) {
        CharacterDef* def = *link;
        if (def->id != id) {
            link = &def->next;
            continue;
        }
        *link = def->next;
        // A freed record is reused by the next definition, so an instance still showing it
        // would draw some other character: it waits for its last use.
        if (def->useCount > 0) {
            def->freed = true;
            // Overwrites the bucket link, which is why the entry had to be unlinked first.
            def->next = movie.freedEntries;
            movie.freedEntries = def;
        } else {
            releaseEntry(def);
        }
    }
}

void releaseCharacterUse(CharacterDef* def) {
    if (!def || def->useCount <= 0) return;
    // With two uses the first call leaves 1 and returns. The second reaches 0, but releases the
    // record only if it was freed; otherwise it stays defined.
    if (--def->useCount > 0 || !def->freed || !def->owner) return;
    for (CharacterDef** link = &def->owner->freedEntries; *link; link = &(*link)->next) {
        if (*link == def) {
            *link = def->next;
            releaseEntry(def);
            return;
        }
    }
}

void clearDictionary(LoadedMovie& movie) {
    // These entries are in no bucket, so the loop below would miss them. They are released
    // whatever their use count.
    while (CharacterDef* def = movie.freedEntries) {
        movie.freedEntries = def->next;
        releaseEntry(def);
    }
    for (CharacterDef*& bucket : movie.buckets) {
        while (bucket) {
            CharacterDef* def = bucket;
            // Read before the release, which gives the record back to the pool.
            bucket = def->next;
            releaseEntry(def);
        }
    }
    movie.exportCount = 0;
}

bool exportCharacter(LoadedMovie& movie, uint16_t id, const char* name) {
    if (!name || movie.exportCount >= kExportLimit) return false;
    // Case counts here but not in findExport: "Ball" and "ball" can both be added, and a search
    // for "BALL" finds the later one.
    for (int32_t i = 0; i < movie.exportCount; ++i)
        if (std::strcmp(movie.exports[i].name, name) == 0) return false;
    movie.exports[movie.exportCount++] = ExportEntry{name, id};
    return true;
}

int32_t findExport(const LoadedMovie& movie, const char* name) {
    if (!name) return -1;
    for (int32_t i = movie.exportCount - 1; i >= 0; --i)
        if (equalIgnoringCase(movie.exports[i].name, name)) return movie.exports[i].id;
    return -1;
}
