// A read-only window onto a range of another stream: an entry's compressed data inside
// the archive, so that no decoder can read past the size the directory gives it.
#pragma once

#include "platform/stream.h"

#include <cstdint>

namespace zip {

// Positions are relative to the window's start. Reads stop at its end; a read asked for
// there (the decoder wanted more input than the range holds) is remembered. The window
// does not own the stream under it and seeks it to its own position before each read,
// so other users of that stream do not disturb it.
class TBoundedStream : public platform::TStream {
public:
    TBoundedStream(platform::TStream& source, std::int64_t start, std::int64_t length);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    std::int64_t Size() override { return FLength; }

    // Bytes of the range not yet read.
    std::int64_t Remaining() const { return FLength - FPosition; }
    // True once a read was asked for at the end of the range.
    bool ReadPastEnd() const { return FReadPastEnd; }

private:
    platform::TStream& FSource;
    std::int64_t FStart;
    std::int64_t FLength;
    std::int64_t FPosition = 0;
    bool FReadPastEnd = false;
};

} // namespace zip
