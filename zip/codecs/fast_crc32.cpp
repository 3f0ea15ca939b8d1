/*
 * Extends a running CRC-32 through the one library selected at compile time, and merges separately
 * computed values through zlib in every build.
 */
#include "zip/codecs/fast_crc32.h"

#include <algorithm>
#include <zlib.h>
#if defined(COMPACTADOR_HAVE_ISAL)
#include <isa-l/crc.h>
#elif defined(COMPACTADOR_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace zip {

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count)
{
    // Keeps the running value for an empty block even when data is null, where zlib's crc32 would
    // answer its start value 0 instead.
    if (count == 0)
        return crc;
#if defined(COMPACTADOR_HAVE_ISAL)
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), count);
#elif defined(COMPACTADOR_HAVE_LIBDEFLATE)
    return libdeflate_crc32(crc, data, count);
#else
    // zlib counts in uInt: larger blocks go in pieces.
    const auto* bytes = static_cast<const Bytef*>(data);
    // Each piece continues from the crc of the one before: 2.5 GiB goes as 1, 1 and 0.5 GiB.
    while (count > 0) {
        const std::size_t piece = std::min<std::size_t>(count, 1u << 30);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, static_cast<uInt>(piece)));
        bytes += piece;
        count -= piece;
    }
    return crc;
#endif
}

std::uint32_t CombineCrc32(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB)
{
    return static_cast<std::uint32_t>(::crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

} // namespace zip
