/*
 * Converts between UTF-8 and UTF-16 with two system calls each way, one to measure and one to
 * fill; empty input returns early because the system functions reject a length of 0.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform::win32 {

std::wstring ToWide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The byte count is passed instead of -1, so the measured length has no terminator in it.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string ToUtf8(const wchar_t* wide, std::size_t length)
{
    if (length == 0)
        return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string ToUtf8(const std::wstring& wide)
{
    return ToUtf8(wide.data(), wide.size());
}

std::size_t Utf16Length(const std::string& utf8)
{
    return ToWide(utf8).size();
}

} // namespace platform::win32
