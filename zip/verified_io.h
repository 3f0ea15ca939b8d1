// Reads and writes on the archive stream that must move exactly the bytes asked for:
// anything less is "Error reading zip file" / "Error writing zip file".
#pragma once

#include "platform/stream.h"

#include <cstdint>

namespace zip {

void VerifyRead(platform::TStream& stream, void* buffer, std::int64_t count);
void VerifyWrite(platform::TStream& stream, const void* buffer, std::int64_t count);
inline void VerifyWrite(platform::TStream& stream, const platform::TBytes& bytes)
{
    VerifyWrite(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

} // namespace zip
