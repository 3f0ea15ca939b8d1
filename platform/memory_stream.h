// A growable in-memory byte stream.
#pragma once

#include "platform/stream.h"

namespace platform {

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(TBytes bytes) : FBytes(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FBytes.size()); }
    void SetSize(std::int64_t newSize) override;

    // The live array, not a copy: a later Write or SetSize changes what it shows, and growth may
    // leave pointers into it dangling.
    const TBytes& Bytes() const { return FBytes; }

private:
    TBytes FBytes;
    // Counted in bytes from the start; may lie past the end after a Seek.
    std::int64_t FPosition = 0;
};

} // namespace platform
