/*
 * Converts Unix seconds to local calendar parts and back by the C library's time zone rules; the
 * current time takes the same path and then gains its milliseconds.
 */
#include "platform/date_time.h"

#include <chrono>
#include <ctime>

namespace platform {

TDateTime UnixTimeToLocal(std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    // tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, 0};
}

std::optional<std::int64_t> LocalToUnixTime(const TDateTime& local)
{
    std::tm parts{};
    parts.tm_year = local.Year - 1900;
    parts.tm_mon = local.Month - 1;
    parts.tm_mday = local.Day;
    parts.tm_hour = local.Hour;
    parts.tm_min = local.Minute;
    parts.tm_sec = local.Second;
    parts.tm_isdst = -1; // let the zone's rule for that date decide
    const std::time_t seconds = std::mktime(&parts);
    // -1 is mktime's error value but also the real second before the epoch, which falls in 1969 or
    // 1970 by local time, so in those years it is accepted.
    if (seconds == static_cast<std::time_t>(-1) && !(local.Year == 1969 || local.Year == 1970))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

TDateTime NowLocal()
{
    // Read once, so that the seconds and the milliseconds belong to the same moment.
    const auto now = std::chrono::system_clock::now();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    TDateTime result = UnixTimeToLocal(std::chrono::system_clock::to_time_t(now));
    result.Millisecond = static_cast<int>(millis);
    return result;
}

} // namespace platform
