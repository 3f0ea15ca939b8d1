/*
 * Turns a pending interrupt request into platform::EAbort while cancelling is still allowed, and
 * afterwards picks the exit code from the kind of request.
 */
#include "cli/cancel_requests.h"

#include "platform/errors.h"
#include "platform/interrupt_requests.h"

namespace cli {

TCancelRequests::TCancelRequests()
{
    platform::TakeInterruptRequests();
}

void TCancelRequests::StopIfRequested() const
{
    if (FCancellable && platform::InterruptRequested() != platform::TInterruptRequest::None)
        throw platform::EAbort();
}

void TCancelRequests::RefuseFromNowOn()
{
    // Checked before the flag falls: once it is false, StopIfRequested would let an earlier
    // request pass.
    StopIfRequested();
    FCancellable = false;
}

int CancelledExitCode()
{
    return platform::InterruptRequested() == platform::TInterruptRequest::Terminate ? TERMINATED_EXIT_CODE
                                                                                    : INTERRUPTED_EXIT_CODE;
}

} // namespace cli
