/*
 * Checks the exact text AnalyticsRecords writes for each record kind, the escaping helpers of
 * AnalyticsSession, and the gzip compression the uploader uses. Each record is one JSON object
 * with a trailing newline, and times are written as whole seconds.
 */
#include "AnalyticsTestSupport.h"

#include "analytics/AnalyticsRecord.h"

#include <gtest/gtest.h>

#include <random>

using namespace analyticstest;
using platform::Dictionary;

TEST(AnalyticsRecords, EachKindWritesItsMembersInOrderWithItsNumberForms)
{
    // The .75 fraction shows timestamps are cut to whole seconds rather than rounded: start
    // becomes 1700000000 and start + 7.75 becomes 1700000008.
    const double start = 1700000000.75;
    // Mixed value types: the records below write every value as a string (2 as "2") and list the
    // keys in sorted order.
    Dictionary attributes { { "Speed", 1.5 }, { "TTSLang", "en-US" }, { "Voice", "Anna \"A\"" }, { "Gender", 2 } };

    AnalyticsHeaderAttributes device;
    device.installId = "I1";
    device.applicationKey = "K";
    device.appVersion = "2.3";
    device.deviceId = "D";
    device.deviceIdDigest = "dd";
    device.deviceModel = "Tablet";
    device.systemVersion = "6.1.0";
    device.machine = "x86_64";
    // More than 2 GiB free: written in full, not wrapped.
    device.freeMemory = 3221225472.9;
    device.languageName = "English";

    struct Case {
        const char* what;
        std::string record;
        std::string expected;
    };
    // "cta" takes the given active time cut down (7.9 to 7). "ctl" is written for lengths 7.75 and
    // 399999.5 and left out for 0.85 and 400000.5.
    const Case cases[] = {
        { "start", AnalyticsRecords::start("S1", start, 4), R"({"dt":"s","u":"S1","ct":1700000000,"nth":4})" },
        { "close with a length", AnalyticsRecords::close("S1", "U2", start, 7.9, start + 7.75, ""),
            R"({"dt":"c","su":"S1","u":"U2","ss":1700000000,"cta":7,"ct":1700000008,"ctl":7,"fl":[]})" },
        { "close within the first second", AnalyticsRecords::close("S1", "U2", start, 0.5, start + 0.85, R"("Home","Edit")"),
            R"({"dt":"c","su":"S1","u":"U2","ss":1700000000,"cta":0,"ct":1700000001,"fl":["Home","Edit"]})" },
        { "close at the longest length", AnalyticsRecords::close("S1", "U2", start, 1, start + 399999.5, ""),
            R"({"dt":"c","su":"S1","u":"U2","ss":1700000000,"cta":1,"ct":1700400000,"ctl":399999,"fl":[]})" },
        { "close beyond the longest length", AnalyticsRecords::close("S1", "U2", start, 1, start + 400000.5, ""),
            R"({"dt":"c","su":"S1","u":"U2","ss":1700000000,"cta":1,"ct":1700400001,"fl":[]})" },
        { "flow", AnalyticsRecords::flow("F1", start, R"({"e":"A"},{"s":"B"})", ""),
            R"({"dt":"f","u":"F1","ss":1700000000,"nw":[{"e":"A"},{"s":"B"}],"od":[]})" },
        { "event with quotes, a newline and attributes that are not all text",
            AnalyticsRecords::event("U1", "K", "S1", "say \"hi\"\nnow \\o/", start, &attributes, nullptr),
            R"({"dt":"e","u":"U1","au":"K","su":"S1","n":"say \"hi\"\nnow \\o/","ct":1700000000,)"
            R"("attrs":{"Gender":"2","Speed":"1.5","TTSLang":"en-US","Voice":"Anna \"A\""}})" },
        { "event with report attributes", AnalyticsRecords::event("U1", "K", "S1", "N", start, nullptr, &attributes),
            R"({"dt":"e","u":"U1","au":"K","su":"S1","n":"N","ct":1700000000,)"
            R"("rattrs":{"Gender":"2","Speed":"1.5","TTSLang":"en-US","Voice":"Anna \"A\""}})" },
        { "opt", AnalyticsRecords::opt("K", false, start), R"({"dt":"o","au":"K","optin":false,"ct":1700000000})" },
        { "header without a country", AnalyticsRecords::header(3, 1699999000.5, "H1", device),
            R"({"seq":3,"pa":1699999000,"dt":"h","u":"H1","attrs":{"dt":"a","iu":"I1","au":"K","av":"2.3","lv":"tellora_2.3",)"
            R"("du":"D","udid":"dd","dp":"Tablet","dov":"6.1.0","dmo":"x86_64","dmem":3221225472,"dll":"English","dlc":null,"dc":null,"j":false}})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each record must carry exactly one trailing newline.
        EXPECT_EQ(c.record, c.expected + "\n");
    }
}

TEST(AnalyticsRecords, EscapingTouchesOnlyBackslashesQuotesAndNewlines)
{
    // Only backslash, double quote and newline change. Tab, carriage return and non-ASCII text
    // pass through byte for byte.
    const std::pair<const char*, const char*> cases[] = {
        { "plain", "plain" },
        { "a\\b", "a\\\\b" },
        { "\\\"", "\\\\\\\"" },
        { "line\nnext", "line\\nnext" },
        { "tab\tand\r", "tab\tand\r" },
        { "späße ✓", "späße ✓" },
    };
    for (auto [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(AnalyticsSession::escapeString(input), expected);
    }
    // A value that is not first is prefixed with a comma, and a missing value becomes null.
    EXPECT_EQ(AnalyticsSession::formatAttributeWithName_value_first("n", std::nullopt, false), ",\"n\":null");
    EXPECT_EQ(AnalyticsSession::formatAttributeWithName_value_first("n", "v", true), "\"n\":\"v\"");
    EXPECT_EQ(AnalyticsRecords::flowEntry("e", "a \"b\""), R"({"e":"a \"b\""})");
}

TEST(AnalyticsUpload, GzipRoundTripsThroughZlibAndGrowsItsBuffer)
{
    // A fixed seed makes the random bytes repeatable. Random data does not compress, so the output
    // must grow beyond its first buffer.
    std::mt19937 random(7);
    std::string noise(100000, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    const std::string inputs[] = { "{\"dt\":\"s\"}\n", std::string(50000, 'a'), noise };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        auto compressed = UploaderThread::gzipDeflatedDataWithData(platform::Data(input.begin(), input.end()));
        ASSERT_TRUE(compressed);
        ASSERT_GE(compressed->size(), 2u);
        // Every gzip stream opens with these two bytes.
        EXPECT_EQ((*compressed)[0], 0x1f);
        EXPECT_EQ((*compressed)[1], 0x8b);
        EXPECT_EQ(gunzip(std::string(compressed->begin(), compressed->end())), input);
    }
    // Empty input gives empty output, not an empty gzip stream.
    auto empty = UploaderThread::gzipDeflatedDataWithData({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}
