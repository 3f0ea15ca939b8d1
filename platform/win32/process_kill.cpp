#include "platform/process_kill.h"

#include <windows.h>

namespace platform {

void KillThisProcess()
{
    // The exit code a shell shows for a process killed with SIGKILL.
    constexpr UINT KILLED = 137;
    ::TerminateProcess(::GetCurrentProcess(), KILLED);
    ::ExitProcess(KILLED);
}

} // namespace platform
