// Local calendar date-times and their conversion to and from UTC instants.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// A local date and time with millisecond resolution.
struct TDateTime {
    int Year = 0;
    int Month = 0; // 1..12
    int Day = 0;   // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;

    bool operator==(const TDateTime&) const = default;
};

bool IsValidDate(int year, int month, int day);

// Seconds since the Unix epoch (UTC) to local time, by the time-zone rule in force then.
TDateTime UnixTimeToLocal(std::int64_t unixSeconds);
// Local time to seconds since the Unix epoch, by the time-zone rule in force on that date.
std::optional<std::int64_t> LocalToUnixTime(const TDateTime& local);
// The current local date and time.
TDateTime NowLocal();

} // namespace platform
