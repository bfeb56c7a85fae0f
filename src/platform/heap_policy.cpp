// The heap's treatment of large blocks; see heap_policy.h.
#include "platform/heap_policy.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void giveLargeBlocksBack() {
#if defined(__GLIBC__)
    // a fixed threshold: glibc otherwise raises it to the largest block freed so far
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
