/*
 * Tests for archived records, the combined JSON object, the logging helpers and the URL and path
 * helpers. Metadata and account records are encoded, passed through property-list text and decoded
 * field by field. Archives of another class or with mistyped fields must be refused or read as
 * empty values. The remaining tests cover reads, writes and traces, failure logging, query strings
 * and path comparison.
 */
#include "cloudstore/CSAccountInfo.h"
#include "cloudstore/CSCategories.h"
#include "cloudstore/CSJSON.h"
#include "cloudstore/CSMetadata.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// An archive written to property-list text and read back, as a stored archive would be.
Dictionary throughPropertyListText(const Dictionary& archive)
{
    // Passing the archive through text catches any value the property-list format cannot hold; a
    // root that is not a dictionary yields an empty dictionary instead of stopping the helper.
    auto text = platform::PropertyList::serialize(Value(archive));
    EXPECT_TRUE(text.ok());
    Value root;
    EXPECT_TRUE(platform::PropertyList::parse(text.value(), root));
    return root.isDictionary() ? root.asDictionary() : Dictionary();
}

}

TEST(CSRecordArchive, AFolderWithItsEntriesSurvivesAPropertyListRoundTrip)
{
    CSMetadata folder(Dictionary {
        { "path", "/Notes" },
        { "is_dir", true },
        { "hash", "h1" },
        { "rev", "7a" },
        { "revision", 122 },
        { "modified", "Tue, 01 May 2012 10:20:30 +0000" },
        { "contents",
            Array { Dictionary { { "path", "/Notes/a.txt" }, { "bytes", 5000000000LL }, { "rev", "7b" }, { "size", "4.7 GB" },
                        { "thumb_exists", true } },
                Dictionary { { "path", "/Notes/gone.txt" }, { "is_deleted", true }, { "rev", "7c" } } } },
    });
    // 5000000000 does not fit in 32 bits, so the byte count must survive the round trip as a
    // 64-bit value.
    auto read = CSMetadata::initWithCoder(throughPropertyListText(folder.encodeWithCoder()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path(), "/Notes");
    EXPECT_EQ(read->filename(), "Notes");
    EXPECT_TRUE(read->isDirectory());
    EXPECT_EQ(read->hash(), "h1");
    EXPECT_EQ(read->rev(), "7a");
    EXPECT_EQ(read->revision(), 122);
    // The dates are compared as parsed values, so the parsed modification date must come back
    // unchanged from the round trip.
    EXPECT_EQ(read->lastModifiedDate(), folder.lastModifiedDate());
    ASSERT_TRUE(read->contents());
    ASSERT_EQ(read->contents()->size(), 2u);
    const auto& file = read->contents()->at(0);
    EXPECT_EQ(file.totalBytes(), 5000000000LL);
    EXPECT_EQ(file.humanReadableSize(), "4.7 GB");
    EXPECT_TRUE(file.thumbnailExists());
    // A file entry has no contents list, unlike its folder.
    EXPECT_FALSE(file.contents());
    EXPECT_TRUE(read->contents()->at(1).isDeleted());
}

TEST(CSRecordArchive, AccountInfoKeepsItsQuotaAndForeignOrDamagedArchivesAreHandled)
{
    CSAccountInfo info(Dictionary { { "email", "ana@example.org" }, { "display_name", "Ana" }, { "uid", 42 }, { "country", "PT" },
        { "quota_info", Dictionary { { "normal", 10 }, { "shared", 5 }, { "quota", 100 } } } });
    auto read = CSAccountInfo::initWithCoder(throughPropertyListText(info.encodeWithCoder()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->email(), "ana@example.org");
    EXPECT_EQ(read->displayName(), "Ana");
    // The uid, given as the number 42, reads back as the string "42".
    EXPECT_EQ(read->userId(), "42");
    ASSERT_TRUE(read->quota());
    // Consumed bytes are normal plus shared: 10 + 5 = 15.
    EXPECT_EQ(read->quota()->totalConsumedBytes(), 15);
    EXPECT_EQ(read->quota()->totalBytes(), 100);

    // Counts at the edge of the range add up to its end instead of wrapping round.
    CSQuota huge(Dictionary { { "normal", 680031877871LL }, { "shared", std::numeric_limits<long long>::max() } });
    EXPECT_EQ(huge.totalConsumedBytes(), std::numeric_limits<std::int64_t>::max());

    // Another record's archive is refused; mistyped fields read as empty, not as a crash.
    EXPECT_FALSE(CSMetadata::initWithCoder(info.encodeWithCoder()));
    // An empty archive is refused outright.
    EXPECT_FALSE(CSQuota::initWithCoder(Dictionary {}));
    auto damaged = CSMetadata::initWithCoder(
        Dictionary { { "$class", "CSMetadata" }, { "path", 5 }, { "totalBytes", "many" }, { "contents", Array { "not a record" } } });
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->path(), "");
    EXPECT_EQ(damaged->totalBytes(), 0);
    ASSERT_EQ(damaged->contents()->size(), 1u);
    EXPECT_EQ(damaged->contents()->front().path(), "");
}

TEST(CSJSON, OneObjectReadsAndWritesAndHandsBackTheFailingPartsTrace)
{
    CSJSON json;
    EXPECT_EQ(json.objectWithString("{\"a\":[1]}"), Value(Dictionary { { "a", Array { 1 } } }));
    // The object call rejects a bare scalar that the fragment call below accepts.
    EXPECT_FALSE(json.objectWithString("3"));
    platform::Error error;
    EXPECT_EQ(json.fragmentWithString_error("3", &error), Value(3));

    EXPECT_FALSE(json.objectWithString_error("[1,", &error));
    ASSERT_FALSE(json.errorTrace().empty());
    // The out-parameter receives the same error that ends the trace.
    EXPECT_EQ(error.code(), json.errorTrace().back().code());

    // A writer failure replaces the parser's trace.
    EXPECT_FALSE(json.stringWithObject_error(Value(Array { Value(std::nan("")) }), &error));
    // NaN cannot be written, so the writer's error now ends the trace in place of the parser's.
    EXPECT_EQ(error.localizedDescription(), json.errorTrace().back().localizedDescription());
    EXPECT_EQ(json.stringWithFragment_error(Value("x"), nullptr), "\"x\"");

    json.setSortKeys(true);
    json.setHumanReadable(true);
    EXPECT_EQ(json.stringWithObject(Value(Dictionary { { "b", 1 }, { "a", 2 } })), "{\n  \"a\" : 2,\n  \"b\" : 1\n}");

    // A limit of 2 refuses three nested arrays when reading and also when writing.
    json.setMaxDepth(2);
    EXPECT_EQ(json.maxDepth(), 2u);
    EXPECT_FALSE(json.objectWithString("[[[1]]]"));
    // Each level a Value: an Array braced around one Array is a copy of it to some compilers.
    EXPECT_FALSE(json.stringWithObject(Value(Array { Value(Array { Value(Array { 1 }) }) })));
}

TEST(CSJSON, TheObjectHelpersLogTheTraceOnFailure)
{
    std::vector<std::string> lines;
    // Collects log lines, and the sink is removed before the ASSERT so an early return cannot
    // leave it installed.
    platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(JSONRepresentation(Value(Array { 1, "a" })), "[1,\"a\"]");
    EXPECT_EQ(JSONFragment(Value(true)), "true");
    EXPECT_TRUE(lines.empty());
    // A scalar is not a top-level document, so the helper fails and logs exactly one line.
    EXPECT_FALSE(JSONRepresentation(Value(7)));
    platform::setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("-JSONRepresentation failed. Error trace is: (")) << lines[0];
}

TEST(CSCategories, QueryTextsDictionariesAndServicePaths)
{
    // A later duplicate wins (a becomes 3), a key without = is dropped, a malformed escape is kept
    // as written, and an empty key is allowed.
    EXPECT_EQ(dictionaryWithQueryString("a=1&b=x%20y&c&a=3&d=%zz&=e"),
        (std::map<std::string, std::string> { { "", "e" }, { "a", "3" }, { "b", "x y" }, { "d", "%zz" } }));
    // The space and & are percent-encoded, each UTF-8 byte gets its own escape, and ~ passes
    // through unchanged.
    EXPECT_EQ(urlRepresentation({ { "a b", "1&2" }, { "z", "\xC3\xA9~" } }), "a%20b=1%262&z=%C3%A9~");
    EXPECT_EQ(urlRepresentation({}), "");

    struct PathCase {
        std::string a, b;
        bool equal;
    };
    // The root equals the empty path and case is ignored, but a trailing slash makes two paths
    // differ.
    for (const auto& [a, b, equal] : std::vector<PathCase> {
             { "/", "", true },
             { "/Notes/A.txt", "/notes/a.TXT", true },
             // Decomposed and composed e-acute name the same file.
             { "/caf\x65\xCC\x81", "/CAF\xC3\x89", true },
             { "/notes/a.txt", "/notes/a.txt/", false },
         })
        EXPECT_EQ(isEqualToCloudStorePath(a, b), equal) << a << " vs " << b;
}
