// Joining CRC-32s of consecutive pieces, with zlib whichever backend computes them.
#include "zip/codecs/fast_crc32.h"

#include <zlib.h>

namespace zip {

std::uint32_t CombineCrc32(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB)
{
    return static_cast<std::uint32_t>(::crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

} // namespace zip
