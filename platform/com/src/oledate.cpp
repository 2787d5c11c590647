// OLE Automation dates of the COM stand-in: days since 30 December 1899, midnight, with
// the time of day as the fraction, converted in whole seconds as Windows does.

#include "jorvcom.h"

#include <cmath>

namespace {

// The OLE date range Windows accepts: 1 January 100 to 31 December 9999.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958465.0;
constexpr LONGLONG kSecondsPerDay = 86400;

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + LONGLONG(doe) - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = LONGLONG(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// 30 December 1899 counted from 1 January 1970.
const LONGLONG kOleEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME *st, DOUBLE *variantTime)
{
    if (!st || !variantTime)
        return FALSE;
    if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1
        || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59
        || st->wSecond > 59)
        return FALSE;
    const LONGLONG days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kOleEpoch;
    const double fraction = double(LONGLONG(st->wHour) * 3600 + st->wMinute * 60 + st->wSecond)
        / double(kSecondsPerDay);
    // Before the epoch the fraction still counts forward through the day, away from zero.
    *variantTime = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE variantTime, SYSTEMTIME *st)
{
    if (!st || !std::isfinite(variantTime) || variantTime < kFirstDay
        || variantTime >= kLastDay + 1.0)
        return FALSE;
    LONGLONG days = LONGLONG(std::trunc(variantTime));
    LONGLONG seconds = std::llround(std::fabs(variantTime - double(days)) * double(kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {
        // Rounded up to the next midnight of the calendar.
        seconds -= kSecondsPerDay;
        days += 1;
    }
    LONGLONG year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days + kOleEpoch, year, month, day);
    if (year < 100 || year > 9999)
        return FALSE;
    st->wYear = WORD(year);
    st->wMonth = WORD(month);
    st->wDay = WORD(day);
    // 30 December 1899 was a Saturday (6).
    st->wDayOfWeek = WORD(((days % 7) + 7 + 6) % 7);
    st->wHour = WORD(seconds / 3600);
    st->wMinute = WORD(seconds / 60 % 60);
    st->wSecond = WORD(seconds % 60);
    st->wMilliseconds = 0;
    return TRUE;
}
