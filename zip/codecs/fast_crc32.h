// CRC-32 of entry data (the ZIP/zlib polynomial), with the fastest implementation the build
// has: isa-l's or libdeflate's folding CRC where installed, zlib's otherwise. Each lives in
// a file of its own in backends/ (crc32_isal.cpp, crc32_libdeflate.cpp, crc32_zlib.cpp), of
// which the build compiles one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip {

// Extends crc (0 to start) over count bytes: the same value as zlib's crc32.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count);

// The CRC-32 of A followed by B, given the CRC-32 of each and B's length.
std::uint32_t CombineCrc32(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB);

} // namespace zip
