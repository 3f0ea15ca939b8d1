#include "platform/heap_tuning.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReturnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    // A threshold that is set stays fixed: glibc no longer raises it after each free.
    constexpr int LARGE_BLOCK = 256 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
#endif
}

} // namespace platform
