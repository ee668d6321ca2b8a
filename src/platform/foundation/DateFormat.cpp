/*
 * Reads the wall clock, with a process-wide replacement for tests, and formats dates through ICU.
 * A DateFormatter keeps only its settings. Each setter drops the cached ICU formatter through
 * invalidate(), and impl() rebuilds it on the next format, parse or dateFormat() call. Copies take
 * the settings but not the cached formatter, so each copy builds its own.
 */
#include "platform/foundation/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <mutex>

namespace platform {

namespace {

std::mutex& wallClockLock()
{
    static std::mutex lock;
    return lock;
}

std::function<double()>& wallClockOverride()
{
    static std::function<double()> clock;
    return clock;
}

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

icu::UnicodeString fromUTF8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}

Date currentDate()
{
    {
        // The override is checked and called under the lock, so a concurrent
        // setWallClockForTesting cannot replace it mid-call; without one, the system clock's
        // seconds since 1970 are returned.
        std::lock_guard guard(wallClockLock());
        if (wallClockOverride())
            return Date { wallClockOverride()() };
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return Date { std::chrono::duration<double>(now).count() };
}

void setWallClockForTesting(std::function<double()> secondsSince1970)
{
    std::lock_guard guard(wallClockLock());
    wallClockOverride() = std::move(secondsSince1970);
}

struct DateFormatter::Impl {
    // Nothing when no pattern and no style is set: such a formatter writes "" and reads
    // nothing, as the platform's did.
    std::unique_ptr<icu::DateFormat> format;
};

DateFormatter::DateFormatter() = default;
DateFormatter::~DateFormatter() = default;

DateFormatter::DateFormatter(const DateFormatter& other)
    : m_locale(other.m_locale),
      m_timeZone(other.m_timeZone),
      m_secondsFromGMT(other.m_secondsFromGMT),
      m_pattern(other.m_pattern),
      m_dateStyle(other.m_dateStyle),
      m_timeStyle(other.m_timeStyle)
{
}

DateFormatter& DateFormatter::operator=(const DateFormatter& other)
{
    if (this != &other) {
        m_locale = other.m_locale;
        m_timeZone = other.m_timeZone;
        m_secondsFromGMT = other.m_secondsFromGMT;
        m_pattern = other.m_pattern;
        m_dateStyle = other.m_dateStyle;
        m_timeStyle = other.m_timeStyle;
        // Drops the formatter built for the old settings; the next use rebuilds it.
        invalidate();
    }
    return *this;
}

void DateFormatter::invalidate()
{
    m_impl.reset();
}

void DateFormatter::setLocale(std::string_view identifier)
{
    m_locale = identifier;
    invalidate();
}

void DateFormatter::setTimeZone(std::string_view identifier)
{
    m_timeZone = identifier;
    // A named zone replaces any fixed offset; impl() checks the offset first, so leaving it set
    // would hide the new zone.
    m_secondsFromGMT.reset();
    invalidate();
}

void DateFormatter::setTimeZoneSecondsFromGMT(int seconds)
{
    m_timeZone.clear();
    m_secondsFromGMT = seconds;
    invalidate();
}

void DateFormatter::setDateFormat(std::string_view pattern)
{
    m_pattern = pattern;
    m_dateStyle = Style::None;
    m_timeStyle = Style::None;
    invalidate();
}

void DateFormatter::setDateStyle(Style style)
{
    m_pattern.clear();
    // Only the pattern is cleared; a time style set earlier stays, so date and time styles
    // combine.
    m_dateStyle = style;
    invalidate();
}

void DateFormatter::setTimeStyle(Style style)
{
    m_pattern.clear();
    m_timeStyle = style;
    invalidate();
}

DateFormatter::Impl& DateFormatter::impl() const
{
    if (m_impl)
        return *m_impl;
    m_impl = std::make_unique<Impl>();
    icu::Locale locale = m_locale.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(m_locale.c_str());
    std::unique_ptr<icu::TimeZone> zone;
    // A fixed offset wins over any identifier and is passed to ICU in milliseconds: 3600 seconds
    // becomes 3600000.
    if (m_secondsFromGMT)
        zone = std::make_unique<icu::SimpleTimeZone>(*m_secondsFromGMT * 1000, icu::UnicodeString(u"GMT"));
    else if (m_timeZone.empty())
        zone.reset(icu::TimeZone::createDefault());
    else
        zone.reset(icu::TimeZone::createTimeZone(fromUTF8(m_timeZone)));
    // Both a failed lookup and ICU's unknown zone, which createTimeZone returns for unrecognised
    // identifiers, fall back to GMT.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        zone.reset(icu::TimeZone::getGMT()->clone());

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    // A pattern takes priority over the styles; with neither set, no format is made.
    if (!m_pattern.empty()) {
        format = std::make_unique<icu::SimpleDateFormat>(fromUTF8(m_pattern), locale, status);
    } else if (m_dateStyle != Style::None || m_timeStyle != Style::None) {
        format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(m_dateStyle), icuStyle(m_timeStyle), locale));
    }
    // On failure the cached Impl keeps no format, so formatting writes an empty string and parsing
    // finds nothing until a setter invalidates it; the zone is freed here by its unique_ptr.
    if (!format || U_FAILURE(status))
        return *m_impl;
    // The Gregorian calendar is set explicitly, whatever calendar the locale prefers.
    status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, and the format then takes ownership of the
    // calendar.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), locale, status);
    if (U_FAILURE(status))
        return *m_impl;
    format->adoptCalendar(calendar.release());
    // Strict parsing: ICU rejects out-of-range fields instead of rolling them over.
    format->setLenient(false);
    m_impl->format = std::move(format);
    return *m_impl;
}

std::string DateFormatter::dateFormat() const
{
    if (!m_pattern.empty())
        return m_pattern;
    // With styles, the pattern is read back from the formatter ICU built; a formatter that is not
    // a SimpleDateFormat, or no formatter at all, gives an empty string.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(impl().format.get());
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    std::string out;
    pattern.toUTF8String(out);
    return out;
}

std::string DateFormatter::stringFromDate(Date date) const
{
    icu::DateFormat* format = impl().format.get();
    if (!format)
        return {};
    icu::UnicodeString text;
    // ICU dates are milliseconds since 1970: 1.5 seconds becomes 1500.0.
    format->format(static_cast<UDate>(date.secondsSince1970 * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    icu::DateFormat* format = impl().format.get();
    if (!format || text.empty())
        return std::nullopt;
    icu::UnicodeString input = fromUTF8(text);
    icu::ParsePosition position(0);
    UDate parsed = format->parse(input, position);
    // Both indexes count UTF-16 units of input; stopping short, as with trailing text after a
    // complete date, gives nothing.
    if (position.getErrorIndex() != -1 || position.getIndex() != input.length())
        return std::nullopt;
    return Date { parsed / 1000.0 };
}

}
