// Raw Inflate for extraction, by one of the decoders the build has: isa-l's where it is
// installed (several times zlib's speed), zlib's TZDecompressionStream always. Each behaves
// as the Inflate stream does: reads its input in blocks, reports progress after each
// refill, and gives back what it read beyond the end of the Deflate data.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"

#include <memory>

namespace zip {

enum class TInflateBackend {
    ibIsal, // isa-l's streaming decoder
    ibZlib, // the portable one
};

// isa-l where the build has it, zlib otherwise.
TInflateBackend DefaultInflateBackend();
bool IsInflateBackendAvailable(TInflateBackend backend);

// An Inflate stream over input, which it does not own; progress (when set) is called with
// it after each refill of its input, its position being the bytes delivered so far. A
// backend the build lacks fails with EZDecompressionError.
std::unique_ptr<platform::TStream> MakeInflateStream(platform::TStream& input, TCodecProgress progress,
                                                     TInflateBackend backend = DefaultInflateBackend());

} // namespace zip
