// The libdeflate backend where the build has no libdeflate.
#include "zip/codecs/backends/libdeflate_deflate.h"

#include "zip/codecs/zlib_errors.h"

namespace zip {

bool LibdeflateBuilt()
{
    return false;
}

std::unique_ptr<TBufferDeflater> MakeLibdeflateDeflater(int)
{
    throw EZCompressionError(SLibdeflateUnavailable);
}

} // namespace zip
