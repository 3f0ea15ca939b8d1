/*
 * Connects the program to the Windows console: arguments come in as UTF-8 and output goes out as
 * raw bytes. PrepareStandardStreams sets the C streams to binary, so line feeds are not expanded,
 * switches an attached console to UTF-8, then routes std::cout. WriteToStandardOutput passes its
 * bytes straight to the system handle, which it looks up on each call.
 */
#include "platform/console.h"

#include "platform/standard_output.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>
#include <shellapi.h>

namespace platform {

namespace {

UINT OriginalConsoleOutputCodePage = 0;

void RestoreConsoleOutputCodePage()
{
    ::SetConsoleOutputCP(OriginalConsoleOutputCodePage);
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    // CommandLineToArgvW returns one block holding both the pointers and the strings, to be
    // released with LocalFree; the arguments are copied out before that happens.
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                             &::LocalFree);
    // Without a wide command line, argv in the ANSI code page is all there is.
    if (!wide)
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(win32::ToUtf8(wide.get()[i], std::wcslen(wide.get()[i])));
    return arguments;
}

void PrepareStandardStreams()
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so with both streams redirected the code
    // page is left alone.
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        OriginalConsoleOutputCodePage = ::GetConsoleOutputCP();
        // The code page belongs to the console, not to the process, and would outlive the program;
        // a normal exit puts the old one back.
        if (OriginalConsoleOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
            std::atexit(RestoreConsoleOutputCodePage);
    }
    // Files opened later get handles of their own, never the standard ones: nothing to
    // take here.
    RouteStandardOutput();
}

bool StandardErrorIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool StandardOutputIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int WriteToStandardOutput(const char* bytes, std::size_t count)
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    while (count > 0) {
        // WriteFile takes at most a DWORD's worth at a time.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(output, bytes, chunk, &written, nullptr))
            return static_cast<int>(::GetLastError());
        // A success that moved nothing would otherwise repeat this loop for ever.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        bytes += written;
        count -= written;
    }
    return 0;
}

} // namespace platform
