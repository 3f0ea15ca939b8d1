/*
 * Inflates straight into the caller's buffer, refilling a fixed input buffer from the source
 * whenever zlib has used it up. Input left over after one Read stays buffered for the next, so the
 * source normally stands ahead of what has been decoded. When the Deflate stream ends, the surplus
 * is returned by seeking back, and later reads deliver nothing. The source position is noted
 * between calls and restored at the start of a Read, in case other code moved it.
 */
#include "zip/codecs/zdecompression_stream.h"

#include "zip/codecs/zcompression_stream.h"
#include "zip/codecs/zlib_errors.h"

#include <algorithm>
#include <utility>

namespace zip {

namespace {

// zlib counts in uInt, so one Read delivers at most 1 GiB; a caller wanting more has to call
// again.
constexpr std::int64_t MAX_ZLIB_CHUNK = 1 << 30;

} // namespace

TZDecompressionStream::TZDecompressionStream(platform::TStream& source, int windowBits, TCodecProgress progress,
                                             std::unique_ptr<platform::TStream> ownedSource)
    : TCodecStream(std::move(progress)), FOwnedSource(std::move(ownedSource)), FSource(source), FSourcePosition(source.Position()),
      FBuffer(ZSTREAM_BUFFER_SIZE)
{
    // Starting with no input makes the first Read refill; nothing is taken from the source here.
    FZStream.next_in = FBuffer.data();
    FZStream.avail_in = 0;
    ZCheck<EZDecompressionError>(inflateInit2(&FZStream, windowBits), true);
}

TZDecompressionStream::~TZDecompressionStream()
{
    inflateEnd(&FZStream);
}

std::int64_t TZDecompressionStream::Write(const void*, std::int64_t)
{
    throw EZDecompressionError(SZInvalidOperation);
}

std::int64_t TZDecompressionStream::Seek(std::int64_t offset, platform::TSeekOrigin origin)
{
    if (offset == 0 && origin == platform::TSeekOrigin::soCurrent)
        return FTotalOut;
    throw EZDecompressionError(SZInvalidOperation);
}

std::int64_t TZDecompressionStream::Size()
{
    throw EZDecompressionError(SZInvalidOperation);
}

// Called only once the buffer is used up, since it overwrites it from the start. The progress hook
// runs before FTotalOut is updated, so the position it sees covers completed Read calls only.
void TZDecompressionStream::Refill()
{
    const std::int64_t got = FSource.Read(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
    if (got <= 0) {
        FSourceExhausted = true;
        return;
    }
    FZStream.next_in = FBuffer.data();
    FZStream.avail_in = static_cast<uInt>(got);
    FSourcePosition = FSource.Position();
    ReportProgress();
}

void TZDecompressionStream::GiveBackUnusedInput()
{
    if (FZStream.avail_in == 0)
        return;
    // If a refill brought 65536 bytes and the Deflate data ended after 1000 of them, avail_in is
    // 64536 and the source moves back by that much, to just past byte 1000.
    FSourcePosition = FSource.Seek(-static_cast<std::int64_t>(FZStream.avail_in), platform::TSeekOrigin::soCurrent);
    FZStream.avail_in = 0;
}

std::int64_t TZDecompressionStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || FStreamEnded)
        return 0;
    if (FSource.Position() != FSourcePosition)
        FSource.SetPosition(FSourcePosition);
    // Cleared on each call, so a source that had nothing earlier is asked again.
    FSourceExhausted = false;
    FZStream.next_out = static_cast<Bytef*>(buffer);
    FZStream.avail_out = static_cast<uInt>(std::min(count, MAX_ZLIB_CHUNK));
    const uInt requested = FZStream.avail_out;
    while (FZStream.avail_out > 0 && !FStreamEnded) {
        if (FZStream.avail_in == 0) {
            Refill();
            if (FSourceExhausted)
                break;
        }
        const int result = ZCheck<EZDecompressionError>(inflate(&FZStream, Z_NO_FLUSH), true);
        if (result == Z_STREAM_END)
            FStreamEnded = true;
        else if (result == Z_NEED_DICT)
            throw EZDecompressionError(ZLibErrorText(Z_DATA_ERROR)); // raw Deflate has no dictionary id
    }
    if (FStreamEnded)
        GiveBackUnusedInput();
    // inflate lowers avail_out as it writes: 4096 requested with 96 left means 4000 delivered.
    const std::int64_t delivered = requested - FZStream.avail_out;
    FTotalOut += delivered;
    return delivered;
}

} // namespace zip
