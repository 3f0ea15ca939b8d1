// Requests from outside to stop the program: Ctrl-C and SIGTERM on POSIX; Ctrl-C,
// Ctrl-Break and closing the console window on Windows. Once taken, a request no longer
// ends the process at once: it is only noted, and the program looks for it where it may
// stop (compactador-cli's progress event raises platform::EAbort, as the window's Cancel
// does), so that whatever it started is undone, or finished where it can no longer be
// undone. A second request is noted the same way and ends nothing either.
#pragma once

namespace platform {

enum class TInterruptRequest {
    None,
    Interrupt, // Ctrl-C (SIGINT), Ctrl-Break
    Terminate, // SIGTERM; on Windows the console window being closed
};

// Takes the requests from now on, for the rest of the process. A request the process was
// started to ignore (POSIX: a signal ignored on entry, as a shell does for a job it puts in
// the background) stays ignored. On Windows, closing the console ends the process once
// the handler returns or the system's time runs out, so the handler waits: the process
// ends when the program does, having stopped as for any other request.
void TakeInterruptRequests();

// The first request noted since TakeInterruptRequests, or None. Safe to ask from any thread.
TInterruptRequest InterruptRequested();

} // namespace platform
