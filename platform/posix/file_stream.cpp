#include "platform/file_stream.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/posix/dos_attributes.h"
#include "platform/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Largest single read or write handed to the kernel.
constexpr std::int64_t MAX_IO_CHUNK = 1 << 30;

bool IsCreateMode(TFileOpenMode mode)
{
    return mode == TFileOpenMode::fmCreate || mode == TFileOpenMode::fmCreateExclusive;
}

[[noreturn]] void RaiseOpenFailure(const TSystemFailure& failure, TFileOpenMode mode)
{
    if (IsCreateMode(mode))
        throw EFCreateError(failure);
    throw EFOpenError(failure);
}

[[noreturn]] void RaiseOpenFailure(const std::string& path, TFileOpenMode mode, int errorCode)
{
    RaiseOpenFailure(TSystemFailure{path, errorCode}, mode);
}

// Why a file that is there is not a regular file; a folder keeps the system's own text.
TSystemFailure NotRegularFileFailure(const std::string& path, mode_t type)
{
    if (S_ISDIR(type))
        return TSystemFailure{path, EISDIR};
    if (S_ISFIFO(type))
        return TSystemFailure{path, 0, TFailureReason::NamedPipe};
    if (S_ISCHR(type) || S_ISBLK(type))
        return TSystemFailure{path, 0, TFailureReason::Device};
    if (S_ISSOCK(type))
        return TSystemFailure{path, 0, TFailureReason::Socket};
    return TSystemFailure{path, 0, TFailureReason::NotRegularFile};
}

// Opening a socket fails with "No such device or address"; name what it is instead.
TSystemFailure OpenFailure(const std::string& path, int errorCode)
{
    struct stat info {};
    if (errorCode == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return NotRegularFileFailure(path, info.st_mode);
    return TSystemFailure{path, errorCode};
}

// A lock that cannot be taken without waiting means another process has the file open.
TSystemFailure LockFailure(const std::string& path, int errorCode)
{
    if (errorCode == EWOULDBLOCK)
        return TSystemFailure{path, 0, TFailureReason::FileInUse};
    return TSystemFailure{path, errorCode};
}

// A read or write the system refused, with its fixed text; the system's code is kept.
template <typename TError>
[[noreturn]] void RaiseStreamError(const char* text, const std::string& path, int errorCode)
{
    throw TError(text, TSystemFailure{path, errorCode});
}

// A seek, size query or resize the system refused: its text, the failure kept.
[[noreturn]] void RaiseStreamError(const std::string& path, int errorCode)
{
    throw EStreamError(SystemErrorText(errorCode), TSystemFailure{path, errorCode});
}

TFileFacts FactsFrom(const struct stat& info, const std::string& path)
{
    return TFileFacts{static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      posix::DosAttributesFrom(info.st_mode, path)};
}

int OpenFlags(TFileOpenMode mode)
{
    switch (mode) {
    case TFileOpenMode::fmOpenRead:
        return O_RDONLY;
    case TFileOpenMode::fmOpenReadWrite:
        return O_RDWR;
    case TFileOpenMode::fmCreate:
        return O_RDWR | O_CREAT;
    case TFileOpenMode::fmCreateExclusive:
        return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

} // namespace

TFileStream::TFileStream(const std::string& path, TFileOpenMode mode) : FFileName(path), FHandle(-1)
{
    if (path.empty())
        RaiseOpenFailure(path, mode, ENOENT);
    // An existing read-only file, or anything but a regular file, is not replaced,
    // even by root.
    if (mode == TFileOpenMode::fmCreate) {
        if (const int refusal = ReplaceRefusal(path))
            RaiseOpenFailure(path, mode, refusal);
    }
    // Non-blocking, so that opening a FIFO or a device cannot wait; only a regular file
    // is kept, and it is switched back to blocking I/O.
    FHandle = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK, 0666);
    if (FHandle < 0)
        RaiseOpenFailure(OpenFailure(path, errno), mode);
    struct stat info {};
    const int typeError = ::fstat(FHandle, &info) != 0 ? errno : 0;
    if (typeError != 0 || !S_ISREG(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenFailure(typeError != 0 ? TSystemFailure{path, typeError} : NotRegularFileFailure(path, info.st_mode), mode);
    }
    // F_SETFL changes only the status flags (O_NONBLOCK among them) and ignores the
    // access and creation flags, so the flags opened with need not be read back first.
    if (::fcntl(FHandle, F_SETFL, OpenFlags(mode)) != 0) {
        const int error = errno;
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenFailure(path, mode, error);
    }
    const int lock = mode == TFileOpenMode::fmOpenRead ? LOCK_SH : LOCK_EX;
    if (::flock(FHandle, lock | LOCK_NB) != 0) {
        const int error = errno;
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenFailure(LockFailure(path, error), mode);
    }
    if (mode == TFileOpenMode::fmCreate && ::ftruncate(FHandle, 0) != 0) {
        const int error = errno;
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenFailure(path, mode, error);
    }
    FPosition = 0;
    // A file opened for reading keeps what the type check found; a written one changes.
    if (mode == TFileOpenMode::fmOpenRead)
        FOpenFacts = FactsFrom(info, path);
}

TFileStream::TFileStream(int handle, std::string path) : FFileName(std::move(path)), FHandle(handle) {}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    ssize_t got;
    do {
        got = ::read(FHandle, buffer, static_cast<std::size_t>(std::min(count, MAX_IO_CHUNK)));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        FPosition = -1;
        RaiseStreamError<EReadError>(SReadError, FFileName, errno);
    }
    Advance(got);
    return got;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    ssize_t put;
    do {
        put = ::write(FHandle, buffer, static_cast<std::size_t>(std::min(count, MAX_IO_CHUNK)));
    } while (put < 0 && errno == EINTR);
    if (put < 0) {
        FPosition = -1;
        RaiseStreamError<EWriteError>(SWriteError, FFileName, errno);
    }
    Advance(put);
    return put;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    if (SeekStaysAt(offset, origin))
        return FPosition;
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent)
        whence = SEEK_CUR;
    else if (origin == TSeekOrigin::soEnd)
        whence = SEEK_END;
    const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (result < 0) {
        FPosition = -1;
        RaiseStreamError(FFileName, errno);
    }
    FPosition = result;
    return result;
}

std::int64_t TFileStream::Size()
{
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        RaiseStreamError(FFileName, errno);
    return info.st_size;
}

TFileFacts TFileStream::Facts()
{
    if (FOpenFacts)
        return *FOpenFacts;
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        RaiseStreamError(FFileName, errno);
    return FactsFrom(info, FFileName);
}

void TFileStream::SetSize(std::int64_t newSize)
{
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        RaiseStreamError(FFileName, errno);
}

void TFileStream::FlushToDisk()
{
    int result;
    do {
        result = ::fsync(FHandle);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        RaiseStreamError<EWriteError>(SWriteError, FFileName, errno);
}

} // namespace platform
