#include "platform/interrupt_requests.h"

#include <atomic>
#include <windows.h>

namespace platform {

namespace {

std::atomic<int> GRequest{static_cast<int>(TInterruptRequest::None)};

void Note(TInterruptRequest request)
{
    int none = static_cast<int>(TInterruptRequest::None);
    GRequest.compare_exchange_strong(none, static_cast<int>(request));
}

// Runs on a thread the system starts for the event.
BOOL WINAPI NoteRequest(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Note(TInterruptRequest::Interrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        Note(TInterruptRequest::Terminate);
        // Returning would end the process now: it ends when the program has stopped, or
        // when the system's time for closing runs out.
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void TakeInterruptRequests()
{
    ::SetConsoleCtrlHandler(NoteRequest, TRUE);
}

TInterruptRequest InterruptRequested()
{
    return static_cast<TInterruptRequest>(GRequest.load());
}

} // namespace platform
