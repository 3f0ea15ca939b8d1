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
// (no CR LF translation on Windows), and has a Windows console show UTF-8.
void PrepareStandardStreams();

// True when stderr is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

} // namespace platform
