// Counting the heap the benchmarks use: bytes live now and the highest count since a reset.
#pragma once

#include <cstddef>

struct HeapCount {
    size_t live = 0;  // bytes of the blocks in use, with the allocator's own overhead
    size_t peak = 0;  // highest `live` since resetHeapPeak
};

HeapCount heapCount();
// Start a new peak from the bytes live now.
void resetHeapPeak();
