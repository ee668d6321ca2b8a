/*
 * Tests DateFormatter patterns and styles, time zones, copying and the replaceable wall clock.
 * `posix` fixes the locale to en_US_POSIX and the zone to GMT, so the expected text does not
 * depend on the machine. Parsing must consume the whole text and gives nullopt for anything it
 * cannot read.
 */
#include "platform/foundation/DateFormat.h"

#include "platform/foundation/Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace platform;

namespace {

// The locale and zone are set before the pattern, and every caller gets a fresh formatter.
DateFormatter posix(std::string_view pattern)
{
    DateFormatter formatter;
    formatter.setLocale("en_US_POSIX");
    formatter.setTimeZone("GMT");
    formatter.setDateFormat(pattern);
    return formatter;
}

TEST(DateFormat, FormatsAndParsesPatternsInPosixLocaleAndGMT)
{
    DateFormatter library = posix("yyyy/MM/dd HH:mm");
    // 1330837560 is 2012-03-04 05:06:00 GMT. Adding 59 seconds still prints 05:06 because the
    // pattern has no seconds, and parsing returns the whole minute.
    EXPECT_EQ(library.stringFromDate(Date { 1330837560 + 59 }), "2012/03/04 05:06");
    EXPECT_EQ(library.dateFromString("2012/03/04 05:06"), Date { 1330837560 });

    struct Case {
        const char* pattern;
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        // Feed dates (RFC 822 and RFC 3339 forms).
        { "EEE, d MMM yyyy HH:mm:ss zzz", "Tue, 10 Jun 2003 04:00:00 GMT", 1055217600 },
        { "EEE, d MMM yyyy HH:mm:ss zzz", "Tue, 10 Jun 2003 09:00:00 +0500", 1055217600 },
        { "EEE, d MMM yy HH:mm:ss zzz", "Tue, 10 Jun 03 04:00:00 GMT", 1055217600 },
        { "yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZ", "2003-06-10T04:00:00-0000", 1055217600 },
        { "yyyy'-'MM'-'dd'T'HH':'mm':'ss.SSSZZZ", "2003-06-10T06:00:00.250+0200", 1055217600.25 },
        // HTTP and cloud metadata dates.
        { "EEE, dd MMM yyyy HH:mm:ss z", "Sun, 06 Nov 1994 08:49:37 GMT", 784111777 },
        { "EEE, dd MMM yyyy HH:mm:ss Z", "Sat, 21 Aug 2010 22:31:20 +0000", 1282429880 },
        // The whole text must be read, and nonsense reads as nothing.
        { "yyyy/MM/dd HH:mm", "2012/03/04 05:06 and more", std::nullopt },
        { "yyyy/MM/dd HH:mm", "2012/13/45 05:06", std::nullopt },
        { "yyyy/MM/dd HH:mm", "not a date", std::nullopt },
        { "yyyy/MM/dd HH:mm", "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto parsed = posix(c.pattern).dateFromString(c.text);
        if (c.expected)
            EXPECT_EQ(parsed, Date { *c.expected }) << c.text;
        else
            EXPECT_EQ(parsed, std::nullopt) << c.text;
    }
    // In GMT, Z writes the offset as +0000.
    EXPECT_EQ(posix("EEE, dd MMM yyyy HH:mm:ss Z").stringFromDate(Date { 1282429880 }), "Sat, 21 Aug 2010 22:31:20 +0000");
}

TEST(DateFormat, TimeZonesAndTheGregorianCalendar)
{
    DateFormatter formatter = posix("yyyy-MM-dd HH:mm");
    formatter.setTimeZone("Europe/Berlin");
    // Berlin is one hour ahead of GMT at the epoch.
    EXPECT_EQ(formatter.stringFromDate(Date { 0 }), "1970-01-01 01:00");
    formatter.setTimeZoneSecondsFromGMT(-3600);
    // A fixed offset of -3600 moves the epoch back to 23:00 on the previous day.
    EXPECT_EQ(formatter.stringFromDate(Date { 0 }), "1969-12-31 23:00");
    formatter.setTimeZone("No/Such_Zone");
    // An unknown zone name does not keep the previous offset; the output is GMT.
    EXPECT_EQ(formatter.stringFromDate(Date { 0 }), "1970-01-01 00:00");

    // Locales whose own calendar is not Gregorian still count Gregorian years.
    for (const char* locale : { "th_TH", "ja_JP@calendar=japanese" }) {
        DateFormatter local = posix("yyyy");
        local.setLocale(locale);
        // The year is counted on the Gregorian calendar whatever the locale's own calendar.
        EXPECT_EQ(local.stringFromDate(Date { 0 }), "1970") << locale;
    }

    // A copy is independent: changing its pattern leaves the original's output unchanged.
    DateFormatter copy = formatter;
    copy.setDateFormat("HH");
    EXPECT_EQ(copy.stringFromDate(Date { 0 }), "00");
    EXPECT_EQ(formatter.stringFromDate(Date { 0 }), "1970-01-01 00:00");
}

TEST(DateFormat, MediumDateAndShortTimeStyles)
{
    DateFormatter formatter;
    formatter.setLocale("en_US");
    formatter.setTimeZone("GMT");
    formatter.setDateStyle(DateFormatter::Style::Medium);
    formatter.setTimeStyle(DateFormatter::Style::Short);
    std::string text = formatter.stringFromDate(Date { 1330837560 });
    EXPECT_TRUE(text::hasPrefix(text, "Mar 4, 2012")) << text;
    EXPECT_TRUE(text::contains(text, "5:06")) << text;
    EXPECT_TRUE(text::hasSuffix(text, "AM")) << text;
    // Text written in a style can be read back to the same instant.
    EXPECT_EQ(formatter.dateFromString(text), Date { 1330837560 });

    // The device's own locale and zone give some text for every date.
    DateFormatter device;
    device.setDateStyle(DateFormatter::Style::Medium);
    device.setTimeStyle(DateFormatter::Style::Short);
    EXPECT_FALSE(device.stringFromDate(Date { 1330837560 }).empty());

    // With neither a pattern nor a style nothing is written or read.
    DateFormatter empty;
    EXPECT_EQ(empty.stringFromDate(Date { 0 }), "");
    // A formatter with neither a pattern nor a style returns empty text and parses nothing.
    EXPECT_EQ(empty.dateFromString("2012"), std::nullopt);
}

TEST(DateFormat, WallClockIsRealUnlessReplaced)
{
    // The virtual clock moves timers, not the time of day.
    testsupport::VirtualTime time;
    double before = static_cast<double>(std::time(nullptr));
    double now = currentDate().secondsSince1970;
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 60);

    // The replacement function is used until an empty function restores the real clock.
    setWallClockForTesting([] { return 1234.5; });
    EXPECT_EQ(currentDate(), Date { 1234.5 });
    setWallClockForTesting({});
    EXPECT_GE(currentDate().secondsSince1970, before);
}

}
