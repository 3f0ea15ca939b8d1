// Raw Inflate for extraction, by one of the decoders the build has: isa-l's where it is
// installed (several times zlib's speed), zlib's TZDecompressionStream always, and, for
// entries of known small size, libdeflate's whole-buffer decoder where it is installed.
// Each behaves as the Inflate stream does: reads its input, reports progress after each
// refill (the whole-buffer decoder: once, after decoding), and gives back what it read
// beyond the end of the Deflate data.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zip {

enum class TInflateBackend {
    ibIsal, // isa-l's streaming decoder
    ibZlib, // the portable one
    // libdeflate's whole-buffer decoder for entries whose sizes are known and within
    // WholeBufferInflateLimit(); the streaming decoder for the others
    ibLibdeflate,
};

// What an entry's header announces: its compressed bytes and the bytes they decode to.
struct TInflateSizes {
    std::uint32_t Compressed = 0;
    std::uint32_t Uncompressed = 0;
};

// The whole-buffer decoder where the build has libdeflate, else isa-l where it has it,
// else zlib.
TInflateBackend DefaultInflateBackend();
bool IsInflateBackendAvailable(TInflateBackend backend);
// The streaming decoder the build has: isa-l's where it has it, zlib's otherwise.
TInflateBackend StreamingInflateBackend();
// The largest compressed plus uncompressed size that the whole-buffer decoder takes
// (both are held in memory at once); 0 where the build has no libdeflate.
std::uint64_t WholeBufferInflateLimit();

// An Inflate stream over input, which it does not own; progress (when set) is called with
// it after each refill of its input, its position being the bytes delivered so far. sizes
// are the header's, when known: libdeflate's backend decodes whole buffers only with
// them, and within the limit. A backend the build lacks fails with EZDecompressionError.
std::unique_ptr<platform::TStream> MakeInflateStream(platform::TStream& input, TCodecProgress progress,
                                                     TInflateBackend backend = DefaultInflateBackend(),
                                                     std::optional<TInflateSizes> sizes = std::nullopt);

} // namespace zip
