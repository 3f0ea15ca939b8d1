// File-system queries and changes: existence, folders, file times and MS-DOS attributes
// as they map onto POSIX permissions.
#pragma once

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

// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& path);

// The file's last-write time in seconds since the Unix epoch, or none.
std::optional<std::int64_t> FileLastWriteTime(const std::string& path);
// Sets the last-write time and leaves the access time alone; false when refused.
bool SetFileLastWriteTime(const std::string& path, std::int64_t unixSeconds);

// The MS-DOS attributes a file gets when added: archive, plus read-only when nobody may
// write it, plus hidden when its name starts with '.'. None when it cannot be read.
std::optional<std::uint32_t> DosAttributesOf(const std::string& path);
// Applies MS-DOS attributes: read-only removes every write permission bit; hidden,
// system and archive have no POSIX meaning and are ignored. False when refused.
bool ApplyDosAttributes(const std::string& path, std::uint32_t attributes);

class TFileStream;

// The same two for a file open as a stream, reached through its handle, not its path.
bool SetFileLastWriteTime(TFileStream& file, std::int64_t unixSeconds);
bool ApplyDosAttributes(TFileStream& file, std::uint32_t attributes);

// 0 when path is missing or is a regular file its owner may write; otherwise the errno
// value for why it cannot be replaced (EISDIR for a folder, EACCES otherwise).
int ReplaceRefusal(const std::string& path);

// Moves the file at source over target in one step: target names either its old file or
// the new one, never a partial file. An existing target is replaced (a link there is
// replaced, not followed). A failure raises EFCreateError naming the target:
// "Cannot create file "%s". %s".
void MoveFileReplacing(const std::string& source, const std::string& target);

} // namespace platform
