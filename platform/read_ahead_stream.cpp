/*
 * Keeps a logical position, FPosition, apart from the source's own, because reads and seeks served
 * from memory move only the former. Whatever needs the source's position therefore goes through
 * PlaceSource or an explicit seek first. The block in memory covers FBufferStart up to BufferEnd
 * and is dropped after a write, a resize, a direct read or a move outside it.
 */
#include "platform/read_ahead_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

TReadAheadStream::TReadAheadStream(std::unique_ptr<TStream> source, std::int64_t blockSize)
    : FSource(std::move(source)), FBuffer(static_cast<std::size_t>(blockSize)), FPosition(FSource->Position())
{
}

void TReadAheadStream::PlaceSource()
{
    FSource->SetPosition(FPosition);
}

void TReadAheadStream::DropBuffer()
{
    // Leaves an empty range at FPosition, so the next read finds nothing in memory and goes to the
    // source.
    FBufferStart = FPosition;
    FBufferLength = 0;
}

std::int64_t TReadAheadStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    if (FPosition >= FBufferStart && FPosition < BufferEnd()) {
        // With bytes 0 to 99 in memory, a block size of 100 and FPosition at 90, a request for 30
        // copies 10 here; the other 20 come from a new block that starts at 100.
        done = std::min(count, BufferEnd() - FPosition);
        std::memcpy(bytes, FBuffer.data() + (FPosition - FBufferStart), static_cast<std::size_t>(done));
        FPosition += done;
        if (done == count)
            return done;
    }
    // What is left comes from the source: directly when it fills a block anyway,
    // otherwise through a new block. A failure after some bytes were handed out is
    // reported by the next read.
    try {
        PlaceSource();
        const auto blockSize = static_cast<std::int64_t>(FBuffer.size());
        if (count - done >= blockSize) {
            const std::int64_t got = FSource->Read(bytes + done, count - done);
            FPosition += got;
            DropBuffer();
            return done + got;
        }
        FBufferStart = FPosition;
        FBufferLength = 0;
        FBufferLength = FSource->Read(FBuffer.data(), blockSize);
    } catch (...) {
        // The failed read may have overwritten part of the block, so it is not used again.
        // FPosition already counts the bytes handed out, so the next read resumes right after
        // them.
        DropBuffer();
        if (done > 0)
            return done;
        throw;
    }
    // The source may deliver less than a block, or nothing at its end; the result is then short or
    // zero.
    const std::int64_t more = std::min(count - done, FBufferLength);
    std::memcpy(bytes + done, FBuffer.data(), static_cast<std::size_t>(more));
    FPosition += more;
    return done + more;
}

std::int64_t TReadAheadStream::Write(const void* buffer, std::int64_t count)
{
    PlaceSource();
    const std::int64_t put = FSource->Write(buffer, count);
    FPosition += put;
    DropBuffer();
    return put;
}

std::int64_t TReadAheadStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    // Stays -1 for a move from the end, since the size is not known here. That and a truly
    // negative target both miss the block and reach the source.
    std::int64_t target = -1;
    if (origin == TSeekOrigin::soBeginning)
        target = offset;
    else if (origin == TSeekOrigin::soCurrent)
        target = FPosition + offset;
    // The position just past the block counts as inside, so moving there after reading it all
    // needs no call to the source; Read then loads the next block.
    if (target >= 0 && InBuffer(target)) {
        FPosition = target;
        return FPosition;
    }
    FPosition = origin == TSeekOrigin::soEnd ? FSource->Seek(offset, origin) : FSource->Seek(target, TSeekOrigin::soBeginning);
    DropBuffer();
    return FPosition;
}

std::int64_t TReadAheadStream::Size()
{
    return FSource->Size();
}

void TReadAheadStream::SetSize(std::int64_t newSize)
{
    FSource->SetSize(newSize);
    // Bytes cut off by a shorter size could otherwise still be served from memory.
    DropBuffer();
}

} // namespace platform
