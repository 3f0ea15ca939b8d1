/*
 * Packs a local date and time into 32 bits and unpacks it again, refusing values that name no real
 * moment.
 */
#include "zip/format/dos_date_time.h"

namespace zip {

std::uint32_t DateTimeToWinFileDate(const platform::TDateTime& local)
{
    // Counted from 1980, the year 2107 gives 127, the most its seven bits can hold.
    if (local.Year < 1980 || local.Year > 2107)
        return 0;
    // 2024-03-15 10:30:45 packs to 0x586F53D6; the 45 seconds are stored as 22 and come back as
    // 44.
    return (static_cast<std::uint32_t>(local.Year - 1980) << 25) | (static_cast<std::uint32_t>(local.Month) << 21) |
           (static_cast<std::uint32_t>(local.Day) << 16) | (static_cast<std::uint32_t>(local.Hour) << 11) |
           (static_cast<std::uint32_t>(local.Minute) << 5) | (static_cast<std::uint32_t>(local.Second) >> 1);
}

bool WinFileDateToDateTime(std::uint32_t packed, platform::TDateTime& result)
{
    const int year = static_cast<int>(packed >> 25) + 1980;
    const int month = static_cast<int>((packed >> 21) & 15);
    const int day = static_cast<int>((packed >> 16) & 31);
    const int hour = static_cast<int>((packed >> 11) & 31);
    const int minute = static_cast<int>((packed >> 5) & 63);
    const int second = static_cast<int>(packed & 31) * 2;
    if (!platform::IsValidDate(year, month, day))
        return false;
    // The bit fields can hold hour 31, minute 63 and second 62, so the clock limits need their own
    // test.
    if (hour >= 24 || minute >= 60 || second >= 60)
        return false;
    result = {year, month, day, hour, minute, second, 0};
    return true;
}

} // namespace zip
