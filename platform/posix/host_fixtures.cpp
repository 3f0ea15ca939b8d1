#include "platform/host_fixtures.h"

#include <array>
#include <cstdio>

#include <cerrno>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::fixtures {

TSmallVolume::TSmallVolume(const std::string& folder, const std::string& options) : FFolder(folder)
{
    FMounted = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TSmallVolume::~TSmallVolume()
{
    if (FMounted)
        ::umount2(FFolder.c_str(), MNT_DETACH);
}

bool MakeNamedPipe(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

TLocalSocket::TLocalSocket(const std::string& path) : FHandle(::socket(AF_UNIX, SOCK_STREAM, 0))
{
    sockaddr_un address{};
    if (FHandle < 0 || path.size() >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    FBound = ::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TLocalSocket::~TLocalSocket()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::optional<int> RunShellCommand(const std::string& commandLine, std::string& output)
{
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const THostErrorCodes& HostErrorCodes()
{
    static const THostErrorCodes codes{ENOENT, ENOENT, EISDIR, EACCES, ENOTDIR, ENOTDIR, ENOSPC};
    return codes;
}

} // namespace platform::fixtures
