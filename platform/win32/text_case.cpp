/*
 * Lower-cases UTF-8 text by converting it to UTF-16, changing that copy in place and converting
 * back; empty or malformed input comes back unchanged.
 */
#include "platform/text_case.h"

#include "platform/encoding.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

std::string LowerCaseText(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (text.empty() || !IsWellFormedUTF8(bytes, text.size()))
        return text;
    std::wstring wide = win32::ToWide(text);
    ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return win32::ToUtf8(wide);
}

} // namespace platform
