/*
 * Returns strerror's text without trailing blanks, line breaks and full stops, so that it can
 * stand inside a longer message.
 */
#include "platform/system_error_text.h"

#include <cstring>

namespace platform {

std::string SystemErrorText(int errorCode)
{
    std::string text = std::strerror(errorCode);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t' || text.back() == '.'))
        text.pop_back();
    return text;
}

} // namespace platform
