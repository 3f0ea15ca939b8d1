// Raw Inflate through isa-l's streaming decoder.
#include "zip/codecs/backends/isal_inflate.h"

#include "zip/codecs/zlib_errors.h"

#include <algorithm>
#include <memory>
#include <isa-l/igzip_lib.h>
#include <utility>
#include <zlib.h>

namespace zip {

namespace {

// Input blocks: larger than the Inflate stream's, for fewer reads of large entries.
constexpr std::size_t INPUT_BLOCK_SIZE = 256 * 1024;
constexpr std::int64_t MAX_ISAL_CHUNK = 1 << 30;

class TIsalInflateStream : public TCodecStream {
public:
    TIsalInflateStream(platform::TStream& source, TCodecProgress progress)
        : TCodecStream(std::move(progress)), FSource(source), FSourcePosition(source.Position()),
          // Neither is cleared first: isal_inflate_init sets up all of the state a decode
          // reads, and only what a refill wrote is read of the buffer. Clearing both cost
          // more than decoding a small entry.
          FState(std::make_unique_for_overwrite<inflate_state>()),
          FBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(INPUT_BLOCK_SIZE))
    {
        isal_inflate_init(FState.get());
        FState->crc_flag = ISAL_DEFLATE; // raw Deflate, no checksum: the engine checks the CRC-32
    }

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        if (count <= 0 || FEnded)
            return 0;
        if (FSource.Position() != FSourcePosition)
            FSource.SetPosition(FSourcePosition);
        FState->next_out = static_cast<std::uint8_t*>(buffer);
        FState->avail_out = static_cast<std::uint32_t>(std::min(count, MAX_ISAL_CHUNK));
        const std::uint32_t requested = FState->avail_out;
        FSourceExhausted = false;
        while (FState->avail_out > 0 && !FEnded) {
            // isa-l holds input bits and decoded bytes of its own: it is called before any
            // refill, and the input is refilled only when a call made no progress without
            // it. Refilling whenever its input is used up would read past the end of the
            // data when isa-l already holds it all.
            const std::uint32_t outBefore = FState->avail_out;
            const std::uint32_t inBefore = FState->avail_in;
            const int result = isal_inflate(FState.get());
            if (result < 0 || result == ISAL_NEED_DICT)
                throw EZDecompressionError(ZLibErrorText(Z_DATA_ERROR));
            if (FState->block_state == ISAL_BLOCK_FINISH) {
                FEnded = true;
            } else if (FState->avail_out == outBefore && FState->avail_in == inBefore) {
                if (FState->avail_in != 0 || FSourceExhausted)
                    break;
                Refill();
            }
        }
        if (FEnded)
            GiveBackUnusedInput();
        const std::int64_t delivered = requested - FState->avail_out;
        FTotalOut += delivered;
        return delivered;
    }

    std::int64_t Write(const void*, std::int64_t) override { throw EZDecompressionError(SZInvalidOperation); }

    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override
    {
        if (offset == 0 && origin == platform::TSeekOrigin::soCurrent)
            return FTotalOut;
        throw EZDecompressionError(SZInvalidOperation);
    }

    std::int64_t Size() override { throw EZDecompressionError(SZInvalidOperation); }

private:
    void Refill()
    {
        const std::int64_t got = FSource.Read(FBuffer.get(), static_cast<std::int64_t>(INPUT_BLOCK_SIZE));
        if (got <= 0) {
            FSourceExhausted = true;
            return;
        }
        FState->next_in = FBuffer.get();
        FState->avail_in = static_cast<std::uint32_t>(got);
        FSourcePosition = FSource.Position();
        ReportProgress();
    }

    // The input after the end of the Deflate data, whole bytes still in isa-l's bit
    // buffer included, goes back to the source, which then stands right after the data.
    void GiveBackUnusedInput()
    {
        const std::int64_t unused = FState->avail_in + FState->read_in_length / 8;
        FState->avail_in = 0;
        FState->read_in_length = 0;
        FState->read_in = 0;
        if (unused == 0)
            return;
        FSourcePosition = FSource.Seek(-unused, platform::TSeekOrigin::soCurrent);
    }

    platform::TStream& FSource;
    std::int64_t FSourcePosition;
    std::unique_ptr<inflate_state> FState;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FTotalOut = 0;
    bool FEnded = false;
    bool FSourceExhausted = false;
};

} // namespace

bool IsalInflateBuilt()
{
    return true;
}

std::unique_ptr<platform::TStream> MakeIsalInflateStream(platform::TStream& source, TCodecProgress progress)
{
    return std::make_unique<TIsalInflateStream>(source, std::move(progress));
}

} // namespace zip
