// A stream that reads another one in large blocks and hands out the bytes from memory, so
// that many small reads near each other (an archive's directory, and the headers and data
// of small entries one after another) cost one system call per block instead of one each.
#pragma once

#include "platform/stream.h"

#include <memory>

namespace platform {

class TReadAheadStream : public TStream {
public:
    // Reads source, which it owns, in blocks of blockSize bytes.
    TReadAheadStream(std::unique_ptr<TStream> source, std::int64_t blockSize);

    // A read of a block or more, with nothing of it in memory, goes to the source at once.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Writes through to the source; what was read ahead is dropped.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // A move within the block in memory costs nothing; any other goes to the source, which
    // reports a bad position as it always does.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t newSize) override;

private:
    std::int64_t BufferEnd() const { return FBufferStart + FBufferLength; }
    bool InBuffer(std::int64_t position) const { return position >= FBufferStart && position <= BufferEnd(); }
    // The source stands at the logical position (a file stream knows where it is: free).
    void PlaceSource();
    void DropBuffer();

    std::unique_ptr<TStream> FSource;
    TBytes FBuffer;
    // The file offset of FBuffer[0] and how many bytes from there are held.
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferLength = 0;
    // Where the next read starts.
    std::int64_t FPosition;
};

} // namespace platform
