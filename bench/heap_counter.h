// Counting the heap the benchmarks use: bytes live now and the highest count since a reset.
#pragma once

#include <cstddef>

struct HeapCount {
    size_t live = 0;  // bytes of the blocks in use, with the allocator's own overhead
    size_t peak = 0;  // highest `live` since resetHeapPeak
};

// Blocks are counted only while one of these lives; take differences of counts within it (a
// block made before it and freed within it is taken off).
struct HeapCounting {
    HeapCounting();
    ~HeapCounting();
    HeapCounting(const HeapCounting&) = delete;
    HeapCounting& operator=(const HeapCounting&) = delete;
};

HeapCount heapCount();
// Start a new peak from the bytes live now.
void resetHeapPeak();
