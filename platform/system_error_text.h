// The system's message text for an error code.
#pragma once

#include <string>

namespace platform {

// strerror's text with trailing blanks, line breaks and full stops removed.
std::string SystemErrorText(int errorCode);

} // namespace platform
