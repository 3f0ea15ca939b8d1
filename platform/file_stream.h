// A byte stream over an open file; the file is closed when the stream is destroyed.
#pragma once

#include "platform/stream.h"

#include <string>

namespace platform {

enum class TFileOpenMode {
    fmOpenRead,        // existing file, read-only; others may read but not write
    fmOpenReadWrite,   // existing file, read and write; not shared
    fmCreate,          // created, or replaced and truncated; read and write; not shared
    fmCreateExclusive, // a new file that must not exist yet; read and write; not shared
};

// On Windows the share modes of CreateFileW keep others out: readers let others read,
// writers let nobody in. Elsewhere the same is enforced among cooperating processes
// with advisory locks (flock): readers take a shared lock, writers an exclusive one,
// neither waits.
class TFileStream : public TStream {
public:
#ifdef _WIN32
    using THandle = void*; // a Win32 HANDLE
#else
    using THandle = int; // a file descriptor
#endif

    // Opens path; failures raise EFOpenError ("Cannot open file "%s". %s") or, for the
    // create modes, EFCreateError ("Cannot create file "%s". %s"), naming the absolute path.
    TFileStream(const std::string& path, TFileOpenMode mode);
    // Takes over a file the platform layer opened itself (TDirectoryHandle::CreateNewFile).
    TFileStream(THandle handle, std::string path);
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t newSize) override;
    // Forces what was written down to the disk; a failure raises EWriteError.
    void FlushToDisk();

    const std::string& FileName() const { return FFileName; }
    THandle Handle() const { return FHandle; }

private:
    std::string FFileName;
    THandle FHandle{};
};

} // namespace platform
