// A file written beside its target and moved over it only once complete, so that a
// failure never leaves a truncated file in place of a good one.
#pragma once

#include "platform/directory_handle.h"
#include "platform/file_stream.h"

#include <memory>
#include <string>

namespace zip {

// Owns a new temporary file ".<name>.<tag>.part" in the target's folder, where the tag is
// taken from the target's name: a leftover of a run that was killed is replaced by the
// next run for the same target rather than left to pile up (one still being written by
// a live process is left alone, and a random tag taken instead). Destroying the object
// before ReplaceTarget removes the temporary file; an existing target is never touched
// until ReplaceTarget. Every step goes through one open handle of the target's folder.
class TReplacementFile {
public:
    // The target by path: its folder is opened once, by that path.
    explicit TReplacementFile(std::string targetPath);
    // The target targetName in an open folder; targetPath names it in messages.
    TReplacementFile(platform::TDirectoryHandle folder, std::string targetName, std::string targetPath);
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // The temporary file, open for writing until ReplaceTarget.
    platform::TFileStream& Stream() { return *FStream; }
    // Forces the temporary file's data to the disk, so that once moved it survives a power
    // loss whole; a failure raises EWriteError.
    void FlushToDisk();
    // Closes the temporary file and renames it over the target; a link there is replaced,
    // not followed.
    void ReplaceTarget();

private:
    void CreateTemporaryFile();

    platform::TDirectoryHandle FFolder;
    std::string FTargetName;
    std::string FTargetPath;
    std::string FTemporaryName;
    std::unique_ptr<platform::TFileStream> FStream;
    bool FReplaced = false;
};

} // namespace zip
