// The stored method's codec stream: bytes pass through to the archive stream unchanged.
#pragma once

#include "platform/stream.h"

namespace zip {

// Does not own the stream it wraps; the engine bounds reads and writes by its own counts.
class TStoredStream : public platform::TStream {
public:
    explicit TStoredStream(platform::TStream& stream) : FStream(stream) {}

    std::int64_t Read(void* buffer, std::int64_t count) override { return FStream.Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override { return FStream.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override
    {
        return FStream.Seek(offset, origin);
    }
    std::int64_t Size() override { return FStream.Size(); }

private:
    platform::TStream& FStream;
};

} // namespace zip
