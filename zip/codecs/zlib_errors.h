// Errors of the Deflate codec streams, carrying zlib's text for its result codes.
#pragma once

#include "platform/errors.h"

#include <string>

namespace zip {

class EZLibError : public platform::EError {
public:
    using platform::EError::EError;
};
class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

inline constexpr const char* SZInvalidOperation = "Invalid ZStream operation!";

// zlib's text for a negative result code ("data error" for -3, and so on).
std::string ZLibErrorText(int code);

// Raises E with zlib's text when code is an error; Z_BUF_ERROR only means no progress was
// possible in that call and passes when tolerated.
template <typename E>
int ZCheck(int code, bool tolerateBufError)
{
    constexpr int Z_BUF_ERROR_CODE = -5;
    if (code < 0 && !(tolerateBufError && code == Z_BUF_ERROR_CODE))
        throw E(ZLibErrorText(code));
    return code;
}

} // namespace zip
