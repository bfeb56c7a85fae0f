// Counting the heap the benchmarks use: the global operator new and delete are replaced by
// ones that add up the sizes of the blocks the C allocator hands out, each with the word of
// bookkeeping the allocator keeps in front of it.
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};
// Off outside a HeapCounting scope: the threads of the other benchmarks would all meet at
// the two counters and time that rather than the allocator.
std::atomic<bool> counting{false};

constexpr size_t kBlockHeader = sizeof(size_t);

size_t blockSize(void* block) {
    return malloc_usable_size(block) + kBlockHeader;
}

void* allocate(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    if (!counting.load(std::memory_order_relaxed)) return block;
    size_t now = live += blockSize(block);
    size_t high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return block;
}

void release(void* block) {
    if (!block) return;
    if (counting.load(std::memory_order_relaxed)) live -= blockSize(block);
    std::free(block);
}

}  // namespace

HeapCount heapCount() {
    return {live.load(), peak.load()};
}

HeapCounting::HeapCounting() {
    counting = true;
}

HeapCounting::~HeapCounting() {
    counting = false;
}

void resetHeapPeak() {
    peak = live.load();
}

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, size_t) noexcept {
    release(block);
}
void operator delete[](void* block, size_t) noexcept {
    release(block);
}
