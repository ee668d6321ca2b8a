#pragma once

// The text records the analytics service receives: one JSON object per line, members in a
// fixed order, written by hand so that the order and the number forms stay exactly what
// the service reads. AnalyticsRecordWriter builds one object; AnalyticsRecords makes each
// kind of record from plain values (the session supplies identifiers and times).
//
// Writing rules: a text member is "name":"value" (or "name":null without a value); only
// the values the records name are escaped (backslash, double quote, newline). Times are
// whole seconds since 1970 written unsigned; counts are signed decimals; lists and nested
// objects are written from their already formatted members.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class AnalyticsRecordWriter {
public:
    // Backslash to two backslashes, double quote to backslash and quote, newline to
    // backslash and "n", in that order; nothing else changes.
    static std::string escape(std::string_view text);
    // One text member as it stands in an object.
    static std::string formatMember(std::string_view name, std::optional<std::string_view> value, bool first);

    // "name":"value", or "name":null; preceded by "," unless it is the first member.
    AnalyticsRecordWriter& text(std::string_view name, std::optional<std::string_view> value);
    AnalyticsRecordWriter& optionalText(std::string_view name, const std::optional<std::string>& value)
    {
        return text(name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    }
    // The value escaped first.
    AnalyticsRecordWriter& escapedText(std::string_view name, std::string_view value);
    // Whole seconds: the value truncated to a 32-bit integer, written unsigned.
    AnalyticsRecordWriter& time(std::string_view name, double seconds);
    AnalyticsRecordWriter& count(std::string_view name, std::int64_t value);
    // A bare word: true, false or null.
    AnalyticsRecordWriter& word(std::string_view name, std::string_view word);
    AnalyticsRecordWriter& list(std::string_view name, std::string_view items);
    AnalyticsRecordWriter& object(std::string_view name, const AnalyticsRecordWriter& members);
    // "attrs"-style object: one escaped member per entry, values by their descriptions.
    AnalyticsRecordWriter& attributes(std::string_view name, const platform::Dictionary& attributes);

    const std::string& members() const { return m_members; }
    // "{" members "}" and the newline that ends every record.
    std::string record() const { return "{" + m_members + "}\n"; }

private:
    void separator();
    std::string m_members;
};

// What the header record tells about the installation and the device.
struct AnalyticsHeaderAttributes {
    std::string installId;
    std::string applicationKey;
    std::string appVersion;
    std::string deviceId;
    // SHA-1 of the identifier's UTF-8 bytes, 40 lower-case hexadecimal digits.
    std::string deviceIdDigest;
    std::string deviceModel;
    std::string systemVersion;
    std::string machine;
    double freeMemory { 0 };
    std::optional<std::string> languageName;
    std::optional<std::string> countryName;
    std::optional<std::string> countryCode;
    bool deviceFlag { false };
};

struct AnalyticsRecords {
    static constexpr std::string_view kLibraryVersion = "tellora_2.3";

    static std::string start(std::string_view sessionUUID, double startTime, std::int64_t sessionNumber);
    // "ctl" appears only when the whole-second close time minus the start time is 1 to 399999.
    static std::string close(
        std::string_view sessionUUID, std::string_view uuid, double startTime, double activeSeconds, double now, std::string_view screens);
    static std::string flow(std::string_view uuid, double startTime, std::string_view unstaged, std::string_view staged);
    static std::string event(std::string_view uuid, std::string_view applicationKey, std::string_view sessionUUID, std::string_view name,
        double now, const platform::Dictionary* attributes, const platform::Dictionary* reportAttributes);
    static std::string opt(std::string_view applicationKey, bool optIn, double now);
    static std::string header(
        std::int64_t sequenceNumber, double fileCreated, std::string_view uuid, const AnalyticsHeaderAttributes& attributes);

    // One flow entry: {"e":"name"} for an event, {"s":"name"} for a screen.
    static std::string flowEntry(std::string_view type, std::string_view name);
};
