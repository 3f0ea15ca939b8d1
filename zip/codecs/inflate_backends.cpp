#include "zip/codecs/inflate_backends.h"

#include "zip/codecs/backends/isal_inflate.h"
#include "zip/codecs/raw_deflate.h"
#include "zip/codecs/zdecompression_stream.h"

#include <utility>

namespace zip {

TInflateBackend DefaultInflateBackend()
{
    return IsalInflateBuilt() ? TInflateBackend::ibIsal : TInflateBackend::ibZlib;
}

bool IsInflateBackendAvailable(TInflateBackend backend)
{
    return backend == TInflateBackend::ibZlib || IsalInflateBuilt();
}

std::unique_ptr<platform::TStream> MakeInflateStream(platform::TStream& input, TCodecProgress progress,
                                                     TInflateBackend backend)
{
    if (backend == TInflateBackend::ibIsal)
        return MakeIsalInflateStream(input, std::move(progress));
    return std::make_unique<TZDecompressionStream>(input, RAW_DEFLATE_WINDOW_BITS, std::move(progress));
}

} // namespace zip
