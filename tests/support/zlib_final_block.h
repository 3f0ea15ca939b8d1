// The reference for the block locator: where zlib's inflate, stopping at every block
// boundary (Z_BLOCK), finds a raw Deflate stream's final block and its end. Header-only, so
// that the suites and the fuzzers share it.
#pragma once

#include "zip/codecs/deflate_block_locator.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

// The final block's bit positions as zlib reads them; nothing when zlib finds the stream
// corrupt or cut short. At each stop data_type holds the unused bits of the last byte read,
// plus 128 at a block boundary and 64 once the final block was begun.
inline std::optional<zip::TFinalBlockBits> ZlibFinalBlock(const std::uint8_t* data, std::size_t size)
{
    z_stream inflater{};
    if (inflateInit2(&inflater, -15) != Z_OK)
        return std::nullopt;
    std::vector<std::uint8_t> scratch(65536);
    inflater.next_in = const_cast<Bytef*>(data);
    inflater.avail_in = static_cast<uInt>(size);
    zip::TFinalBlockBits bits;
    std::optional<zip::TFinalBlockBits> found;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        const int result = inflate(&inflater, Z_BLOCK);
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
        if (result == Z_BUF_ERROR && inflater.avail_in == 0)
            break; // cut short
        const std::uint64_t consumed =
            (size - inflater.avail_in) * 8 - static_cast<std::uint64_t>(inflater.data_type & 7);
        if ((inflater.data_type & 128) != 0) {
            if ((inflater.data_type & 64) != 0) {
                bits.End = consumed;
                found = bits;
                break;
            }
            bits.Start = consumed;
        }
    }
    inflateEnd(&inflater);
    return found;
}

} // namespace testing_support
