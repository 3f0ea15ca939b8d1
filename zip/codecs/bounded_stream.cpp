/*
 * Clips reads and seeks on a shared source stream to the range from FStart to FStart + FLength,
 * keeping its own position and refusing writes.
 */
#include "zip/codecs/bounded_stream.h"

#include "platform/errors.h"

#include <algorithm>

namespace zip {

TBoundedStream::TBoundedStream(platform::TStream& source, std::int64_t start, std::int64_t length)
    : FSource(source), FStart(start), FLength(length)
{
}

std::int64_t TBoundedStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t wanted = std::min(count, Remaining());
    // Only a read that starts at the end sets the flag: with 2 bytes left, a read of 5 returns 2
    // and leaves it clear, and the next read sets it.
    if (wanted <= 0) {
        FReadPastEnd = true;
        return 0;
    }
    if (FSource.Position() != FStart + FPosition)
        FSource.SetPosition(FStart + FPosition);
    const std::int64_t got = FSource.Read(buffer, wanted);
    if (got > 0)
        FPosition += got;
    return got;
}

std::int64_t TBoundedStream::Write(const void*, std::int64_t)
{
    throw platform::EWriteError(platform::SWriteError);
}

std::int64_t TBoundedStream::Seek(std::int64_t offset, platform::TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == platform::TSeekOrigin::soCurrent)
        base = FPosition;
    else if (origin == platform::TSeekOrigin::soEnd)
        base = FLength;
    // Only FPosition changes here; Read moves the source later. Landing exactly on FLength is
    // allowed.
    const std::int64_t target = base + offset;
    if (target < 0 || target > FLength)
        throw platform::EStreamError(platform::SReadError);
    FPosition = target;
    return FPosition;
}

} // namespace zip
