// CRC-32 with libdeflate's folding implementation, where the build has libdeflate but not
// isa-l.
#include "zip/codecs/fast_crc32.h"

#include <libdeflate.h>

namespace zip {

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count)
{
    if (count == 0)
        return crc;
    return libdeflate_crc32(crc, data, count);
}

} // namespace zip
