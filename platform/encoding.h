// Text encodings between the program's UTF-8 strings and bytes on disk.
#pragma once

#include "platform/stream.h"

#include <string>

namespace platform {

class TEncoding {
public:
    TEncoding() = default;
    TEncoding(const TEncoding&) = delete;
    TEncoding& operator=(const TEncoding&) = delete;
    virtual ~TEncoding() = default;

    // Encoding never fails.
    virtual TBytes GetBytes(const std::string& text) const = 0;
    // Decoding may fail with EEncodingError where the encoding is strict.
    virtual std::string GetString(const TBytes& bytes) const = 0;

    // Strict UTF-8: bytes that are not well-formed UTF-8 fail with
    // "No mapping for the Unicode character exists in the target multi-byte code page".
    static const TEncoding& UTF8();
    // Code page 437, one process-wide instance created on first use.
    static const TEncoding& CodePage437();
};

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsWellFormedUTF8(const std::uint8_t* bytes, std::size_t count);

} // namespace platform
