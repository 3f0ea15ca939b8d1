// A byte stream over an open file; the file is closed when the stream is destroyed.
#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What adding a file records of it: its size, its last-write time in seconds since the
// Unix epoch (none when it has no such form) and its MS-DOS attributes, as
// DosAttributesOf gives them for its path.
struct TFileFacts {
    std::int64_t Size = 0;
    std::optional<std::int64_t> LastWriteTime;
    std::uint32_t DosAttributes = 0;
};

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
    // The open file's facts, read through its handle, so that they belong to the very file
    // being read. Where the host checked the file as it opened it (POSIX), that check's
    // answer is kept and costs nothing more. A failure raises EStreamError.
    TFileFacts Facts();

    const std::string& FileName() const { return FFileName; }
    THandle Handle() const { return FHandle; }

private:
    // True when a seek would leave the offset where it is known to be already: Position()
    // and a seek to the current place then cost no system call.
    bool SeekStaysAt(std::int64_t offset, TSeekOrigin origin) const
    {
        return FPosition >= 0 && ((origin == TSeekOrigin::soCurrent && offset == 0) ||
                                  (origin == TSeekOrigin::soBeginning && offset == FPosition));
    }
    // Moves the known offset on by what a read or write moved it; -1 when it is not known.
    void Advance(std::int64_t count) { FPosition = FPosition >= 0 ? FPosition + count : -1; }

    std::string FFileName;
    THandle FHandle{};
    // The handle's offset, as this object moved it; -1 when it is not known (a handle taken
    // over, or after a failed call).
    std::int64_t FPosition = -1;
    // The facts found while opening, where the host found them then.
    std::optional<TFileFacts> FOpenFacts;
};

} // namespace platform
