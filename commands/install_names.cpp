/*
 * Builds the names of the files an install puts beside its targets, and the token that sets them
 * apart. A token is drawn until no entry name contains it; Staged and Aside then join it, through
 * Beside, with a shortened file name, the file's number and a suffix. The same target, number and
 * token give the same name again, which lets a later recovery find the files.
 */
#include "commands/install_names.h"

#include "platform/text_case.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string_view>

namespace commands {

namespace {

constexpr std::size_t TOKEN_DIGITS = 16;
// The part of a target's name kept in the names beside it, so that these stay within the
// 255 bytes (or UTF-16 units) a file name may have: the token, the number and the suffix
// take at most 1 + 16 + 1 + 20 + 5 more.
constexpr std::size_t MAX_NAME_PART = 200;

std::string HexToken(std::uint64_t value)
{
    // Sixteen digits and the closing null; the zero padding keeps small values at full length, so
    // 10 becomes 000000000000000a.
    char text[TOKEN_DIGITS + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// At most MAX_NAME_PART bytes of name, never cutting a UTF-8 sequence in two.
std::string_view KeptPart(std::string_view name)
{
    if (name.size() <= MAX_NAME_PART)
        return name;
    std::size_t end = MAX_NAME_PART;
    // name[end] is the first byte dropped: if it continues a sequence, the cut moves back to that
    // sequence's first byte. With a three-byte character at bytes 199 to 201, end goes from 200 to
    // 199 and the whole character is left out.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

std::string TInstallNames::ChooseToken(const std::vector<std::string>& names,
                                       const std::function<std::uint64_t()>& random)
{
    // The token has lower-case digits only, so lowered names make the search find it in any case.
    std::vector<std::string> lowered;
    lowered.reserve(names.size());
    for (const std::string& name : names)
        lowered.push_back(platform::LowerAsciiText(name));
    // Ends only when random yields a token that is free: a source that repeats one taken value
    // would loop for ever.
    for (;;) {
        std::string token = HexToken(random());
        if (std::none_of(lowered.begin(), lowered.end(),
                         [&](const std::string& name) { return name.find(token) != std::string::npos; }))
            return token;
    }
}

std::string TInstallNames::ChooseToken(const std::vector<std::string>& names)
{
    std::random_device device;
    return ChooseToken(names, [&device] {
        // Each draw gives 32 bits; two of them fill the 64 of a token.
        return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
    });
}

bool TInstallNames::IsToken(const std::string& text)
{
    return text.size() == TOKEN_DIGITS && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string TInstallNames::Staged(const std::string& target, std::size_t number) const
{
    return Beside(target, number, ".part");
}

std::string TInstallNames::Aside(const std::string& target, std::size_t number) const
{
    return Beside(target, number, ".old");
}

std::string TInstallNames::Beside(const std::string& target, std::size_t number, const char* suffix) const
{
    // Kept in a variable because the view taken next points into it.
    const std::string leaf = LeafOf(target);
    const std::string_view kept = KeptPart(leaf);
    std::string name;
    name.reserve(kept.size() + FToken.size() + 32);
    // For docs/a.txt, number 3 and the suffix .part this gives .a.txt.<token>-3.part, without the
    // folder.
    name.append(".").append(kept).append(".").append(FToken).append("-").append(std::to_string(number)).append(suffix);
    return name;
}

std::string LeafOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::string ParentOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash);
}

} // namespace commands
