/*
 * Makes archive text printable and finds the name to print for an entry. EscapeForOutput walks the
 * bytes once, taking ASCII singly and longer UTF-8 sequences whole. ShownEntryName tries the
 * extraction name and falls back to the directory's; its result is still unescaped, so a caller
 * passes it through EscapeForOutput before printing.
 */
#include "cli/output_names.h"

#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/text_format.h"
#include "zip/format/zip_messages.h"

#include <cstdio>

namespace cli {

namespace {

std::string OctalByte(std::uint8_t byte)
{
    char text[8];
    // Three digits whatever the value, so a digit that follows cannot join the escape: byte 0x1B
    // and then "7" give \0337.
    std::snprintf(text, sizeof text, "\\%03o", static_cast<unsigned>(byte));
    return text;
}

// The escape a single-byte character takes, or none when it is printed as it is.
std::optional<std::string> EscapeOf(std::uint8_t byte, TBackslash backslash)
{
    if (byte == '\\' && backslash == TBackslash::Kept)
        return std::nullopt;
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    case '\\':
        return "\\\\";
    default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F)
        return OctalByte(byte);
    return std::nullopt;
}

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot lead one.
std::size_t SequenceLength(std::uint8_t lead)
{
    // C0 and C1 could only start overlong forms of ASCII, so they lead nothing here; F5 and above
    // would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool IsC1Control(const std::uint8_t* sequence, std::size_t length)
{
    return length == 2 && sequence[0] == 0xC2 && sequence[1] >= 0x80 && sequence[1] <= 0x9F;
}

} // namespace

std::string EscapeForOutput(const std::string& text, TBackslash backslash)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        if (bytes[at] < 0x80) {
            const auto escape = EscapeOf(bytes[at], backslash);
            shown += escape ? *escape : std::string(1, text[at]);
            ++at;
            continue;
        }
        const std::size_t length = SequenceLength(bytes[at]);
        // The length test comes before the decoding check, so a sequence cut off at the end of
        // text is not read past it.
        const bool wellFormed = length != 0 && at + length <= text.size() &&
                                platform::IsWellFormedUTF8(bytes + at, length);
        if (wellFormed && !IsC1Control(bytes + at, length)) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        // A C1 control is escaped whole, C2 85 becoming \302\205. A malformed byte goes alone, so
        // the scan resumes at the very next byte and a valid character there is kept.
        const std::size_t escaped = wellFormed ? length : 1;
        for (std::size_t i = 0; i < escaped; ++i)
            shown += OctalByte(bytes[at + i]);
        at += escaped;
    }
    return shown;
}

namespace {

// The directory's name of entry index, decoded, or its raw bytes when they do not decode.
std::string DirectoryName(const zip::TZipFile& archive, int index)
{
    try {
        // Only a decoding failure falls back to the raw bytes; any other exception leaves
        // ShownEntryName as well.
        return archive.FileName(index);
    } catch (const platform::EEncodingError&) {
        const platform::TBytes raw = archive.FileInfo(index).FileName;
        return std::string(raw.begin(), raw.end());
    }
}

} // namespace

std::string ShownEntryName(zip::TZipFile& archive, int index, std::optional<std::string>& firstFailure)
{
    try {
        return archive.ExtractionName(index);
    } catch (const platform::EError& error) {
        const std::string name = DirectoryName(archive, index);
        if (!firstFailure)
            firstFailure = platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipNamedRefusal), error.what(),
                                                name);
        return name;
    }
}

} // namespace cli
