// File-system queries and changes: existence, folders, renames, file times and MS-DOS
// attributes (the real ones on Windows; elsewhere as they map onto POSIX permissions).
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// MS-DOS attribute bits as stored in the low byte of a ZIP entry's external attributes.
inline constexpr std::uint32_t DOS_READONLY = 0x01;
inline constexpr std::uint32_t DOS_HIDDEN = 0x02;
inline constexpr std::uint32_t DOS_SYSTEM = 0x04;
inline constexpr std::uint32_t DOS_DIRECTORY = 0x10;
inline constexpr std::uint32_t DOS_ARCHIVE = 0x20;

// What makes two paths name the same file, whatever links or spellings lead there.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file a path names, links followed; none when there is no such file.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

bool FileExists(const std::string& path);      // a regular file (following links)
bool DirectoryExists(const std::string& path); // a folder (following links)

// True when something (a file, folder or link, links not followed) is at path.
bool PathExists(const std::string& path);
// True when path is a symbolic link (on Windows any reparse point: links and junctions).
bool IsSymbolicLink(const std::string& path);
// The absolute path with every link resolved, or empty when it cannot be resolved (a
// missing path, a dangling link, a loop).
std::string CanonicalPath(const std::string& path);

// Creates the folder and every missing parent; true when it exists afterwards. On
// failure, failure (when given) receives the folder and the system's error code.
bool ForceDirectories(const std::string& path, TSystemFailure* failure = nullptr);
// Creates one folder whose parent exists; true when it exists as a folder afterwards,
// also when it was there already. The host's part of ForceDirectories.
bool CreateFolder(const std::string& folder, TSystemFailure* failure);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// The size of the regular file at path (links followed), or none.
std::optional<std::int64_t> FileSizeOf(const std::string& path);
// The file's last-write time in seconds since the Unix epoch, or none.
std::optional<std::int64_t> FileLastWriteTime(const std::string& path);
// Sets the last-write time (on Windows the creation time too) and leaves the access time
// alone; false when refused.
bool SetFileLastWriteTime(const std::string& path, std::int64_t unixSeconds);

// The MS-DOS attributes a file gets when added: on Windows its attribute word (a link's
// target's); elsewhere archive, plus read-only when nobody may write it, plus hidden
// when its name starts with '.'. None when it cannot be read.
std::optional<std::uint32_t> DosAttributesOf(const std::string& path);
// Applies MS-DOS attributes: on Windows as they are; elsewhere read-only removes every
// write permission bit, and hidden, system and archive have no meaning and are
// ignored. False when refused.
bool ApplyDosAttributes(const std::string& path, std::uint32_t attributes);

class TFileStream;

// The same two for a file open as a stream, reached through its handle, not its path.
bool SetFileLastWriteTime(TFileStream& file, std::int64_t unixSeconds);
bool ApplyDosAttributes(TFileStream& file, std::uint32_t attributes);

// 0 when path is missing or is a file that may be replaced; otherwise the system's error
// code for why not. Windows: a folder, or a read-only, hidden or system file, gives
// ERROR_ACCESS_DENIED. Elsewhere: EISDIR for a folder, EACCES for anything that is not
// a regular file its owner may write.
int ReplaceRefusal(const std::string& path);

// What ReplaceRefusal gives for a file carrying these MS-DOS attributes (as extraction
// applies them): 0 when it may be replaced.
int ReplaceRefusalOfDosAttributes(std::uint32_t attributes);

class TFileStream;

// A new file about to replace the file at targetPath takes over what the host keeps
// outside the data: elsewhere than Windows the permission bits and, where allowed, the
// owner; on Windows nothing (the entry's attributes are applied afterwards). Nothing
// happens when no regular file is at targetPath.
void TakeOverPermissions(TFileStream& file, const std::string& targetPath);

} // namespace platform
