// Reads and writes on the archive stream that must move exactly the bytes asked for:
// anything less is "Error reading zip file" / "Error writing zip file".
#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <string>

namespace zip {

void VerifyRead(platform::TStream& stream, void* buffer, std::int64_t count);
void VerifyWrite(platform::TStream& stream, const void* buffer, std::int64_t count);
inline void VerifyWrite(platform::TStream& stream, const platform::TBytes& bytes)
{
    VerifyWrite(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Writes an entry's local header (the first headerSize bytes of record) and its data
// behind it in one go. A failure inside the header is "Error writing zip file", inside the
// data the stream's own write error, as when the two are written apart.
void WriteHeaderAndData(platform::TStream& stream, const platform::TBytes& record, std::size_t headerSize);

// A source copied up to its announced size must be at its end: one that still delivers
// data (a file that grew, or a pseudo-file such as /proc/self/status whose size reads 0)
// would be stored cut short. Raises the error naming the source.
void VerifySourceEnded(platform::TStream& source, const std::string& name);

} // namespace zip
