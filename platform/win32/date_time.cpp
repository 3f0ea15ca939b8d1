/*
 * Converts between Unix seconds and local calendar time, and reads the local clock. Both
 * conversions pass through FILETIME and SYSTEMTIME and take their zone rule from TimeZoneForYear,
 * so a summer date in an old year gets that year's offset. When a step fails, UnixTimeToLocal
 * returns a default TDateTime and LocalToUnixTime returns nullopt.
 */
#include "platform/date_time.h"

#include "platform/win32/file_time.h"

#include <windows.h>

namespace platform {

// Conversions go through the Win32 time-zone functions with the zone's rule for the
// year in question (GetTimeZoneInformationForYear); the C runtime applies only today's
// daylight-saving rule to every date.

namespace {

std::optional<TIME_ZONE_INFORMATION> TimeZoneForYear(int year)
{
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION rule{};
    // The first call fills zone, which the second takes as input, so their order matters.
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
        !::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &zone, &rule))
        return std::nullopt;
    return rule;
}

TDateTime FromSystemTime(const SYSTEMTIME& time)
{
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

} // namespace

TDateTime UnixTimeToLocal(std::int64_t unixSeconds)
{
    const auto fileTime = win32::UnixSecondsToFileTime(unixSeconds);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!fileTime || !::FileTimeToSystemTime(&*fileTime, &utc))
        return {};
    // The rule is picked by the UTC year, as the local year is not known until the conversion is
    // done.
    const auto zone = TimeZoneForYear(utc.wYear);
    if (!zone || !::SystemTimeToTzSpecificLocalTime(&*zone, &utc, &local))
        return {};
    TDateTime result = FromSystemTime(local);
    result.Millisecond = 0;
    return result;
}

std::optional<std::int64_t> LocalToUnixTime(const TDateTime& local)
{
    // The year is checked before the casts below: 67560 cut to a WORD would pass as 2024.
    if (!IsValidDate(local.Year, local.Month, local.Day) || local.Year < 1601 || local.Year > 30827)
        return std::nullopt;
    // Milliseconds stay zero, so those in local do not affect the result.
    SYSTEMTIME localTime{};
    localTime.wYear = static_cast<WORD>(local.Year);
    localTime.wMonth = static_cast<WORD>(local.Month);
    localTime.wDay = static_cast<WORD>(local.Day);
    localTime.wHour = static_cast<WORD>(local.Hour);
    localTime.wMinute = static_cast<WORD>(local.Minute);
    localTime.wSecond = static_cast<WORD>(local.Second);
    SYSTEMTIME utc{};
    FILETIME fileTime{};
    const auto zone = TimeZoneForYear(local.Year);
    if (!zone || !::TzSpecificLocalTimeToSystemTime(&*zone, &localTime, &utc) ||
        !::SystemTimeToFileTime(&utc, &fileTime))
        return std::nullopt;
    return win32::FileTimeToUnixSeconds(fileTime);
}

TDateTime NowLocal()
{
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    return FromSystemTime(local);
}

} // namespace platform
