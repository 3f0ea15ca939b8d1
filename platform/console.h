// The program's command line and standard streams as the host provides them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program name, as UTF-8. On Windows they come from the wide
// command line (GetCommandLineW), so names outside the ANSI code page arrive intact;
// elsewhere they are argv as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Puts stdout and stderr in binary mode, so that what is written arrives byte for byte
// (no CR LF translation on Windows), and has a Windows console show UTF-8. std::cout then
// writes to the host's standard output through a buffer that keeps the first write that
// fails (see FinishStandardOutput). On POSIX a standard descriptor (0, 1 or 2) that was
// closed is first taken by /dev/null opened for reading only: no file the program opens
// later can become its standard output and receive what is written there, and a write to
// it still fails, as on the closed descriptor.
void PrepareStandardStreams();

// Writes out what std::cout holds; fails with "Cannot write to standard output. %s" and
// the system's text for the first write that failed when any output was lost (a full
// disk, a closed standard output). Called once the output is complete.
void FinishStandardOutput();

// True when stderr is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

} // namespace platform
