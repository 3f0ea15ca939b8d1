// Raw Deflate as ZIP stores it: zlib's settings for a stream without zlib header or
// Adler-32 trailer.
#pragma once

namespace zip {

// Negative window bits select raw Deflate; 15 is the full 32 KiB window.
inline constexpr int RAW_DEFLATE_WINDOW_BITS = -15;
// zlib's default memory level, as deflateInit uses it.
inline constexpr int DEFLATE_MEMORY_LEVEL = 8;

} // namespace zip
