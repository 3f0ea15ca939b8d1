// What a handle's file is, read without GetFileInformationByHandle, which asks for the
// volume's serial number on every call (under Wine a request to its server and mount
// manager); callers that need only attributes, times or size take these instead.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace platform::win32 {

// The file's attributes and times; none when they cannot be read.
inline std::optional<FILE_BASIC_INFO> BasicInformationOf(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return basic;
}

// The file's attributes; none when they cannot be read.
inline std::optional<DWORD> AttributesOf(HANDLE handle)
{
    const std::optional<FILE_BASIC_INFO> basic = BasicInformationOf(handle);
    if (!basic)
        return std::nullopt;
    return basic->FileAttributes;
}

// A LARGE_INTEGER time of FILE_BASIC_INFO as a FILETIME.
inline FILETIME FileTimeOf(const LARGE_INTEGER& time)
{
    FILETIME converted{};
    converted.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time.QuadPart) & 0xFFFFFFFFu);
    converted.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time.QuadPart) >> 32);
    return converted;
}

} // namespace platform::win32
