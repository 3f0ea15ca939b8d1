// The stored method's codec stream: bytes pass through to the archive stream unchanged.
#pragma once

#include "zip/codecs/codec_stream.h"

namespace zip {

// Does not own the stream it wraps; the engine bounds reads and writes by its own counts.
// Reading, it reports its progress after each read, its position then the bytes delivered
// (the wrapped stream is the entry's data, positioned from its start): a large stored
// entry is followed, and can be cancelled, while it is copied.
class TStoredStream : public TCodecStream {
public:
    explicit TStoredStream(platform::TStream& stream, TCodecProgress progress = {})
        : TCodecStream(std::move(progress)), FStream(stream)
    {
    }

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        const std::int64_t got = FStream.Read(buffer, count);
        if (got > 0)
            ReportProgress();
        return got;
    }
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
