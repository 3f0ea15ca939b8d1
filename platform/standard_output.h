// The host's standard output as std::cout reaches it: the write each host provides, and
// the buffer over it (standard_output.cpp) that keeps the first write that fails, so that
// output lost to a full disk or a closed standard output is reported instead of passing
// unnoticed. The program's side of it is in console.h.
#pragma once

#include <cstddef>

namespace platform {

// Writes all count bytes to the standard output handle. Returns 0, or the host's error
// code for the write that failed (errno on POSIX, GetLastError on Windows).
int WriteToStandardOutput(const char* bytes, std::size_t count);

// True when standard output is a terminal (a console on Windows): each line is then passed
// on as soon as it is written.
bool StandardOutputIsTerminal();

// Sends std::cout through the buffer. Called once, by PrepareStandardStreams.
void RouteStandardOutput();

} // namespace platform
