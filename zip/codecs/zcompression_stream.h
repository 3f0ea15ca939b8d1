// Raw Deflate compression into an archive stream, through zlib.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"

#include <zlib.h>

namespace zip {

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

// zlib's level for each TZCompressionLevel.
int ZLibLevel(TZCompressionLevel level);

inline constexpr std::size_t ZSTREAM_BUFFER_SIZE = 65536;

// Compresses what is written to it into the destination, which it does not own.
// Output is written whenever the 64 KiB buffer fills, and progress (when given) is
// reported after each such block; Finish (or destruction) writes the final block. Window
// bits -15 give raw Deflate: no zlib header or Adler-32 trailer.
class TZCompressionStream : public TCodecStream {
public:
    TZCompressionStream(platform::TStream& dest, TZCompressionLevel level = zcDefault, int windowBits = 15,
                        int memLevel = 8, int strategy = Z_DEFAULT_STRATEGY, TCodecProgress progress = {});
    ~TZCompressionStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Only the position query is allowed; it answers the input bytes consumed so far.
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    std::int64_t Size() override;
    void Finish() override;

private:
    void MoveDestToNotedPosition();
    void WriteOutput(std::size_t used);

    platform::TStream& FDest;
    std::int64_t FDestPosition;
    z_stream FZStream{};
    platform::TBytes FBuffer;
    bool FFinished = false;
};

} // namespace zip
