// Finds where the final block of a raw Deflate stream starts and where the stream ends, by
// walking its block headers and Huffman codes as RFC 1951 lays them out, without producing
// a byte of output. The chunk compressor needs both positions to join streams that a
// whole-buffer compressor wrote apart; walking costs a fraction of inflating.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip {

// Bit positions, counted from the lowest bit of the stream's first byte.
struct TFinalBlockBits {
    std::uint64_t Start = 0; // the final block's first header bit (BFINAL)
    std::uint64_t End = 0;   // just past its end-of-block code, or its stored bytes
};

// Makes the checks an inflater makes, so that what it accepts zlib's inflate accepts too:
// block types, code sets (over-subscribed or incomplete), code-length repeats, symbols and
// distances no stream may hold, distances that reach before the stream's first byte, stored
// lengths, and a stream cut short. Anything else raises EZCompressionError ("data error").
// Bytes after the final block are not looked at.
TFinalBlockBits LocateFinalBlock(const std::uint8_t* data, std::size_t size);

} // namespace zip
