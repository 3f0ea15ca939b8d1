#include "zip/codecs/inflate_backends.h"

#include "zip/codecs/backends/isal_inflate.h"
#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/backends/libdeflate_inflate.h"
#include "zip/codecs/raw_deflate.h"
#include "zip/codecs/zdecompression_stream.h"
#include "zip/codecs/zlib_errors.h"

#include <utility>

namespace zip {

namespace {

// Where the streaming decoder is zlib's, the whole-buffer one is faster at every entry size
// measured: 1.6 times for entries of a few KiB (their reading and checking included), 2.6
// times at 1-3 MiB. The limit keeps both buffers of an entry within 8 MiB, well inside the
// program's memory goal.
constexpr std::uint64_t LIMIT_AGAINST_ZLIB = 8u << 20;
// Against isa-l's streaming decoder it gains 10-15% on entries of 16-256 KiB (a tree of C
// headers), ties on entries of a few KiB and from 1 MiB up: the larger ones stay streamed.
constexpr std::uint64_t LIMIT_AGAINST_ISAL = 1u << 20;

std::unique_ptr<platform::TStream> MakeStreamingInflateStream(platform::TStream& input, TCodecProgress progress)
{
    return MakeInflateStream(input, std::move(progress), StreamingInflateBackend());
}

} // namespace

TInflateBackend DefaultInflateBackend()
{
    return LibdeflateInflateBuilt() ? TInflateBackend::ibLibdeflate : StreamingInflateBackend();
}

TInflateBackend StreamingInflateBackend()
{
    return IsalInflateBuilt() ? TInflateBackend::ibIsal : TInflateBackend::ibZlib;
}

bool IsInflateBackendAvailable(TInflateBackend backend)
{
    switch (backend) {
    case TInflateBackend::ibIsal:
        return IsalInflateBuilt();
    case TInflateBackend::ibLibdeflate:
        return LibdeflateInflateBuilt();
    case TInflateBackend::ibZlib:
        break;
    }
    return true;
}

std::uint64_t WholeBufferInflateLimit()
{
    if (!LibdeflateInflateBuilt())
        return 0;
    return IsalInflateBuilt() ? LIMIT_AGAINST_ISAL : LIMIT_AGAINST_ZLIB;
}

std::unique_ptr<platform::TStream> MakeInflateStream(platform::TStream& input, TCodecProgress progress,
                                                     TInflateBackend backend, std::optional<TInflateSizes> sizes)
{
    switch (backend) {
    case TInflateBackend::ibIsal:
        return MakeIsalInflateStream(input, std::move(progress));
    case TInflateBackend::ibLibdeflate:
        if (!LibdeflateInflateBuilt())
            throw EZDecompressionError(SLibdeflateUnavailable);
        // The sizes come from the archive: their sum against the limit decides whether
        // anything is allocated for them.
        if (sizes && std::uint64_t{sizes->Compressed} + sizes->Uncompressed <= WholeBufferInflateLimit())
            return MakeLibdeflateInflateStream(input, std::move(progress), sizes->Compressed, sizes->Uncompressed,
                                               MakeStreamingInflateStream);
        return MakeStreamingInflateStream(input, std::move(progress));
    case TInflateBackend::ibZlib:
        break;
    }
    return std::make_unique<TZDecompressionStream>(input, RAW_DEFLATE_WINDOW_BITS, std::move(progress));
}

} // namespace zip
