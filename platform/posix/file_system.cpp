/*
 * Answers questions about paths and sets times and permissions through POSIX calls. Queries that
 * go through StatOf follow symbolic links and so judge a link by its target, while PathExists and
 * IsSymbolicLink use lstat and see the link itself. A refused system call comes back as false, an
 * empty optional or an empty string, not as an exception; ReplaceRefusal instead returns an errno
 * value, with 0 for no objection. The overloads that take an open stream work on its handle, so a
 * rename of the path does not affect them.
 */
#include "platform/file_system.h"
#include "platform/posix/dos_attributes.h"

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::optional<struct stat> StatOf(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

std::optional<TFileIdentity> FileIdentityOf(const std::string& path)
{
    const auto info = StatOf(path);
    if (!info)
        return std::nullopt;
    // An inode number is unique only within its device, so both are needed. Two hard links to one
    // file give equal identities.
    return TFileIdentity{static_cast<std::uint64_t>(info->st_dev), static_cast<std::uint64_t>(info->st_ino)};
}

bool FileExists(const std::string& path)
{
    const auto info = StatOf(path);
    return info && S_ISREG(info->st_mode);
}

bool DirectoryExists(const std::string& path)
{
    const auto info = StatOf(path);
    return info && S_ISDIR(info->st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat info {};
    // A link whose target is gone still counts as existing here, while FileExists and
    // DirectoryExists both say false for it.
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string CanonicalPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, hence the std::free deleter.
    // It fails if a component of the path does not exist, which gives the empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool CreateFolder(const std::string& folder, TSystemFailure* failure)
{
    if (folder.empty()) {
        if (failure)
            *failure = {folder, ENOENT};
        return false;
    }
    // A folder that is already there counts as success, even if another process made it just
    // before. Missing parent folders are not created.
    if (::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(folder)))
        return true;
    if (failure)
        *failure = {folder, errno};
    return false;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::optional<std::int64_t> FileSizeOf(const std::string& path)
{
    const auto info = StatOf(path);
    if (!info || !S_ISREG(info->st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(info->st_size);
}

std::optional<std::int64_t> FileLastWriteTime(const std::string& path)
{
    const auto info = StatOf(path);
    if (!info)
        return std::nullopt;
    return static_cast<std::int64_t>(info->st_mtim.tv_sec);
}

bool SetFileLastWriteTime(const std::string& path, std::int64_t unixSeconds)
{
    struct timespec times[2] {};
    // UTIME_OMIT leaves the access time as it is; a zeroed entry would set it to 1970.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<std::uint32_t> DosAttributesOf(const std::string& path)
{
    const auto info = StatOf(path);
    if (!info)
        return std::nullopt;
    return posix::DosAttributesFrom(info->st_mode, path);
}

namespace posix {

std::uint32_t DosAttributesFrom(mode_t mode, const std::string& path)
{
    // Read-only means that nobody has write permission; one write bit for owner, group or others
    // is enough to clear it. A file ".notes" with mode 0444 gets archive, read-only and hidden,
    // while "notes" with mode 0644 gets archive alone.
    std::uint32_t attributes = DOS_ARCHIVE;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= DOS_READONLY;
    if (ExtractFileName(path).starts_with('.'))
        attributes |= DOS_HIDDEN;
    return attributes;
}

} // namespace posix

bool ApplyDosAttributes(const std::string& path, std::uint32_t attributes)
{
    // Only read-only is acted on. Without it the file is left untouched and the call succeeds, so
    // write permission is never added here.
    if ((attributes & DOS_READONLY) == 0)
        return true;
    const auto info = StatOf(path);
    if (!info)
        return false;
    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644, and without the write bits 0444.
    const mode_t mode = info->st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    return ::chmod(path.c_str(), mode) == 0;
}

bool SetFileLastWriteTime(TFileStream& file, std::int64_t unixSeconds)
{
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    return ::futimens(file.Handle(), times) == 0;
}

bool ApplyDosAttributes(TFileStream& file, std::uint32_t attributes)
{
    if ((attributes & DOS_READONLY) == 0)
        return true;
    struct stat info {};
    if (::fstat(file.Handle(), &info) != 0)
        return false;
    const mode_t mode = info.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    return ::fchmod(file.Handle(), mode) == 0;
}

int ReplaceRefusalOfDosAttributes(std::uint32_t attributes)
{
    // Only read-only has a meaning here: it takes every write permission away.
    return (attributes & DOS_READONLY) != 0 ? EACCES : 0;
}

int ReplaceRefusal(const std::string& path)
{
    // Nothing to replace means no objection; a link that leads nowhere also ends here.
    const auto info = StatOf(path);
    if (!info)
        return 0;
    if (S_ISDIR(info->st_mode))
        return EISDIR;
    // The owner's write bit alone decides, whoever is asking: mode 0464 is refused although
    // DosAttributesFrom would not call it read-only.
    if (!S_ISREG(info->st_mode) || (info->st_mode & S_IWUSR) == 0)
        return EACCES;
    return 0;
}

void TakeOverPermissions(TFileStream& file, const std::string& targetPath)
{
    // Only an existing regular file has permissions to pass on; otherwise the new file keeps those
    // it was created with.
    const auto target = StatOf(targetPath);
    if (!target || !S_ISREG(target->st_mode))
        return;
    // Owner first: changing the owner clears set-id bits, which fchmod does not restore
    // on purpose (only the plain permission bits are taken over).
    if (::fchown(file.Handle(), target->st_uid, target->st_gid) != 0) {
        // Only a privileged process may give a file away; the new file stays ours.
    }
    ::fchmod(file.Handle(), target->st_mode & 0777);
}

} // namespace platform
