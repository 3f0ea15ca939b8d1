// Raw Inflate from an archive stream, through zlib.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"

#include <memory>
#include <zlib.h>

namespace zip {

// Decompresses from the source as it is read. The input is refilled in blocks of up to
// 64 KiB, and progress (when given) is reported after each refill; when the Deflate stream ends, unused input is given back so that the source
// stands exactly after the compressed data. It owns the source only when handed
// ownership (a substitute input made by a decompression hook).
class TZDecompressionStream : public TCodecStream {
public:
    TZDecompressionStream(platform::TStream& source, int windowBits = 15, TCodecProgress progress = {},
                          std::unique_ptr<platform::TStream> ownedSource = nullptr);
    ~TZDecompressionStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Only the position query is supported: the bytes delivered so far.
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    std::int64_t Size() override;

private:
    void Refill();
    void GiveBackUnusedInput();

    std::unique_ptr<platform::TStream> FOwnedSource;
    platform::TStream& FSource;
    std::int64_t FSourcePosition;
    z_stream FZStream{};
    platform::TBytes FBuffer;
    std::int64_t FTotalOut = 0;
    bool FStreamEnded = false;
    bool FSourceExhausted = false;
};

} // namespace zip
