#include "platform/directory_handle.h"

#include "platform/file_system.h"
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// name, looked up in folder without following a link, is the file open as file.
bool SameFile(int folder, const std::string& name, int file)
{
    struct stat named {};
    struct stat opened {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

} // namespace

TDirectoryHandle::TDirectoryHandle(THandle handle, std::string path) : FHandle(handle), FPath(std::move(path)) {}

TDirectoryHandle::TDirectoryHandle(TDirectoryHandle&& other) noexcept
    : FHandle(other.FHandle), FPath(std::move(other.FPath))
{
    other.FHandle = -1;
}

TDirectoryHandle& TDirectoryHandle::operator=(TDirectoryHandle&& other) noexcept
{
    if (this != &other) {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = other.FHandle;
        FPath = std::move(other.FPath);
        other.FHandle = -1;
    }
    return *this;
}

TDirectoryHandle::~TDirectoryHandle()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

TDirectoryHandle TDirectoryHandle::Open(const std::string& path, bool create)
{
    const std::string absolute = AbsoluteFolder(path);
    if (create) {
        // A name taken by something that is no folder is left to open below, which says
        // what it is (ENOTDIR; ENOENT for a link that leads nowhere).
        TSystemFailure failure;
        if (!ForceDirectories(absolute, &failure) && failure.Code != EEXIST)
            throw EDirectoryError(FailureFor(absolute, failure));
    }
    const int handle = ::open(absolute.c_str(), FOLDER_FLAGS);
    if (handle < 0)
        throw EDirectoryError(TSystemFailure{absolute, errno});
    return TDirectoryHandle(handle, absolute);
}

std::string TDirectoryHandle::ChildPath(const std::string& name) const
{
    return IncludeTrailingPathDelimiter(FPath) + name;
}

std::string TDirectoryHandle::CanonicalPath() const
{
    char resolved[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(FHandle);
    const ssize_t length = ::readlink(self.c_str(), resolved, PATH_MAX);
    if (length > 0 && resolved[0] == '/')
        return std::string(resolved, static_cast<std::size_t>(length));
    char* real = ::realpath(FPath.c_str(), resolved);
    return real != nullptr ? std::string(real) : std::string();
}

std::optional<TDirectoryHandle> TDirectoryHandle::OpenFolder(const std::string& name, bool create) const
{
    // A few rounds: a folder made here may be removed or replaced again by a rival.
    for (int attempt = 0;; ++attempt) {
        const int handle = ::openat(FHandle, name.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
        if (handle >= 0)
            return TDirectoryHandle(handle, ChildPath(name));
        int error = errno;
        if (error == ENOENT && create && attempt < 4) {
            if (::mkdirat(FHandle, name.c_str(), 0777) == 0 || errno == EEXIST)
                continue;
            error = errno;
        }
        struct stat info {};
        if ((error == ELOOP || error == ENOTDIR) && ::fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            return std::nullopt;
        throw EDirectoryError(TSystemFailure{ChildPath(name), error});
    }
}

std::string TDirectoryHandle::ReadLink(const std::string& name) const
{
    char text[PATH_MAX + 1];
    const ssize_t length = ::readlinkat(FHandle, name.c_str(), text, PATH_MAX);
    if (length < 0)
        throw EDirectoryError(TSystemFailure{ChildPath(name), errno});
    return std::string(text, static_cast<std::size_t>(length));
}

std::unique_ptr<TFileStream> TDirectoryHandle::CreateNewFile(const std::string& name) const
{
    auto file = CreateOwnNewFile(name);
    if (!file)
        return nullptr;
    // Writers hold an exclusive lock, as TFileStream's own create modes do: it tells a
    // file in use from a leftover (RemoveUnusedFile). Until the lock is taken the new
    // file looks like a leftover: a remover may have locked or removed it already, and
    // then the name is not ours.
    if (::flock(file->Handle(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return nullptr;
        throw EFCreateError(ChildPath(name), errno);
    }
    // A remover that took the file before the lock unlinked it before letting go: the
    // file then has no name left (its name may lead to another file by now).
    struct stat info {};
    if (::fstat(file->Handle(), &info) != 0 || info.st_nlink == 0)
        return nullptr;
    return file;
}

std::unique_ptr<TFileStream> TDirectoryHandle::CreateOwnNewFile(const std::string& name) const
{
    const int handle = ::openat(FHandle, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle < 0) {
        if (errno == EEXIST)
            return nullptr;
        throw EFCreateError(ChildPath(name), errno);
    }
    return std::make_unique<TFileStream>(handle, ChildPath(name));
}

void TDirectoryHandle::RenameHeldFile(const TFileStream&, const std::string& from, const std::string& to) const
{
    // The lock stays on the file across the rename, so no remover can take the name from
    // under it: from still leads to the file.
    if (::renameat(FHandle, from.c_str(), FHandle, to.c_str()) != 0)
        throw EFCreateError(ChildPath(to), errno);
}

bool TDirectoryHandle::RemoveHeldFile(const TFileStream&, const std::string& name) const
{
    return ::unlinkat(FHandle, name.c_str(), 0) == 0;
}

bool TDirectoryHandle::RemoveUnusedFile(const std::string& name) const
{
    const int handle = ::openat(FHandle, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    // Unused: a regular file whose lock nobody holds. Once the lock is ours nobody else
    // can rename or remove the file, but the name may already lead elsewhere (the
    // holder renamed its file away and let go of it, and a new file took the name):
    // only a name that still leads to the locked file is removed.
    struct stat info {};
    const bool unused = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) &&
                        ::flock(handle, LOCK_EX | LOCK_NB) == 0 && SameFile(FHandle, name, handle);
    const bool removed = unused && ::unlinkat(FHandle, name.c_str(), 0) == 0;
    ::close(handle);
    return removed;
}

int TDirectoryHandle::ReplaceRefusal(const std::string& name, bool& exists) const
{
    std::optional<TFilePermissions> permissions;
    return ReplaceRefusal(name, exists, permissions);
}

int TDirectoryHandle::ReplaceRefusal(const std::string& name, bool& exists,
                                     std::optional<TFilePermissions>& permissions) const
{
    // A link is judged by what it leads to, as for a path: the check only reads, and a
    // link itself is replaced by the rename, never written through. One that leads nowhere
    // is there all the same.
    struct stat info {};
    exists = ::fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists || (S_ISLNK(info.st_mode) && ::fstatat(FHandle, name.c_str(), &info, 0) != 0))
        return 0;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)
        return EACCES;
    permissions = TFilePermissions{info.st_uid, info.st_gid, static_cast<std::uint32_t>(info.st_mode)};
    return 0;
}

void TDirectoryHandle::TakeOverPermissions(TFileStream& file, const std::string& name) const
{
    struct stat target {};
    if (::fstatat(FHandle, name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode))
        TakeOverPermissions(file, TFilePermissions{target.st_uid, target.st_gid, static_cast<std::uint32_t>(target.st_mode)});
}

void TDirectoryHandle::TakeOverPermissions(TFileStream& file, const TFilePermissions& permissions) const
{
    struct stat made {};
    if (::fstat(file.Handle(), &made) != 0)
        return;
    // Only what differs is changed: most files of an update have the owner and the
    // permissions a new file gets anyway. Owner first: changing the owner clears set-id
    // bits, which fchmod does not restore on purpose (only the plain permission bits are
    // taken over).
    if ((made.st_uid != permissions.Owner || made.st_gid != permissions.Group) &&
        ::fchown(file.Handle(), permissions.Owner, permissions.Group) != 0) {
        // Only a privileged process may give a file away; the new file stays ours.
    }
    if ((made.st_mode & 07777) != (permissions.Mode & 0777))
        ::fchmod(file.Handle(), permissions.Mode & 0777);
}

bool TDirectoryHandle::Exists(const std::string& name) const
{
    struct stat info {};
    return ::fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void TDirectoryHandle::MoveClosedFile(const std::string& from, const std::string& to) const
{
    if (::renameat(FHandle, from.c_str(), FHandle, to.c_str()) != 0)
        throw EFCreateError(ChildPath(to), errno);
}

bool TDirectoryHandle::MoveClosedFileIfFree(const std::string& from, const std::string& to) const
{
    if (::renameat2(FHandle, from.c_str(), FHandle, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw EFCreateError(ChildPath(to), errno);
    // A file system without the no-replace move: a look, then a plain move.
    if (Exists(to))
        return false;
    MoveClosedFile(from, to);
    return true;
}

bool TDirectoryHandle::ExchangeClosedFiles(const std::string& first, const std::string& second) const
{
#ifdef RENAME_EXCHANGE
    if (::renameat2(FHandle, first.c_str(), FHandle, second.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    // EINVAL: a file system without the swap; EXDEV: one that cannot swap these two (an
    // overlay, for a folder of its lower layer). Two moves do for these.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EXDEV)
        throw EFCreateError(ChildPath(second), errno);
#endif
    return false;
}

bool TDirectoryHandle::RemoveClosedFile(const std::string& name) const
{
    return ::unlinkat(FHandle, name.c_str(), 0) == 0;
}

bool TDirectoryHandle::RemoveEmptyFolder(const std::string& name) const
{
    return ::unlinkat(FHandle, name.c_str(), AT_REMOVEDIR) == 0;
}

int TDirectoryHandle::InUseRefusal(const std::string&) const
{
    // A file open elsewhere is moved all the same; its readers keep what they opened.
    return 0;
}

std::unique_ptr<TFileStream> TDirectoryHandle::HoldFile(const std::string& name) const
{
    for (;;) {
        const int handle = ::openat(FHandle, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle < 0)
            throw EFCreateError(ChildPath(name), errno);
        auto file = std::make_unique<TFileStream>(handle, ChildPath(name));
        struct stat info {};
        if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
            throw EFCreateError(ChildPath(name), EACCES);
        int locked;
        while ((locked = ::flock(handle, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0)
            throw EFCreateError(ChildPath(name), errno);
        // The holder before us may have removed the file before it let go of it, and
        // another process may have made a new one under the name since.
        if (SameFile(FHandle, name, handle))
            return file;
    }
}

std::optional<TFileMark> TDirectoryHandle::MarkOf(const std::string& name) const
{
    struct stat info {};
    if (::fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw EFCreateError(ChildPath(name), errno);
    }
    return TFileMark{{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
                     static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_nlink)};
}

TFileMark TDirectoryHandle::MarkOfHeld(TFileStream& file) const
{
    return platform::MarkOf(file);
}

void TDirectoryHandle::FlushToDisk() const
{
    int result;
    while ((result = ::fsync(FHandle)) != 0 && errno == EINTR) {
    }
    if (result != 0)
        throw EFCreateError(FPath, errno);
}

void TDirectoryHandle::FlushFileSystem() const
{
#ifdef __linux__
    if (::syncfs(FHandle) != 0)
        throw EFCreateError(FPath, errno);
#endif
}

} // namespace platform
