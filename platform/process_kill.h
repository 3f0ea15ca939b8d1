// Ending this process the way a kill from outside ends it.
#pragma once

namespace platform {

// Ends this process at once, as SIGKILL (Windows: TerminateProcess) from another process
// would: no destructor runs, nothing is flushed or removed. Only tests that stop a run at
// an exact step ask for it.
[[noreturn]] void KillThisProcess();

} // namespace platform
