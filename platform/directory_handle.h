// An open folder through which the names directly inside it are reached. Nothing below
// the folder is looked up by path again, so a folder that is renamed, or replaced by a
// link, after it was opened cannot redirect what is created through its handle. Walking
// a path one name at a time from an open handle, and opening each folder without
// following a link, makes the check "no link leads outside" and the creation one step.
//
// Files written beside a target and moved over it (zip/archive/replacement_file.h) are
// held from their creation until they are renamed or removed, and only the holder renames
// or removes them: a process taking a name over from a process that was killed removes
// it only while it holds the file itself and the name still leads to that file, so nobody
// removes or replaces a file that is still being written, or renames a file that is not
// its own into place.
//
// Hosts provide it like this:
// - POSIX: a descriptor opened with O_DIRECTORY; children through openat (O_NOFOLLOW),
//   mkdirat, fstatat (AT_SYMLINK_NOFOLLOW), readlinkat, renameat and unlinkat. A new file
//   is held with an exclusive flock from its creation through its rename; whoever takes
//   the lock of a file nobody holds checks that the name still leads to the locked file
//   (device and inode) before it removes it, and unlinks it before it lets go; the
//   creator, after locking its own new file, checks that the file still has a name, since
//   a remover may have taken it in the instant between.
// - Windows: a folder HANDLE opened with FILE_FLAG_BACKUP_SEMANTICS |
//   FILE_FLAG_OPEN_REPARSE_POINT and without FILE_SHARE_DELETE, so that no folder on the
//   walked way can be renamed, removed or replaced by a link while it is held; children
//   are then reached by their full path below it. A reparse point (symbolic link or
//   junction) is reported as a link and not followed: ReadLink refuses, so an entry
//   whose way passes through one is refused as leaving the destination. A new file is
//   created and held without any sharing, renamed through its own handle
//   (FileRenameInfo) and removed through a handle (delete disposition), so no other
//   process can open it in between and no name is looked up twice.
//
// A file held with HoldFile (an install's record) is held the same way: POSIX an
// exclusive flock, waited for; Windows an open without sharing, tried again until it
// succeeds.
#pragma once

#include "platform/errors.h"
#include "platform/file_mark.h"
#include "platform/file_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A folder that cannot be opened or created: "Cannot create the folder "%s". %s", from
// the failure (its path and why).
class EDirectoryError : public EFileError {
public:
    explicit EDirectoryError(TSystemFailure failure);
};

// What a new file takes over from the regular file it replaces (TakeOverPermissions):
// POSIX its owner and permission bits; Windows nothing (a new file gets its folder's
// rights, and the attributes come from the entry).
struct TFilePermissions {
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    std::uint32_t Mode = 0;
};

class TDirectoryHandle {
public:
#ifdef _WIN32
    using THandle = void*; // a Win32 HANDLE
#else
    using THandle = int; // a file descriptor
#endif

    // Opens the folder at path; links within path are followed (the caller chose it).
    // With create, the folder and every missing parent are created first. A failure
    // raises EDirectoryError naming the absolute path.
    static TDirectoryHandle Open(const std::string& path, bool create);

    TDirectoryHandle(TDirectoryHandle&& other) noexcept;
    TDirectoryHandle& operator=(TDirectoryHandle&& other) noexcept;
    TDirectoryHandle(const TDirectoryHandle&) = delete;
    TDirectoryHandle& operator=(const TDirectoryHandle&) = delete;
    ~TDirectoryHandle();

    // The absolute path the folder was reached by, for messages only.
    const std::string& Path() const { return FPath; }
    // Path() joined with a name inside the folder.
    std::string ChildPath(const std::string& name) const;
    // The folder's absolute path with every link resolved, as the host knows it now;
    // empty when it cannot be told.
    std::string CanonicalPath() const;

    // The child folder name, opened without following a link: none when name is a link
    // (of any kind, also one to a folder). With create, a missing folder is made first.
    // Any other failure (missing without create, not a folder, no rights) raises
    // EDirectoryError naming the child.
    std::optional<TDirectoryHandle> OpenFolder(const std::string& name, bool create) const;
    // The text of the link name (not resolved); EDirectoryError when it is no link.
    std::string ReadLink(const std::string& name) const;

    // A new file name that must not exist yet (a link there is not followed), created and
    // held for exclusive writing; none when the name is taken (something of that name
    // exists already, or another process removed the new file before it was held). Any
    // other failure raises EFCreateError naming the child.
    std::unique_ptr<TFileStream> CreateNewFile(const std::string& name) const;
    // The same for a name that is the caller's alone (an install's names hold a token of
    // its own, and only the holder of its record acts on them): nobody else removes or
    // takes it over, so no lock tells the new file from a leftover, and none is taken.
    // None when the name is taken; any other failure raises EFCreateError naming the child.
    std::unique_ptr<TFileStream> CreateOwnNewFile(const std::string& name) const;
    // Moves file, made as from by CreateNewFile and still held, over to in this folder in
    // one step; an existing to is replaced (a link there is replaced, not followed). The
    // file stays held until file is closed. A failure raises EFCreateError naming to.
    void RenameHeldFile(const TFileStream& file, const std::string& from, const std::string& to) const;
    // Removes file, made as name by CreateNewFile and still held: nobody else can have
    // taken the name meanwhile. False when it could not be removed.
    bool RemoveHeldFile(const TFileStream& file, const std::string& name) const;
    // Removes the regular file name only when nobody holds it (a leftover of a process
    // that was killed): true when it was removed.
    bool RemoveUnusedFile(const std::string& name) const;
    // 0 when name is missing or is a file that may be replaced; otherwise the system's
    // error code for why not, as platform::ReplaceRefusal (file_system.h) gives it.
    int ReplaceRefusal(const std::string& name) const;
    // The same, and exists receives whether anything is named name, from the same look.
    int ReplaceRefusal(const std::string& name, bool& exists) const;
    // The same, and permissions what a new file would take over from the regular file
    // found there (none where nothing is, or the host keeps nothing to take over).
    int ReplaceRefusal(const std::string& name, bool& exists, std::optional<TFilePermissions>& permissions) const;
    // The new file takes over what the host keeps outside the data of the regular file
    // name (POSIX: its permission bits and, where allowed, its owner); nothing when there
    // is no regular file of that name.
    void TakeOverPermissions(TFileStream& file, const std::string& name) const;
    // The same from what ReplaceRefusal found, without another look at the name.
    void TakeOverPermissions(TFileStream& file, const TFilePermissions& permissions) const;

    // Closed files that several steps of one job work on (an install's staged files, the
    // installed files it moves aside), reached by name; none of these follows a link.
    //
    // True when something (file, folder, link) is named name.
    bool Exists(const std::string& name) const;
    // Moves the file (or link) from to the name to in this folder in one step, replacing a
    // file there; EFCreateError naming to when the system refuses.
    void MoveClosedFile(const std::string& from, const std::string& to) const;
    // Moves the file (or link) from to the name to in one step when nothing is named to:
    // false, with nothing moved, when something is. EFCreateError naming to when the
    // system refuses for another reason.
    bool MoveClosedFileIfFree(const std::string& from, const std::string& to) const;
    // Swaps the files (or links) first and second of this folder in one step: each name
    // then leads to what the other led to, and neither file is replaced or lost. False,
    // with nothing changed, where the host or the file system has no such move (Windows;
    // a Linux file system without it). EFCreateError naming second when the system
    // refuses for another reason (one of the two is missing, say).
    bool ExchangeClosedFiles(const std::string& first, const std::string& second) const;
    // Whether the host has that move at all (Linux: renameat2's RENAME_EXCHANGE); where it
    // has not, ExchangeClosedFiles always returns false.
#ifdef __linux__
    static constexpr bool CAN_EXCHANGE_FILES = true;
#else
    static constexpr bool CAN_EXCHANGE_FILES = false;
#endif
    // Removes the file (or link) name, closed, that this job put there itself (an install's
    // old file moved aside): false when it could not be removed. Windows: as
    // RemoveUnusedFile, so that a file another program holds stays.
    bool RemoveClosedFile(const std::string& name) const;
    // Removes the folder name when it is empty; false otherwise.
    bool RemoveEmptyFolder(const std::string& name) const;
    // 0 when the file name may be moved away now; otherwise the system's error code for
    // why not. Windows: a file another program holds open without letting it be moved
    // gives ERROR_SHARING_VIOLATION. Elsewhere an open file never stops a move: 0.
    int InUseRefusal(const std::string& name) const;
    // The mark of what is named name (a link itself, not followed); none when nothing is.
    // Another failure raises EFCreateError naming the child.
    std::optional<TFileMark> MarkOf(const std::string& name) const;
    // The mark of file, made in this folder by CreateNewFile and still held: the same as
    // platform::MarkOf(file) gives, read on the folder's volume where the host knows it
    // (Windows: no request for the volume per file). A failure raises EStreamError.
    TFileMark MarkOfHeld(TFileStream& file) const;
    // Forces the folder's own entries (the names of what was created, moved or removed in
    // it) to the disk. POSIX: fsync of the folder. Windows: nothing, NTFS journals them.
    void FlushToDisk() const;
    // Whether FlushFileSystem can force a whole file system to the disk at once (Linux:
    // syncfs); where it cannot, a caller flushes each file itself (TFileStream::FlushToDisk).
#ifdef __linux__
    static constexpr bool CAN_FLUSH_FILE_SYSTEM = true;
#else
    static constexpr bool CAN_FLUSH_FILE_SYSTEM = false;
#endif
    // Forces everything written on the folder's file system to the disk in one call, where
    // CAN_FLUSH_FILE_SYSTEM says the host can; elsewhere it does nothing.
    void FlushFileSystem() const;
    // Opens the regular file name for reading and writing, creating it when missing, and
    // holds it for this process alone: while another process holds it, waits until it is
    // let go. The name leads to the held file on return (a holder may remove it before it
    // lets go: then it is opened again). Links are not followed. A failure raises
    // EFCreateError naming the file. Removed while held with RemoveHeldFile.
    std::unique_ptr<TFileStream> HoldFile(const std::string& name) const;

private:
    TDirectoryHandle(THandle handle, std::string path);

    THandle FHandle;
    std::string FPath;
    // Where files are told apart by their volume and index (Windows): the folder's volume,
    // read once when it is opened; a file named in the folder lies on it.
    [[maybe_unused]] std::optional<std::uint64_t> FVolume;
};

} // namespace platform
