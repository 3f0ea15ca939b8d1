// Letter case of the program's UTF-8 text, by the host's Unicode case tables.
#pragma once

#include <string>

namespace platform {

// The text with every letter in lower case ("ÇOMPÃO" gives "çompão"). Text that is not
// well-formed UTF-8 comes back unchanged.
std::string LowerCaseText(const std::string& text);

} // namespace platform
