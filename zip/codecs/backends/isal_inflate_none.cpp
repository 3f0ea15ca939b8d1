// The isa-l backend where the build has no isa-l.
#include "zip/codecs/backends/isal_inflate.h"

#include "zip/codecs/zlib_errors.h"

namespace zip {

bool IsalInflateBuilt()
{
    return false;
}

std::unique_ptr<platform::TStream> MakeIsalInflateStream(platform::TStream&, TCodecProgress)
{
    throw EZDecompressionError(SIsalUnavailable);
}

} // namespace zip
