// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console) in pack and
// unpack act as the window's Cancel: the command stops at its next progress event with
// platform::EAbort, which leaves the archive or the folder as it was, until the point
// where the work can no longer be undone (an install moving its files into place); from
// there on a request is refused and the work runs to its end.
#pragma once

namespace cli {

// Exit codes of a command stopped by a request: as a shell reports a process ended by
// SIGINT or SIGTERM.
inline constexpr int INTERRUPTED_EXIT_CODE = 130;
inline constexpr int TERMINATED_EXIT_CODE = 143;

class TCancelRequests {
public:
    // Takes the requests from now on (platform/interrupt_requests.h).
    TCancelRequests();

    // Raises platform::EAbort when a request has come and the work may still stop.
    void StopIfRequested() const;
    // From here on the work runs to its end. A request that came before is honoured here:
    // it raises platform::EAbort, so the work stops while it still can.
    void RefuseFromNowOn();

private:
    bool FCancellable = true;
};

// The exit code for a command that stopped with platform::EAbort.
int CancelledExitCode();

} // namespace cli
