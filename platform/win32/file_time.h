// FILETIME (100-nanosecond ticks since 1601, UTC) and seconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <windows.h>

namespace platform::win32 {

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000;
inline constexpr std::int64_t TICKS_PER_SECOND = 10000000;

inline std::int64_t FileTimeToUnixSeconds(const FILETIME& time)
{
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    const std::int64_t sinceEpoch = ticks - UNIX_EPOCH_TICKS;
    // Whole seconds, rounded down also before 1970.
    return sinceEpoch >= 0 ? sinceEpoch / TICKS_PER_SECOND : -((-sinceEpoch + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND);
}

// None before 1601, where FILETIME cannot go.
inline std::optional<FILETIME> UnixSecondsToFileTime(std::int64_t unixSeconds)
{
    if (unixSeconds < -UNIX_EPOCH_TICKS / TICKS_PER_SECOND || unixSeconds > (INT64_MAX - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND)
        return std::nullopt;
    const auto ticks = static_cast<std::uint64_t>(unixSeconds * TICKS_PER_SECOND + UNIX_EPOCH_TICKS);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

} // namespace platform::win32
