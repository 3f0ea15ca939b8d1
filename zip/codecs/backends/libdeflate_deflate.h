// The libdeflate backend of the chunk compressor: whole-buffer raw Deflate, about three
// times zlib's speed at the same size. The build compiles libdeflate_deflate.cpp where
// libdeflate is installed and libdeflate_deflate_none.cpp where it is not. Its failures
// raise EZCompressionError with these texts.
#pragma once

#include "platform/stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip {

inline constexpr const char* SLibdeflateUnavailable = "libdeflate is not part of this build";
inline constexpr const char* SLibdeflateNoCompressor = "libdeflate could not allocate a compressor";
inline constexpr const char* SLibdeflateOutputTooSmall = "libdeflate: the compressed data did not fit its buffer";

// Compresses one whole buffer into one complete raw Deflate stream.
class TBufferDeflater {
public:
    virtual ~TBufferDeflater() = default;
    // output receives the stream, replacing what it held. With room, the stream is first
    // written into room bytes, and only when it does not fit into the room its bound
    // takes: a caller that expects data to compress well saves that room's memory.
    virtual void Deflate(const std::uint8_t* data, std::size_t count, platform::TBytes& output,
                         std::size_t room = 0) = 0;
};

// True where the build has libdeflate.
bool LibdeflateBuilt();

// libdeflate's level 6 writes archives a little smaller than zlib's level 6 (and zip -6),
// about three times as fast.
inline constexpr int LIBDEFLATE_DEFAULT_LEVEL = 6;

// A libdeflate compressor at level (1 to 12; tests use the others). Where the build has no
// libdeflate: SLibdeflateUnavailable.
std::unique_ptr<TBufferDeflater> MakeLibdeflateDeflater(int level = LIBDEFLATE_DEFAULT_LEVEL);

} // namespace zip
