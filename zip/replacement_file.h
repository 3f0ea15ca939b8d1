// A file written beside its target and moved over it only once complete, so that a
// failure never leaves a truncated file in place of a good one.
#pragma once

#include "platform/file_stream.h"

#include <memory>
#include <string>

namespace zip {

// Owns a new temporary file ".<name>.<random>.part" in the target's folder. Destroying it
// before ReplaceTarget removes the temporary file; an existing target is never touched
// until ReplaceTarget.
class TReplacementFile {
public:
    // Creates the temporary file. When the target is an existing regular file, the
    // temporary file takes over its permission bits and, where allowed, its owner, so
    // that replacing a file keeps them. A failure names the target:
    // "Cannot create file "%s". %s".
    explicit TReplacementFile(std::string targetPath);
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    platform::TStream& Stream() { return *FStream; }
    const std::string& TemporaryPath() const { return FTemporaryPath; }
    // Closes the temporary file, so that its times and attributes can be set by path.
    void CloseStream() { FStream.reset(); }
    // Forces the temporary file's data to the disk, so that once moved it survives a power
    // loss whole; a failure raises EWriteError.
    void FlushToDisk();
    // Renames the temporary file over the target; a link there is replaced, not followed.
    void ReplaceTarget();

private:
    void CreateTemporaryFile();
    void KeepPermissionsOfTarget();

    std::string FTargetPath;
    std::string FTemporaryPath;
    std::unique_ptr<platform::TFileStream> FStream;
    bool FReplaced = false;
};

} // namespace zip
