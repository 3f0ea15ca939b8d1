/*
 * Sets up conditions on the host: a small tmpfs volume, a named pipe, a bound local socket and a
 * command whose output can be read. The classes acquire their resource in the constructor and
 * release it in the destructor. A setup that fails throws nothing but leaves a false flag, a null
 * file or a false result.
 */
#include "platform/host_fixtures.h"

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
    // MNT_DETACH unhooks the volume at once even while files on it are open; a plain unmount would
    // fail as busy.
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
    // The path needs room for its terminating null, so a length equal to the array size is already
    // too long.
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

TCommandPipe::TCommandPipe(const std::string& commandLine) : FFile(::popen(commandLine.c_str(), "r")) {}

TCommandPipe::~TCommandPipe()
{
    Close();
}

int TCommandPipe::Close()
{
    // Makes a second call harmless, so the destructor can follow an explicit Close.
    if (FFile == nullptr)
        return -1;
    const int status = ::pclose(FFile);
    FFile = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const THostErrorCodes& HostErrorCodes()
{
    static const THostErrorCodes codes{ENOENT, ENOENT, EISDIR, EACCES, ENOTDIR, ENOTDIR, ENOSPC};
    return codes;
}

} // namespace platform::fixtures
