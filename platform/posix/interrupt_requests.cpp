#include "platform/interrupt_requests.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

// Written by the signal handler, read by the program: lock-free, so the handler may use it.
std::atomic<int> GRequest{static_cast<int>(TInterruptRequest::None)};
static_assert(std::atomic<int>::is_always_lock_free);

// Only the first request is kept; the handler does nothing else, as befits one.
extern "C" void NoteRequest(int signal)
{
    const int request =
        static_cast<int>(signal == SIGTERM ? TInterruptRequest::Terminate : TInterruptRequest::Interrupt);
    int none = static_cast<int>(TInterruptRequest::None);
    GRequest.compare_exchange_strong(none, request);
}

void Take(int signal)
{
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = NoteRequest;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way go on: the request is looked for between them.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void TakeInterruptRequests()
{
    Take(SIGINT);
    Take(SIGTERM);
}

TInterruptRequest InterruptRequested()
{
    return static_cast<TInterruptRequest>(GRequest.load());
}

} // namespace platform
