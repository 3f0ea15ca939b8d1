/*
 * Converts file marks, numbers and target names between the install record's text and their
 * values. Reading is strict: text that is not in the form the record uses yields no value, or
 * false for a name, rather than a nearest guess. MarkText and MarkFromText are a pair, so a change
 * to one form needs the same change in the other.
 */
#include "commands/install_record_format.h"

#include <charconv>
#include <cstdio>

namespace commands {

namespace {

template <typename TNumber>
std::optional<TNumber> ParseWhole(const std::string& text, int base)
{
    // Leading zeros and signs are refused so that a value has one spelling: 0 passes, 007 and -1
    // do not.
    if (text.empty() || text.size() > MAX_RECORD_NUMBER_DIGITS || (text.size() > 1 && text[0] == '0') ||
        text[0] == '-' || text[0] == '+')
        return std::nullopt;
    TNumber value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Catches a value too large for TNumber, and text with something left over, such as 12x.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string MarkText(const platform::TFileMark& mark)
{
    char text[MAX_RECORD_MARK + 1];
    // Device 0x1f, node 0xa0 and size 300 give 1f:a0:300: the first two in hexadecimal, the size
    // in decimal.
    std::snprintf(text, sizeof text, "%llx:%llx:%lld", static_cast<unsigned long long>(mark.Identity.Device),
                  static_cast<unsigned long long>(mark.Identity.Node), static_cast<long long>(mark.Size));
    return text;
}

std::optional<platform::TFileMark> MarkFromText(const std::string& text)
{
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const auto device = ParseWhole<std::uint64_t>(text.substr(0, first), 16);
    const auto node = ParseWhole<std::uint64_t>(text.substr(first + 1, second - first - 1), 16);
    const auto size = ParseWhole<std::int64_t>(text.substr(second + 1), 10);
    // from_chars takes hexadecimal digits in either case, but MarkText writes lower case only. A
    // third colon fails as well, being left over in the size.
    if (!device || !node || !size || text.find_first_of("ABCDEF") != std::string::npos)
        return std::nullopt;
    return platform::TFileMark{{*device, *node}, *size};
}

std::optional<std::size_t> NumberFromText(const std::string& text)
{
    return ParseWhole<std::size_t>(text, 10);
}

bool IsRecordName(const std::string& name)
{
    if (name.empty() || name.size() > MAX_RECORD_NAME)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string segment = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty segment comes from a slash at the start or end, or from two together, as in
        // a//b; with the dot names refused too, a name cannot climb out of the destination.
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == ':' || c == 0x7F)
            return false;
    return true;
}

} // namespace commands
