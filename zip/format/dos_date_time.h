// The MS-DOS packed date and time of ZIP headers: date in the high 16 bits, time in the low.
#pragma once

#include "platform/date_time.h"

#include <cstdint>

namespace zip {

// 0 when the year is outside 1980..2107; odd seconds round down to the even second.
std::uint32_t DateTimeToWinFileDate(const platform::TDateTime& local);
// False, leaving result untouched, when the packed value is not a valid date and time.
bool WinFileDateToDateTime(std::uint32_t packed, platform::TDateTime& result);

} // namespace zip
