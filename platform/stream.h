// Seekable byte streams: the base every file, memory and codec stream derives from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

using TBytes = std::vector<std::uint8_t>;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Blocks used when one stream is copied into another.
inline constexpr std::int64_t COPY_BLOCK_SIZE = 1024 * 1024;

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many arrived (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes; returns how many were stored.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size();
    // Cuts or extends the stream; streams that cannot change size raise EStreamError.
    virtual void SetSize(std::int64_t newSize);
    // Completes what was written: a compressing stream writes its final block here.
    // Plain streams have nothing to complete.
    virtual void Finish() {}

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Reads until count bytes arrived or the stream delivers nothing: how many arrived.
    // What a short result means is the caller's to say.
    std::int64_t ReadUpTo(void* buffer, std::int64_t count);
    // Reads exactly count bytes, continuing partial reads; "Stream read error" when the
    // stream delivers nothing before count is reached.
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes exactly count bytes, continuing partial writes; "Stream write error" when
    // the stream stores nothing before count is reached.
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies exactly count bytes from source, in blocks of up to 1 MiB.
    void CopyFrom(TStream& source, std::int64_t count);
};

// Receives each block of a copy, in order.
using TBlockConsumer = std::function<void(const std::uint8_t* block, std::size_t count)>;

// The one copy loop: reads up to count bytes from source in blocks of up to 1 MiB and hands
// each block to consume. Returns how many bytes were read: fewer than count when the source
// ended early, which the caller reports as it sees fit.
std::int64_t CopyBlocks(TStream& source, std::int64_t count, const TBlockConsumer& consume);

} // namespace platform
