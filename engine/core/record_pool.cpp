// Fixed-size record allocator: blocks of records, each record preceded by its block's address.
#include "engine/core/record_pool.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Hands out zero-filled records of one size from malloc'ed blocks. The word in front of a record
// has two uses: while the slot is free it links to the next free slot, and while the record is in
// use it holds the block's address, so poolFree needs nothing but the record. poolAlloc takes from
// the head of the pool's withFree list, which holds just the blocks with a free slot. Blocks point
// back at their RecordPool, so the pool must stay at one address while it owns blocks.
struct PoolBlock {
    RecordPool* pool;
    PoolBlock* next;          // every block of the pool
    PoolBlock* nextWithFree;  // blocks with a free record
    void* freeList;           // free slots, linked through their first word
    int32_t freeCount;
    bool onFreeList;
};

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

// Next multiple of kAlign, with exact multiples unchanged: if kAlign is 16, 20 gives 32 and 32
// stays 32.
size_t roundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// A slot is a link word followed by the record, padded so that records stay aligned.
size_t slotSize(const RecordPool& pool) { return roundUp(kAlign + size_t(pool.recordSize)); }
size_t headerSize() { return roundUp(sizeof(PoolBlock)); }

void** slotLink(void* slot) { return static_cast<void**>(slot); }
void* slotRecord(void* slot) { return static_cast<char*>(slot) + kAlign; }
void* recordSlot(void* record) { return static_cast<char*>(record) - kAlign; }

PoolBlock* newBlock(RecordPool& pool) {
    if (pool.blockLimit > 0 && pool.blockCount >= pool.blockLimit) return nullptr;
    size_t slot = slotSize(pool);
    auto* raw = static_cast<char*>(std::malloc(headerSize() + slot * size_t(pool.perBlock)));
    if (!raw) return nullptr;
    auto* block = reinterpret_cast<PoolBlock*>(raw);
    block->pool = &pool;
    block->next = pool.blocks;
    block->nextWithFree = pool.withFree;
    block->freeList = nullptr;
    block->freeCount = pool.perBlock;
    block->onFreeList = true;
    char* slots = raw + headerSize();
    // Pushing from the last slot down leaves slot 0 at the head, so a fresh block is handed out in
    // address order.
    for (int32_t i = pool.perBlock - 1; i >= 0; --i) {
        void* s = slots + slot * size_t(i);
        *slotLink(s) = block->freeList;
        block->freeList = s;
    }
    pool.blocks = block;
    pool.withFree = block;
    ++pool.blockCount;
    return block;
}

}  // namespace

// Old blocks go first because their slots were sized for the old recordSize; clearing a larger
// record in them would run past the slot. blockLimit is kept.
void initPool(RecordPool& pool, int32_t recordSize, int32_t perBlock) {
    destroyPool(pool);
    pool.recordSize = recordSize > 0 ? recordSize : 1;
    pool.perBlock = perBlock > 0 ? perBlock : 1;
}

void* poolAlloc(RecordPool& pool) {
    if (pool.perBlock <= 0) return nullptr;
    PoolBlock* block = pool.withFree;
    if (!block) block = newBlock(pool);
    if (!block) return nullptr;
    void* slot = block->freeList;
    // The link must be read before the next line overwrites it with the block's address.
    block->freeList = *slotLink(slot);
    *slotLink(slot) = block;
    // The block is the head of withFree here, so a block that has just filled up is unlinked in
    // one step.
    if (--block->freeCount == 0) {
        pool.withFree = block->nextWithFree;
        block->nextWithFree = nullptr;
        block->onFreeList = false;
    }
    ++pool.inUse;
    void* record = slotRecord(slot);
    std::memset(record, 0, size_t(pool.recordSize));
    return record;
}

void poolFree(void* record) {
    if (!record) return;
    void* slot = recordSlot(record);
    auto* block = static_cast<PoolBlock*>(*slotLink(slot));
    RecordPool& pool = *block->pool;
    *slotLink(slot) = block->freeList;
    block->freeList = slot;
    ++block->freeCount;
    --pool.inUse;
    // Only a block that was full has left the list; linking one that is still on it would make the
    // list loop.
    if (!block->onFreeList) {
        block->nextWithFree = pool.withFree;
        pool.withFree = block;
        block->onFreeList = true;
    }
}

void destroyPool(RecordPool& pool) {
    PoolBlock* b = pool.blocks;
    while (b) {
        PoolBlock* next = b->next;
        std::free(b);
        b = next;
    }
    pool.blocks = nullptr;
    pool.withFree = nullptr;
    pool.blockCount = 0;
    pool.inUse = 0;
}
