/*
 * Opens a file, turns away folders and endless devices, and hands the bytes to consume in order,
 * at most 64 KiB at a time, closing the descriptor even when consume throws.
 */
#include "platform/file_contents.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t READ_BLOCK = 64 * 1024;

[[noreturn]] void RaiseOpenFailure(const std::string& path, int errorCode)
{
    throw EFOpenError(path, errorCode);
}

// Closes the descriptor on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int handle) : FHandle(handle) {}
    ~TDescriptor() { ::close(FHandle); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Handle() const { return FHandle; }

private:
    int FHandle;
};

} // namespace

void ReadFileInBlocks(const std::string& path, const TBlockReader& consume)
{
    if (path.empty())
        RaiseOpenFailure(path, ENOENT);
    int handle;
    do {
        handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        RaiseOpenFailure(path, errno);
    const TDescriptor file(handle);
    struct stat info {};
    if (::fstat(file.Handle(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            RaiseOpenFailure(path, EISDIR);
        // A terminal is a character device too, but its input can end, so it is let through; other
        // character devices and block devices are refused before the first read.
        const bool endlessDevice = S_ISBLK(info.st_mode) || (S_ISCHR(info.st_mode) && ::isatty(file.Handle()) != 1);
        if (endlessDevice)
            throw EFOpenError(TSystemFailure{path, 0, TFailureReason::Device});
    }
    char block[READ_BLOCK];
    for (;;) {
        // A read may give less than a full block before the end, as from a pipe, so only 0 ends
        // the loop; an empty file never reaches consume.
        const ssize_t got = ::read(file.Handle(), block, sizeof block);
        if (got == 0)
            return;
        if (got < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            throw EReadError(SReadError, TSystemFailure{path, error});
        }
        consume(block, static_cast<std::size_t>(got));
    }
}

} // namespace platform
