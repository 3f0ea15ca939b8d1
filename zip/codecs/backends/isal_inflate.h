// The isa-l backend of raw Inflate: several times zlib's speed. The build compiles
// isal_inflate.cpp where isa-l is installed and isal_inflate_none.cpp where it is not.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"

#include <memory>

namespace zip {

inline constexpr const char* SIsalUnavailable = "isa-l is not part of this build";

// True where the build has isa-l.
bool IsalInflateBuilt();

// An Inflate stream over source, which it does not own; it behaves as TZDecompressionStream
// does (its input is refilled in blocks, progress after each refill, unused input given
// back at the end). Where the build has no isa-l: EZDecompressionError SIsalUnavailable.
std::unique_ptr<platform::TStream> MakeIsalInflateStream(platform::TStream& source, TCodecProgress progress);

} // namespace zip
