#include "platform/host_fixtures.h"

#include <array>
#include <cstdio>

#include <windows.h>

namespace platform::fixtures {

// Windows has no tmpfs to mount: tests that need a full volume skip.
TSmallVolume::TSmallVolume(const std::string& folder, const std::string&) : FFolder(folder) {}

TSmallVolume::~TSmallVolume() = default;

// Windows named pipes live in their own namespace (\\.\pipe\), not among files.
bool MakeNamedPipe(const std::string&)
{
    return false;
}

TLocalSocket::TLocalSocket(const std::string&) {}

TLocalSocket::~TLocalSocket() = default;

// _pclose gives the command's exit code itself.
std::optional<int> RunShellCommand(const std::string& commandLine, std::string& output)
{
    FILE* pipe = ::_popen(commandLine.c_str(), "rb");
    if (pipe == nullptr)
        return std::nullopt;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), got);
    const int status = ::_pclose(pipe);
    return status;
}

const THostErrorCodes& HostErrorCodes()
{
    static const THostErrorCodes codes{ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                                       ERROR_ACCESS_DENIED,  ERROR_DIRECTORY,      ERROR_ALREADY_EXISTS,
                                       ERROR_DISK_FULL};
    return codes;
}

} // namespace platform::fixtures
