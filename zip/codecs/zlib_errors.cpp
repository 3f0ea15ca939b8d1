/*
 * Turns zlib's error codes -1 to -6 into fixed texts; any other value, zero and positive codes
 * included, gets the unknown-error text.
 */
#include "zip/codecs/zlib_errors.h"

namespace zip {

std::string ZLibErrorText(int code)
{
    switch (code) {
    case -1:
        return "file error";
    case -2:
        return "stream error";
    case -3:
        return "data error";
    case -4:
        return "insufficient memory";
    case -5:
        return "buffer error";
    case -6:
        return "incompatible version";
    default:
        return "unknown zlib error";
    }
}

} // namespace zip
