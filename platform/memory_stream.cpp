/*
 * Read and Write copy bytes at one shared position and move it on by the count they return, so a
 * caller must Seek back before it can reread what it wrote.
 */
#include "platform/memory_stream.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t available = Size() - FPosition;
    // A position past the end makes available negative; the clamp to 0 turns that, like a negative
    // count, into an empty read.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, available));
    if (n > 0)
        std::memcpy(buffer, FBytes.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // Seek may have left the position past the end: with 4 bytes held, 3 written at position 10
    // grow the array to 13.
    if (FPosition + count > Size())
        FBytes.resize(static_cast<std::size_t>(FPosition + count));
    std::memcpy(FBytes.data() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (origin == TSeekOrigin::soEnd)
        base = Size();
    const std::int64_t target = base + offset;
    if (target < 0)
        throw EStreamError("Invalid stream position");
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize)
{
    FBytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, newSize)));
    FPosition = std::min(FPosition, newSize);
}

} // namespace platform
