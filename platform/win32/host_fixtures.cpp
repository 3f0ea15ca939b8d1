#include "platform/host_fixtures.h"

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

TCommandPipe::TCommandPipe(const std::string& commandLine) : FFile(::_popen(commandLine.c_str(), "rb")) {}

TCommandPipe::~TCommandPipe()
{
    Close();
}

// _pclose gives the command's exit code itself.
int TCommandPipe::Close()
{
    if (FFile == nullptr)
        return -1;
    const int status = ::_pclose(FFile);
    FFile = nullptr;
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
