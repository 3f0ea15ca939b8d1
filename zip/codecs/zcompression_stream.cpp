/*
 * Feeds written bytes to zlib's deflate and collects the result in one fixed buffer, which goes to
 * the destination each time it fills. Finish then drains what zlib still holds and closes the
 * Deflate stream, after which a further Write is refused. The destination may be moved by other
 * code between calls, so the position after the last output is noted and restored before more is
 * written.
 */
#include "zip/codecs/zcompression_stream.h"

#include "zip/codecs/zlib_errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zip {

namespace {

// zlib counts in uInt; larger writes are fed in pieces of this size.
constexpr std::int64_t MAX_ZLIB_CHUNK = 1 << 30;

} // namespace

// The table is indexed by the enumerator's value, so its order must follow the enum's: zcDefault
// is 2 and gives -1, zlib's own default level.
int ZLibLevel(TZCompressionLevel level)
{
    static constexpr std::array<int, 4> LEVELS = {0, 1, -1, 9};
    return LEVELS[static_cast<std::size_t>(level)];
}

TZCompressionStream::TZCompressionStream(platform::TStream& dest, TZCompressionLevel level, int windowBits,
                                         int memLevel, int strategy, TCodecProgress progress)
    : TCodecStream(std::move(progress)), FDest(dest), FDestPosition(dest.Position()), FBuffer(ZSTREAM_BUFFER_SIZE)
{
    FZStream.next_out = FBuffer.data();
    FZStream.avail_out = static_cast<uInt>(FBuffer.size());
    ZCheck<EZCompressionError>(
        deflateInit2(&FZStream, ZLibLevel(level), Z_DEFLATED, windowBits, memLevel, strategy), false);
}

TZCompressionStream::~TZCompressionStream()
{
    // Normally Finish ran already; when the stream is dropped on an error path, try to
    // leave a complete Deflate stream but never throw from here.
    if (!FFinished) {
        try {
            Finish();
        } catch (...) {
        }
    }
    deflateEnd(&FZStream);
}

std::int64_t TZCompressionStream::Read(void*, std::int64_t)
{
    throw EZCompressionError(SZInvalidOperation);
}

std::int64_t TZCompressionStream::Seek(std::int64_t offset, platform::TSeekOrigin origin)
{
    if (offset == 0 && origin == platform::TSeekOrigin::soCurrent)
        return static_cast<std::int64_t>(FZStream.total_in);
    throw EZCompressionError(SZInvalidOperation);
}

std::int64_t TZCompressionStream::Size()
{
    throw EZCompressionError(SZInvalidOperation);
}

void TZCompressionStream::MoveDestToNotedPosition()
{
    // Both Write and Finish call this before any output, so compressed blocks stay contiguous even
    // if the destination was moved since the last one.
    if (FDest.Position() != FDestPosition)
        FDest.SetPosition(FDestPosition);
}

// Empties the first used bytes of the buffer and hands the whole buffer back to zlib, so that the
// next deflate call has room. The position is noted after the write, as the place where the next
// block belongs.
void TZCompressionStream::WriteOutput(std::size_t used)
{
    FDest.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(used));
    FZStream.next_out = FBuffer.data();
    FZStream.avail_out = static_cast<uInt>(FBuffer.size());
    FDestPosition = FDest.Position();
}

std::int64_t TZCompressionStream::Write(const void* buffer, std::int64_t count)
{
    if (FFinished)
        throw EZCompressionError(SZInvalidOperation);
    MoveDestToNotedPosition();
    const auto* bytes = static_cast<const Bytef*>(buffer);
    std::int64_t remaining = std::max<std::int64_t>(count, 0);
    while (remaining > 0) {
        const std::int64_t piece = std::min(remaining, MAX_ZLIB_CHUNK);
        FZStream.next_in = const_cast<Bytef*>(bytes);
        FZStream.avail_in = static_cast<uInt>(piece);
        // deflate may take all its input and produce nothing yet, so a small write can leave the
        // destination untouched. The buffer is emptied as soon as it is full, even when the input
        // ran out at the same moment.
        while (FZStream.avail_in > 0) {
            ZCheck<EZCompressionError>(deflate(&FZStream, Z_NO_FLUSH), true);
            if (FZStream.avail_out == 0) {
                WriteOutput(FBuffer.size());
                ReportProgress();
            }
        }
        bytes += piece;
        remaining -= piece;
    }
    return count;
}

void TZCompressionStream::Finish()
{
    if (FFinished)
        return;
    // Set before the work, so that if a write below throws, the destructor does not try to finish
    // a second time.
    FFinished = true;
    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    MoveDestToNotedPosition();
    int result;
    // Runs at least once, as even an empty stream needs its final block. A pass that leaves 60000
    // of the 65536 bytes free writes 5536.
    do {
        result = ZCheck<EZCompressionError>(deflate(&FZStream, Z_FINISH), true);
        WriteOutput(FBuffer.size() - FZStream.avail_out);
    } while (result != Z_STREAM_END);
}

} // namespace zip
