// The libdeflate backend of raw Inflate: one whole entry decoded in one call, well over
// zlib's speed and, for small entries, over isa-l's streaming decoder. The build compiles
// libdeflate_inflate.cpp where libdeflate is installed and libdeflate_inflate_none.cpp
// where it is not.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zip {

// True where the build has libdeflate's decompressor.
bool LibdeflateInflateBuilt();

// Makes the streaming decoder that stands in for the whole-buffer one: over source, with
// progress.
using TStreamingInflateMaker =
    std::function<std::unique_ptr<platform::TStream>(platform::TStream& source, TCodecProgress progress)>;

// An Inflate stream over source, which it does not own, for data whose header announces
// compressedSize bytes decoding to uncompressedSize bytes (the caller keeps both within
// its limit: they are allocated). At its first read it reads the compressed bytes whole,
// decodes them in one call, reports progress once (position 0), gives back what follows
// the end of the Deflate data, and serves the decoded bytes to reads of any size. When
// the data does not decode to exactly uncompressedSize bytes (damage, a truncation, a
// header that lies), it seeks source back to where it started and leaves everything to
// the decoder that makeStreaming makes, so that every such case behaves exactly as that
// decoder does. Where the build has no libdeflate: EZDecompressionError
// SLibdeflateUnavailable.
std::unique_ptr<platform::TStream> MakeLibdeflateInflateStream(platform::TStream& source, TCodecProgress progress,
                                                               std::uint32_t compressedSize,
                                                               std::uint32_t uncompressedSize,
                                                               TStreamingInflateMaker makeStreaming);

} // namespace zip
