#include "platform/stream.h"

#include "platform/errors.h"

#include <algorithm>

namespace platform {

std::int64_t TStream::Size()
{
    const std::int64_t position = Position();
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t)
{
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t got = Read(bytes, count);
        if (got <= 0)
            throw EReadError(SReadError);
        bytes += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t put = Write(bytes, count);
        if (put <= 0)
            throw EWriteError(SWriteError);
        bytes += put;
        count -= put;
    }
}

void TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count <= 0)
        return;
    TBytes buffer(static_cast<std::size_t>(std::min(count, COPY_BLOCK_SIZE)));
    while (count > 0) {
        const std::int64_t block = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), block);
        WriteBuffer(buffer.data(), block);
        count -= block;
    }
}

} // namespace platform
