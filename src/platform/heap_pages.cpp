#include "platform/heap_pages.h"

#include <cstdint>
#include <cstdlib>  // before the test: it defines __GLIBC__

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void useLargeHeapPages() {
#if defined(__GLIBC__) && defined(__linux__)
    constexpr size_t kReserve = size_t{256} << 20;  // 100 000 atoms take about 80 MB
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    // Blocks up to 32 MB come from the heap (the file's bytes too), which grows by the whole
    // reservation at once and keeps what is freed for the next structure.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt(M_TOP_PAD, kReserve) == 0 ||
        mallopt(M_TRIM_THRESHOLD, kReserve) == 0)
        return;
    const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
    // more than the top holds: the heap grows now (volatile, or the pair is optimised away)
    void* volatile first = std::malloc(256 << 10);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(first);
    const uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
#endif
}
