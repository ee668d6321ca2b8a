/*
 * Converts between platform::Date and the library's fixed local-time texts "YYYY/MM/DD HH:MM" and
 * "YYYY/MM/DD". Formatting breaks the date into local parts with localtime_r and prints them with
 * plain %d. Parsing checks the shape, digits and ranges, then asks mktime for the seconds. Seconds
 * are never written, so parsing a formatted date gives back its minute, not the exact instant.
 */
#include "library/LibraryDate.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace library {

namespace {

bool localParts(platform::Date date, std::tm& parts)
{
    // The floor sends a fractional time before the epoch to the earlier second, so -0.5 becomes -1
    // rather than 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    return ::localtime_r(&seconds, &parts) != nullptr;
}

bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian rule: a year divisible by 100 is leap only if it is also divisible by 400, so 1900
    // is not a leap year and 2000 is.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}

// snprintf with plain %d never uses locale digits or another calendar, which is the
// point: the file format is fixed.
std::string formatLibraryDate(platform::Date date)
{
    std::tm parts {};
    if (!localParts(date, parts))
        return {};
    char text[64];
    std::snprintf(
        text, sizeof text, "%04d/%02d/%02d %02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min);
    return text;
}

std::string formatLibraryDay(platform::Date date)
{
    std::tm parts {};
    if (!localParts(date, parts))
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

std::optional<platform::Date> parseLibraryDate(std::string_view text)
{
    // The length must be exactly 16, with separators at offsets 4, 7, 10 and 13; the digit runs
    // lie between them.
    if (text.size() != 16 || text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':')
        return std::nullopt;
    int year, month, day, hour, minute;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day) || !readDigits(text, 11, 2, hour)
        || !readDigits(text, 14, 2, minute))
        return std::nullopt;
    // The day is checked against the month's real length, so the 31st of a 30-day month is refused
    // instead of being rolled into the next month by mktime.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59)
        return std::nullopt;
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A value of -1 lets mktime decide whether daylight saving applies at that local time.
    parts.tm_isdst = -1;
    std::time_t seconds = std::mktime(&parts);
    // A whole minute is never one second before the epoch, so -1 can only mean failure.
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return platform::Date { static_cast<double>(seconds) };
}

}
