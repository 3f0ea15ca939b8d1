#include "platform/date_time.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

TDateTime UnixTimeToLocal(std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    // tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, 0};
}

namespace {

// The UTC offset of the local time converted last on this thread, and the TZ setting it
// was found under: a zone set since is read by mktime first.
struct TLastOffset {
    long Offset = 0;
    std::optional<std::string> Zone;
};
thread_local std::optional<TLastOffset> LastOffset;

std::optional<std::string> ZoneSetting()
{
    const char* zone = std::getenv("TZ");
    return zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
}

// The local time at seconds, with its UTC offset; localtime_r reads the zone's rules once
// per process.
std::tm LocalPartsAt(std::time_t seconds)
{
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    return parts;
}

// The fields of a date and time, with the zone's rule for that date left to decide.
std::tm PartsOf(const TDateTime& local)
{
    std::tm parts{};
    parts.tm_year = local.Year - 1900;
    parts.tm_mon = local.Month - 1;
    parts.tm_mday = local.Day;
    parts.tm_hour = local.Hour;
    parts.tm_min = local.Minute;
    parts.tm_sec = local.Second;
    parts.tm_isdst = -1;
    return parts;
}

// local by the offset found last, when that offset holds from twelve hours before to twelve
// hours after it: then no change of the zone's rule makes it fall into a gap or come twice,
// and it is the one time mktime finds.
std::optional<std::time_t> ByLastOffset(const TDateTime& local)
{
    if (!LastOffset || LastOffset->Zone != ZoneSetting())
        return std::nullopt;
    const long offset = LastOffset->Offset;
    // timegm puts fields out of their range right; such a time is left to mktime.
    const std::tm wanted = PartsOf(local);
    std::tm utc = wanted;
    const std::time_t guess = ::timegm(&utc) - offset;
    constexpr std::time_t HALF_DAY = 12 * 60 * 60;
    const std::tm parts = LocalPartsAt(guess);
    if (parts.tm_year != wanted.tm_year || parts.tm_mon != wanted.tm_mon || parts.tm_mday != wanted.tm_mday ||
        parts.tm_hour != wanted.tm_hour || parts.tm_min != wanted.tm_min || parts.tm_sec != wanted.tm_sec ||
        LocalPartsAt(guess - HALF_DAY).tm_gmtoff != offset || LocalPartsAt(guess + HALF_DAY).tm_gmtoff != offset)
        return std::nullopt;
    return guess;
}

} // namespace

std::optional<std::int64_t> LocalToUnixTime(const TDateTime& local)
{
    // mktime asks for the zone's rules again on every call (glibc looks at /etc/localtime
    // each time): a system call per extracted file of its own date. The offset of the last
    // conversion mostly holds for the next.
    if (const auto seconds = ByLastOffset(local))
        return static_cast<std::int64_t>(*seconds);
    std::tm parts = PartsOf(local);
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1) && !(local.Year == 1969 || local.Year == 1970))
        return std::nullopt;
    LastOffset = TLastOffset{parts.tm_gmtoff, ZoneSetting()};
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
