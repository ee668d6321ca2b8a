#pragma once

// Wall-clock time and date formatting.
//
// currentDate() reads the real time of day (seconds since 1970), which is separate from
// the monotonic Clock that timers use; tests may install a fixed wall clock.
//
// DateFormatter formats and parses dates with an ICU pattern ("yyyy/MM/dd HH:mm") or with
// date and time styles, in a locale and a time zone, always on the Gregorian calendar. A
// new formatter uses the device's locale and time zone. Parsing must read the whole text.
// One formatter is used by one thread at a time.

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

Date currentDate();
// Replaces the wall clock for the whole process (tests); an empty function restores it.
void setWallClockForTesting(std::function<double()> secondsSince1970);

class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };

    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);

    // A locale identifier such as "en_US_POSIX" or "de_DE".
    void setLocale(std::string_view identifier);
    // A time-zone identifier ("GMT", "Europe/Berlin"); an unknown one gives GMT.
    void setTimeZone(std::string_view identifier);
    void setTimeZoneSecondsFromGMT(int seconds);
    // Setting a pattern clears the styles and the other way round.
    void setDateFormat(std::string_view pattern);
    void setDateStyle(Style style);
    void setTimeStyle(Style style);

    std::string localeIdentifier() const { return m_locale; }
    // The zone's identifier; empty for the device's zone and for a fixed offset.
    std::string timeZoneIdentifier() const { return m_timeZone; }
    // The pattern in use, also when it comes from the styles.
    std::string dateFormat() const;

    std::string stringFromDate(Date date) const;
    // The date the whole text stands for, or nothing.
    std::optional<Date> dateFromString(std::string_view text) const;

private:
    struct Impl;
    Impl& impl() const;
    void invalidate();

    std::string m_locale;
    std::string m_timeZone;
    std::optional<int> m_secondsFromGMT;
    std::string m_pattern;
    Style m_dateStyle { Style::None };
    Style m_timeStyle { Style::None };
    mutable std::unique_ptr<Impl> m_impl;
};

}
