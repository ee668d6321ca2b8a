/*
 * Tests formatting library dates as "YYYY/MM/DD HH:MM" in local time and parsing that text back to
 * seconds since 1970. InTimeZone sets TZ for the life of the object, so local time is fixed during
 * the checks. Formatting drops seconds, and parsing accepts only the exact minute form with a real
 * calendar date.
 */
#include "library/LibraryDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs the test body in a fixed time zone, restoring the previous one afterwards.
class InTimeZone {
public:
    // Keeps the previous TZ value if one is set, then overwrites it. tzset makes the C library
    // read the new zone.
    explicit InTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the saved zone, or unsets TZ if there was none, and calls tzset again so later
    // local-time calls see it.
    ~InTimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(LibraryDate, FormatsLocalTimeToTheMinute)
{
    InTimeZone utc("UTC");
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        { 0, "1970/01/01 00:00" },
        { 1700000059.9, "2023/11/14 22:14" },
        { 951782400, "2000/02/29 00:00" },
        { -86400 * 365.0, "1969/01/01 00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(library::formatLibraryDate({ c.seconds }), c.text);
        std::optional<platform::Date> parsed = library::parseLibraryDate(c.text);
        ASSERT_TRUE(parsed.has_value());
        // Parsing gives back the minute start. For example, 1700000059.9 / 60 floors to 28333334,
        // and 28333334 × 60 = 1700000040, which is 22:14:00.
        EXPECT_EQ(parsed->secondsSince1970, std::floor(c.seconds / 60) * 60);
    }
    EXPECT_EQ(library::formatLibraryDay({ 1700000059.9 }), "2023/11/14");

    // A second guard in the same scope. Destructors run in reverse order, so Tokyo is undone to
    // UTC and then UTC to the original zone.
    InTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(library::formatLibraryDate({ 0 }), "1970/01/01 09:00");
    // Tokyo is UTC+9 with no daylight saving, so 09:00 local on that day is second 0.
    EXPECT_EQ(library::parseLibraryDate("1970/01/01 09:00")->secondsSince1970, 0);
}

TEST(LibraryDate, TextThatIsNoDateReadsAsAbsent)
{
    // Rejected: no time, wrong separators, seconds present, month 13, 29 February in a non-leap
    // year, 31 November, hour 24, minute 60, a leading space with a one-digit minute, full-width
    // digits, and a letter in the month.
    for (const char* text : { "", "2023/11/14", "2023-11-14 22:13", "2023/11/14 22:13:05", "2023/13/01 10:00", "2023/02/29 10:00",
             "2023/11/31 10:00", "2023/11/14 24:00", "2023/11/14 22:60", " 2023/11/14 22:1", "２０２３/11/14 22:13", "2023/1a/14 22:13" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(library::parseLibraryDate(text).has_value());
    }
}

}
