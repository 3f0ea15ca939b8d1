// CRC-32 with zlib, where the build has neither isa-l nor libdeflate.
#include "zip/codecs/fast_crc32.h"

#include <algorithm>
#include <zlib.h>

namespace zip {

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count)
{
    // zlib counts in uInt: larger blocks go in pieces.
    const auto* bytes = static_cast<const Bytef*>(data);
    while (count > 0) {
        const std::size_t piece = std::min<std::size_t>(count, 1u << 30);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, static_cast<uInt>(piece)));
        bytes += piece;
        count -= piece;
    }
    return crc;
}

} // namespace zip
