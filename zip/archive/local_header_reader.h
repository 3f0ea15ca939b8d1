// Reading an entry's local header from the archive stream, in one place for extraction
// and for the check that entries' data do not overlap.
#pragma once

#include "platform/stream.h"
#include "zip/format/zip_records.h"

#include <cstdint>

namespace zip {

// The local header at the stream's position, with its name and extra field; it carries no
// made-by version, comment, disk number, attributes or offset, so those stay 0. Bytes the
// stream does not deliver read as 0. A missing signature fails with
// "Invalid Zip Local Header signature".
TZipHeader ReadLocalHeader(platform::TStream& stream);

// The length of the local header at offset, name and extra field included; the fixed size
// alone when the fixed part cannot be read whole.
std::int64_t LocalHeaderLength(platform::TStream& stream, std::int64_t offset);

} // namespace zip
