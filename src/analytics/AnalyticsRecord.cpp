/*
 * Builds the analytics records as compact JSON text. AnalyticsRecordWriter gathers comma-separated
 * "name":value members in m_members as chained calls add them; object() nests one writer's members
 * inside another. Each AnalyticsRecords function fills one writer in a fixed key order, with a
 * "dt" member for the record type, and returns the writer's record(). text() places its value
 * between quotes unchanged, and list() and word() insert theirs as given, so callers must pass
 * strings already valid at that spot. escapedText() and attributes() escape their values first.
 */
#include "analytics/AnalyticsRecord.h"

#include "platform/foundation/Format.h"

#include <cmath>
#include <limits>

using namespace platform;

namespace {

// Truncation toward zero into 32 bits, saturating instead of overflowing.
std::int32_t wholeSeconds(double seconds)
{
    // NaN maps to 0, and values outside the int32 range, infinities included, saturate. Example:
    // -3.9 gives -3, and 3e10 gives the int32 maximum.
    if (std::isnan(seconds))
        return 0;
    double truncated = std::trunc(seconds);
    if (truncated <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (truncated >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(truncated);
}

std::int64_t wholeCount(double value)
{
    if (std::isnan(value))
        return 0;
    double truncated = std::trunc(value);
    // ±9.2e18 lies just inside the int64 range of about ±9.22e18, so the cast below cannot
    // overflow; anything at or beyond it saturates. Example: 1e19 gives the int64 maximum.
    if (truncated <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    if (truncated >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(truncated);
}

// The longest span, about 4.6 days, still written as a session length.
constexpr std::int32_t kLongestSessionSeconds = 399999;

}

std::string AnalyticsRecordWriter::escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Escapes only backslash, double quote and newline; every other character, control characters
    // included, is copied as it is. Example: the three characters a"b become the four characters
    // a\"b.
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string AnalyticsRecordWriter::formatMember(std::string_view name, std::optional<std::string_view> value, bool first)
{
    // The first member of an object gets no leading comma, and an absent value is written as JSON
    // null. A present value goes between quotes without escaping.
    std::string member = first ? "" : ",";
    member += "\"";
    member += name;
    member += "\":";
    if (value) {
        member += "\"";
        member += *value;
        member += "\"";
    } else {
        member += "null";
    }
    return member;
}

void AnalyticsRecordWriter::separator()
{
    // Applies the same comma rule as formatMember's first flag, for members that are not built
    // through it.
    if (!m_members.empty())
        m_members += ",";
}

AnalyticsRecordWriter& AnalyticsRecordWriter::text(std::string_view name, std::optional<std::string_view> value)
{
    m_members += formatMember(name, value, m_members.empty());
    return *this;
}

AnalyticsRecordWriter& AnalyticsRecordWriter::escapedText(std::string_view name, std::string_view value)
{
    return text(name, escape(value));
}

AnalyticsRecordWriter& AnalyticsRecordWriter::time(std::string_view name, double seconds)
{
    separator();
    // Fractions are dropped: 12.9 seconds is written as 12.
    m_members += format("\"%@\":%u", name, static_cast<std::uint32_t>(wholeSeconds(seconds)));
    return *this;
}

AnalyticsRecordWriter& AnalyticsRecordWriter::count(std::string_view name, std::int64_t value)
{
    separator();
    m_members += format("\"%@\":%lld", name, static_cast<long long>(value));
    return *this;
}

AnalyticsRecordWriter& AnalyticsRecordWriter::word(std::string_view name, std::string_view word)
{
    separator();
    m_members += format("\"%@\":%@", name, word);
    return *this;
}

AnalyticsRecordWriter& AnalyticsRecordWriter::list(std::string_view name, std::string_view items)
{
    separator();
    m_members += format("\"%@\":[%@]", name, items);
    return *this;
}

AnalyticsRecordWriter& AnalyticsRecordWriter::object(std::string_view name, const AnalyticsRecordWriter& members)
{
    separator();
    m_members += format("\"%@\":{%@}", name, members.members());
    return *this;
}

AnalyticsRecordWriter& AnalyticsRecordWriter::attributes(std::string_view name, const Dictionary& attributes)
{
    AnalyticsRecordWriter inner;
    // Both keys and values are escaped, each value first turned into text by format, because the
    // caller's dictionary may hold quotes, backslashes or newlines.
    for (const auto& [key, value] : attributes)
        inner.text(escape(key), escape(format("%@", value)));
    return object(name, inner);
}

std::string AnalyticsRecords::flowEntry(std::string_view type, std::string_view name)
{
    // Gives a one-member object; the name is escaped, the type is not.
    return "{" + AnalyticsRecordWriter::formatMember(type, AnalyticsRecordWriter::escape(name), true) + "}";
}

std::string AnalyticsRecords::start(std::string_view sessionUUID, double startTime, std::int64_t sessionNumber)
{
    AnalyticsRecordWriter writer;
    writer.text("dt", "s").text("u", sessionUUID).time("ct", startTime).count("nth", sessionNumber);
    return writer.record();
}

std::string AnalyticsRecords::close(
    std::string_view sessionUUID, std::string_view uuid, double startTime, double activeSeconds, double now, std::string_view screens)
{
    AnalyticsRecordWriter writer;
    writer.text("dt", "c").text("su", sessionUUID).text("u", uuid).time("ss", startTime).time("cta", activeSeconds).time("ct", now);
    // The length is now's whole seconds minus the start. Example: now 1000.7 and start 400.2 give
    // 1000 − 400.2 = 599.8, truncated to 599.
    std::int32_t length = wholeSeconds(static_cast<double>(wholeSeconds(now)) - startTime);
    // A length under 1 second or above kLongestSessionSeconds leaves ctl out.
    if (length >= 1 && length <= kLongestSessionSeconds)
        writer.time("ctl", length);
    writer.list("fl", screens);
    return writer.record();
}

std::string AnalyticsRecords::flow(std::string_view uuid, double startTime, std::string_view unstaged, std::string_view staged)
{
    AnalyticsRecordWriter writer;
    // unstaged goes into nw and staged into od, each inserted as ready-made list contents.
    writer.text("dt", "f").text("u", uuid).time("ss", startTime).list("nw", unstaged).list("od", staged);
    return writer.record();
}

std::string AnalyticsRecords::event(std::string_view uuid, std::string_view applicationKey, std::string_view sessionUUID,
    std::string_view name, double now, const Dictionary* attributes, const Dictionary* reportAttributes)
{
    AnalyticsRecordWriter writer;
    // Only the event name is escaped; the identifiers and the application key are written as
    // given.
    writer.text("dt", "e").text("u", uuid).text("au", applicationKey).text("su", sessionUUID).escapedText("n", name).time("ct", now);
    if (attributes)
        writer.attributes("attrs", *attributes);
    if (reportAttributes)
        writer.attributes("rattrs", *reportAttributes);
    return writer.record();
}

std::string AnalyticsRecords::opt(std::string_view applicationKey, bool optIn, double now)
{
    AnalyticsRecordWriter writer;
    // optin is written as a JSON boolean, not a quoted string.
    writer.text("dt", "o").text("au", applicationKey).word("optin", optIn ? "true" : "false").time("ct", now);
    return writer.record();
}

std::string AnalyticsRecords::header(
    std::int64_t sequenceNumber, double fileCreated, std::string_view uuid, const AnalyticsHeaderAttributes& device)
{
    AnalyticsRecordWriter attrs;
    // freeMemory goes through wholeCount, so it is truncated to a whole number and saturated at
    // the int64 limits before it is written.
    attrs.text("dt", "a")
        .text("iu", device.installId)
        .text("au", device.applicationKey)
        .text("av", device.appVersion)
        .text("lv", kLibraryVersion)
        .text("du", device.deviceId)
        .text("udid", device.deviceIdDigest)
        .text("dp", device.deviceModel)
        .text("dov", device.systemVersion)
        .text("dmo", device.machine)
        .count("dmem", wholeCount(device.freeMemory))
        .optionalText("dll", device.languageName)
        .optionalText("dlc", device.countryName)
        .optionalText("dc", device.countryCode)
        .word("j", device.deviceFlag ? "true" : "false");

    AnalyticsRecordWriter writer;
    // seq and pa come first here, ahead of dt, and the device attributes are nested as an object.
    writer.count("seq", sequenceNumber).time("pa", fileCreated).text("dt", "h").text("u", uuid).object("attrs", attrs);
    return writer.record();
}
