// Code page 437, the original IBM PC character set that ZIP names use when the UTF-8
// flag is clear. 0x00-0x7F are ASCII; the table gives 0x80-0xFF.
#include "platform/encoding.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace platform {

namespace {

// The index is the byte minus 0x80, so 0x80 gives U+00C7. No value repeats, which lets the reverse
// map give each byte back.
constexpr std::array<char32_t, 128> HIGH_HALF = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::uint8_t UNMAPPABLE = '?';

// Writes at most three bytes, enough because callers pass only ASCII or table values, all below
// U+10000; U+00C7 becomes C3 87.
void AppendUTF8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes one code point from UTF-8 text at i, advancing i; malformed bytes give U+FFFD.
char32_t NextCodePoint(const std::string& text, std::size_t& i)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t lead = bytes[i];
    // A continuation byte (0x80 to 0xBF) cannot lead a sequence and gets length 0. The caller
    // keeps i below text.size().
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The bounds test comes before the well-formedness check, so a sequence cut off by the end of
    // the text is never read past it.
    if (length == 0 || i + length > text.size() || !IsWellFormedUTF8(bytes + i, length)) {
        // Skips a single byte, so decoding resumes at the very next one: a text ending in E2 82
        // gives two U+FFFD.
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits: for C3 87 it is 0x1F, leaving 3, and the loop
    // makes (3 << 6) | 7 = 0xC7.
    char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (bytes[i + k] & 0x3F);
    i += length;
    return code;
}

class TCodePage437Encoding final : public TEncoding {
public:
    TCodePage437Encoding()
    {
        for (std::size_t i = 0; i < HIGH_HALF.size(); ++i)
            FReverse.emplace(HIGH_HALF[i], static_cast<std::uint8_t>(0x80 + i));
    }

    TBytes GetBytes(const std::string& text) const override
    {
        TBytes out;
        out.reserve(text.size());
        // No increment here: NextCodePoint moves i forward by at least one byte, even on malformed
        // text.
        for (std::size_t i = 0; i < text.size();) {
            const char32_t code = NextCodePoint(text, i);
            if (code < 0x80) {
                out.push_back(static_cast<std::uint8_t>(code));
            } else {
                const auto found = FReverse.find(code);
                // Lossy: a character outside the table, U+FFFD included, becomes one question
                // mark, however many bytes it took.
                out.push_back(found == FReverse.end() ? UNMAPPABLE : found->second);
            }
        }
        return out;
    }

    // Bytes below 0x20 stay control characters rather than the page's graphic symbols. GetBytes
    // restores the original bytes from the result.
    std::string GetString(const TBytes& bytes) const override
    {
        std::string out;
        out.reserve(bytes.size());
        for (const std::uint8_t byte : bytes)
            AppendUTF8(out, byte < 0x80 ? char32_t(byte) : HIGH_HALF[byte - 0x80]);
        return out;
    }

private:
    // Holds only the high half; GetBytes handles ASCII before looking here. It is not changed
    // after construction.
    std::unordered_map<char32_t, std::uint8_t> FReverse;
};

} // namespace

// A function-local static is created once, on first use, even when several threads race
// to it, and released at process end.
const TEncoding& TEncoding::CodePage437()
{
    static const TCodePage437Encoding instance;
    return instance;
}

} // namespace platform
