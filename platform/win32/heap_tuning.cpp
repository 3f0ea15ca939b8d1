#include "platform/heap_tuning.h"

namespace platform {

void ReturnLargeBlocksToTheSystem()
{
    // The process heap gives blocks of about a MiB and more their own virtual memory and
    // frees it with them.
}

} // namespace platform
