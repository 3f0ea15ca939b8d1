// The program's UTF-8 text and the UTF-16 of the Win32 wide-character functions,
// converted at the API boundary.
#pragma once

#include <string>

namespace platform::win32 {

std::wstring ToWide(const std::string& utf8);
std::string ToUtf8(const wchar_t* wide, std::size_t length);
std::string ToUtf8(const std::wstring& wide);

// The length of a path as Windows counts it: UTF-16 code units.
std::size_t Utf16Length(const std::string& utf8);

} // namespace platform::win32
