// A buffer kept by a thread from one use to the next: made for each use, one of more than a
// quarter MiB would come from the system and go back to it every time (the heap hands such
// blocks back, platform/heap_tuning.h), its pages faulted in again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

// Size bytes, not cleared.
struct TKeptBuffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
};

// A buffer of at least size bytes: kept's own when it is large enough (kept is then empty,
// so that a use that starts while this one lasts gets a buffer of its own), else a new one.
inline TKeptBuffer TakeKeptBuffer(TKeptBuffer& kept, std::size_t size)
{
    if (kept.Size >= size)
        return std::exchange(kept, {});
    kept = {};
    return {std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
}

// Keeps buffer in kept when it is the larger one; buffer is empty afterwards.
inline void KeepBuffer(TKeptBuffer& kept, TKeptBuffer& buffer)
{
    if (buffer.Size > kept.Size)
        kept = std::exchange(buffer, {});
    buffer = {};
}

} // namespace platform
