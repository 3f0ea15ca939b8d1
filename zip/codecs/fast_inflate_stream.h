// Raw Inflate for extraction with the fastest streaming decoder the build has: isa-l's
// where installed (several times zlib's speed), zlib's TZDecompressionStream otherwise.
// It behaves as the Inflate stream does: reads its input in blocks, calls its progress
// hook after each refill, and gives back what it read beyond the end of the Deflate data.
#pragma once

#include "platform/stream.h"

#include <functional>
#include <memory>

namespace zip {

using TInflateProgress = std::function<void(platform::TStream& sender)>;

// An Inflate stream over input, which it does not own; onProgress (when set) is called
// with it after each refill of its input, its position being the bytes delivered so far.
std::unique_ptr<platform::TStream> MakeFastInflateStream(platform::TStream& input, TInflateProgress onProgress);

} // namespace zip
