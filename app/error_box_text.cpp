#include "app/error_box_text.h"

namespace app {

std::string ErrorBoxText(const std::string& message)
{
    // The last byte of a character beyond ASCII is 0x80 or above, so it sorts above "."
    // as the character itself does.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

} // namespace app
