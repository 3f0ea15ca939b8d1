/*
 * Lowers the case of UTF-8 text one code point at a time: LowerCaseText decodes a sequence,
 * LowerCase maps it and AppendUtf8 encodes the result. Text that is not well-formed is returned
 * unchanged, and that check is what lets the decoding loop read continuation bytes without testing
 * bounds.
 */
#include "platform/text_case.h"

#include "platform/encoding.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// The C.UTF-8 locale's case tables, loaded once; null where the host lacks the locale,
// and then only ASCII letters change.
locale_t UnicodeCaseLocale()
{
    // This locale object is passed to towlower_l directly, so the program's global locale neither
    // matters nor changes.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t LowerCase(char32_t c)
{
    if (const locale_t locale = UnicodeCaseLocale())
        return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// The length of the UTF-8 sequence a lead byte of well-formed text starts.
std::size_t SequenceLength(unsigned char lead)
{
    // A continuation byte, 0x80 to 0xBF, would be taken for a two-byte lead here, so callers must
    // pass only true lead bytes.
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string LowerCaseText(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!IsWellFormedUTF8(bytes, text.size()))
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(bytes[at]);
        // The mask strips the length marker from the lead byte: for two bytes, 0xFF >> 3 is 0x1F.
        // The bytes C3 84 give 3, then (3 << 6) | 4 = 0xC4, which is "Ä"; its lower case 0xE4 is
        // written as C3 A4.
        char32_t c = length == 1 ? bytes[at] : bytes[at] & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i)
            c = (c << 6) | (bytes[at + i] & 0x3F);
        AppendUtf8(out, LowerCase(c));
        // Advances by the length read, not the length written, since the two cases of a letter may
        // differ in size.
        at += length;
    }
    return out;
}

} // namespace platform
