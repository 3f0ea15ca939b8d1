// The text the error box shows for a failure's message.
#pragma once

#include <string>

namespace app {

// The message with a "." appended when its last character sorts above "." (so a message
// never ends without a full stop or other closing mark). Any character beyond ASCII sorts
// above it.
std::string ErrorBoxText(const std::string& message);

} // namespace app
