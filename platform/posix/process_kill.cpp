#include "platform/process_kill.h"

#include <csignal>
#include <unistd.h>

namespace platform {

void KillThisProcess()
{
    ::raise(SIGKILL);
    // Not reached: SIGKILL cannot be caught or ignored.
    ::_exit(128 + SIGKILL);
}

} // namespace platform
