/*
 * Asks Windows for the text of an error code, converts it to UTF-8 and cuts trailing blanks, line
 * ends and full stops.
 */
#include "platform/system_error_text.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

// errorCode is a GetLastError value; the text is the system's own, in the user's language.
std::string SystemErrorText(int errorCode)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    // The buffer stays null when the system has no text for the code; text is then empty and code
    // 5000 would give "System error 5000".
    if (buffer != nullptr) {
        text = win32::ToUtf8(buffer, length);
        ::LocalFree(buffer);
    }
    if (text.empty())
        return "System error " + std::to_string(errorCode);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t' || text.back() == '.'))
        text.pop_back();
    return text;
}

} // namespace platform
