// A file written beside its target and moved over it only once complete, so that a
// failure never leaves a truncated file in place of a good one.
#pragma once

#include "platform/directory_handle.h"
#include "platform/file_stream.h"

#include <memory>
#include <optional>
#include <string>

namespace zip {

// Owns a new temporary file ".<name>.<tag>.part" in the target's folder, where the tag is
// taken from the target's name and a slot number. Two processes may write one target at
// once (two packs to one archive, two unpacks into one folder), so:
// - a temporary file belongs to the process that created it from creation to rename: it
//   is held (platform/directory_handle.h) all that time, renamed over the target while
//   still held, and removed on failure while still held, so no other process ever takes
//   its name meanwhile, and what a process renames into place is its own complete file;
// - a name held by a live process is passed by for the target's next slot;
// - a leftover of a run that was killed is held by nobody: the next run that meets it on
//   its way through the target's slots removes it and takes the name, so leftovers
//   neither pile up nor can be mistaken for a file in use.
// Destroying the object before ReplaceTarget or Keep removes the temporary file; an existing
// target is never touched until ReplaceTarget. Every step goes through one open handle of
// the target's folder.
class TReplacementFile {
public:
    // The target by path: its folder is opened once, by that path.
    explicit TReplacementFile(std::string targetPath);
    // The target targetName in an open folder; targetPath names it in messages. With
    // targetMissing (the caller looked just now, and nothing is named targetName), there
    // are no permissions to take over, and none are looked for. With temporaryName, the
    // temporary file takes exactly that name, which must be free and the caller's alone (a
    // caller that names its own files, as an install does: no other process acts on the
    // name, so the file is created without the lock that shared names need);
    // EFCreateError naming the target when it is taken. With targetPermissions (what the
    // caller's look found at the target), those are taken over without another look.
    TReplacementFile(std::shared_ptr<const platform::TDirectoryHandle> folder, std::string targetName,
                     std::string targetPath, bool targetMissing = false, std::string temporaryName = "",
                     const std::optional<platform::TFilePermissions>& targetPermissions = std::nullopt);
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // The temporary file, open for writing until ReplaceTarget.
    platform::TFileStream& Stream() { return *FStream; }
    // The temporary file's mark, as platform::MarkOf gives it, read through the folder it
    // was made in. A failure raises EStreamError.
    platform::TFileMark Mark() { return FFolder->MarkOfHeld(*FStream); }
    // Forces the temporary file's data to the disk, so that once moved it survives a power
    // loss whole; a failure raises EWriteError.
    void FlushToDisk();
    // Renames the temporary file over the target, then closes it; a link there is
    // replaced, not followed.
    void ReplaceTarget();
    // Forces the folder's names to the disk, so that a rename made by ReplaceTarget
    // survives a power loss; a failure raises EFCreateError.
    void FlushFolder();
    // Closes the temporary file and leaves it under its name, which it returns, for a
    // caller that moves it into place later itself (an install stages every file first).
    // No longer held, the file looks like a leftover to this target's names from then on:
    // the caller keeps track of it, and moves or removes it.
    std::string Keep();

private:
    void CreateTemporaryFile();
    void CreateNamedTemporaryFile(std::string name);

    std::shared_ptr<const platform::TDirectoryHandle> FFolder;
    std::string FTargetName;
    std::string FTargetPath;
    std::string FTemporaryName;
    std::unique_ptr<platform::TFileStream> FStream;
    bool FReplaced = false;
};

// Whether name is one of the temporary names a TReplacementFile of targetName may take in
// the target's folder.
bool IsTemporaryNameOf(const std::string& name, const std::string& targetName);

} // namespace zip
