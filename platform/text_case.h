// Letter case of the program's UTF-8 text, by the host's Unicode case tables.
#pragma once

#include <string>

namespace platform {

// The text with every letter in lower case ("ÇOMPÃO" gives "çompão"). Text that is not
// well-formed UTF-8 comes back unchanged.
std::string LowerCaseText(const std::string& text);

// The ASCII letters of text in lower case, every other byte as it is: how names are
// compared where only ASCII letters fold (the names the program reserves for itself).
inline std::string LowerAsciiText(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Whether a and b are the same text but for the case of ASCII letters.
inline bool SameTextIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && LowerAsciiText(a) == LowerAsciiText(b);
}

} // namespace platform
