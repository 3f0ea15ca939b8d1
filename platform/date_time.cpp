/*
 * Checks a date against the Gregorian leap-year rule for years 1 to 9999: February has 29 days in
 * 2000 but 28 in 1900.
 */
#include "platform/date_time.h"

namespace platform {

bool IsValidDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int DAYS_IN_MONTH[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = DAYS_IN_MONTH[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days;
}

} // namespace platform
