// The libdeflate Inflate backend where the build has no libdeflate.
#include "zip/codecs/backends/libdeflate_inflate.h"

#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/zlib_errors.h"

namespace zip {

bool LibdeflateInflateBuilt()
{
    return false;
}

std::unique_ptr<platform::TStream> MakeLibdeflateInflateStream(platform::TStream&, TCodecProgress, std::uint32_t,
                                                               std::uint32_t, TStreamingInflateMaker)
{
    throw EZDecompressionError(SLibdeflateUnavailable);
}

} // namespace zip
