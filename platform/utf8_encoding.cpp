// Strict UTF-8. The program's strings are UTF-8 already, so encoding copies and
// decoding validates.
#include "platform/encoding.h"

#include "platform/errors.h"

namespace platform {

namespace {

// Length of the well-formed sequence starting at bytes[0], or 0 when it is malformed.
std::size_t SequenceLength(const std::uint8_t* bytes, std::size_t available)
{
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80)
        return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else
        return 0;
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 0;
    return length;
}

class TUTF8Encoding final : public TEncoding {
public:
    TBytes GetBytes(const std::string& text) const override { return TBytes(text.begin(), text.end()); }

    std::string GetString(const TBytes& bytes) const override
    {
        if (!IsWellFormedUTF8(bytes.data(), bytes.size()))
            throw EEncodingError(SNoMappingForUnicode);
        return std::string(bytes.begin(), bytes.end());
    }
};

} // namespace

bool IsWellFormedUTF8(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t i = 0;
    while (i < count) {
        const std::size_t length = SequenceLength(bytes + i, count - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

const TEncoding& TEncoding::UTF8()
{
    static const TUTF8Encoding instance;
    return instance;
}

} // namespace platform
