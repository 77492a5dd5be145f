// Allocator of fixed-size records in blocks, for characters, display nodes and raster records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

struct PoolBlock;

// Records are taken from the first block with a free one; blocks are released only when the
// pool is destroyed, so frame-by-frame placement never calls the general allocator.
struct RecordPool {
    int32_t recordSize = 0;       // bytes per record, link word excluded
    int32_t perBlock = 0;         // records per block
    int32_t blockLimit = 0;       // 0: no limit; otherwise the pool never holds more blocks
    int32_t blockCount = 0;
    int32_t inUse = 0;            // records handed out and not yet freed
    PoolBlock* blocks = nullptr;  // every block, for destruction
    PoolBlock* withFree = nullptr;  // blocks that have a free record
};

void initPool(RecordPool& pool, int32_t recordSize, int32_t perBlock);
// A zero-filled record, or none when no block can be had.
void* poolAlloc(RecordPool& pool);
// Returns a record to its block; none is ignored.
void poolFree(void* record);
// Releases every block; records still in use become invalid.
void destroyPool(RecordPool& pool);

// Typed records: constructed in place in a pool record and destroyed before it is returned.
template <class T>
T* poolNew(RecordPool& pool) {
    if (sizeof(T) > size_t(pool.recordSize)) return nullptr;
    void* p = poolAlloc(pool);
    return p ? new (p) T() : nullptr;
}

template <class T>
void poolDelete(T* record) {
    if (!record) return;
    record->~T();
    poolFree(record);
}
