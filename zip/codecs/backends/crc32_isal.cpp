// CRC-32 with isa-l's folding implementation, where the build has isa-l.
#include "zip/codecs/fast_crc32.h"

#include <isa-l/crc.h>

namespace zip {

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count)
{
    if (count == 0)
        return crc;
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), count);
}

} // namespace zip
