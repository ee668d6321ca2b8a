// The feed parser over documents written here: RSS 2.0, Atom, RSS 1.0, broken and hostile
// ones, read from memory and loaded from a loopback server.

#include "browser/FPFeedParser.h"

#include "peers/OriginServer.h"
#include "support/PeakMemory.h"
#include "support/TestSupport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string_view>

using namespace platform;

namespace {

// Records every callback as one line, and the entries and information in full.
struct Recorder {
    // Each recorder owns a fresh delegate; every callback appends one line to events, and the
    // info, item and failure callbacks also keep what they were given, so a test can check the
    // order of calls and their contents apart.
    std::shared_ptr<FPFeedParserDelegate> delegate = std::make_shared<FPFeedParserDelegate>();
    std::vector<std::string> events;
    std::vector<FPFeedItem> items;
    std::optional<FPFeedInfo> info;
    std::optional<Error> error;

    // The callbacks capture this, so a Recorder must stay in place, neither copied nor moved, and
    // outlive every parser that holds its delegate.
    Recorder()
    {
        delegate->feedParserDidStart = [this](FPFeedParser&) { events.push_back("start"); };
        delegate->feedParser_didParseFeedInfo = [this](FPFeedParser&, const FPFeedInfo& i) {
            events.push_back("info");
            info = i;
        };
        delegate->feedParser_didParseFeedItem = [this](FPFeedParser&, const FPFeedItem& item) {
            events.push_back("item");
            items.push_back(item);
        };
        delegate->feedParserDidFinish = [this](FPFeedParser&) { events.push_back("finish"); };
        delegate->feedParser_didFailWithError = [this](FPFeedParser&, const Error& e) {
            events.push_back("fail " + std::to_string(e.code()));
            error = e;
        };
    }

    std::shared_ptr<FPFeedParser> parse(
        const std::string& xml, FeedParseType type = FeedParseType::Full, const std::string& url = "http://127.0.0.1/feed")
    {
        auto parser = FPFeedParser::initWithFeedURL(url);
        parser->setDelegate(delegate);
        parser->setFeedParseType(type);
        // parseData reads the whole document before it returns, so the events are complete without
        // serving the loop.
        parser->parseData(Data(xml.begin(), xml.end()));
        return parser;
    }

    // True once the last event is a finish or a failure, since either ends a parse; the loops that
    // serve the main loop stop on it.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back().starts_with("fail")); }
};

// The first item has a CDATA summary and a two-digit year, the second an empty title, only
// content:encoded and a time without seconds.
const char* kRSS2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/">
 <channel>
  <title>Harbour &amp; Sea</title>
  <link>http://news.example/</link>
  <description>Tides and boats</description>
  <item>
   <title>High tide</title>
   <link>http://news.example/tide</link>
   <description><![CDATA[<p>Water <b>rises</b></p>]]></description>
   <pubDate>Tue, 10 Jun 03 09:41:01 GMT</pubDate>
  </item>
  <item>
   <title></title>
   <link>http://news.example/empty</link>
   <content:encoded>Only the full text</content:encoded>
   <pubDate>Tue, 10 Jun 2003 09:41 GMT</pubDate>
  </item>
 </channel>
</rss>)";

// The second entry lists an enclosure link before one without rel, so the parser must skip the
// first; its date carries a quarter second.
const char* kAtom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
 <title>Atom Log</title>
 <link rel="alternate" href="http://log.example/"/>
 <entry>
  <title>First</title>
  <link rel="alternate" href="http://log.example/1"/>
  <summary>One</summary>
  <published>2003-12-13T18:30:02Z</published>
 </entry>
 <entry>
  <title>Second</title>
  <link rel="enclosure" href="http://log.example/tune.mp3"/>
  <link href="http://log.example/no-rel"/>
  <content>Body two</content>
  <published>2003-12-13T18:30:02.25Z</published>
 </entry>
</feed>)";

}

TEST(FeedParser, RSSChannelAndItemsReachTheDelegateInOrder)
{
    Recorder r;
    r.parse(kRSS2);
    EXPECT_EQ(r.events, (std::vector<std::string> { "start", "info", "item", "item", "finish" }));
    ASSERT_TRUE(r.info);
    EXPECT_EQ(r.info->title, "Harbour & Sea");
    EXPECT_EQ(r.info->link, "http://news.example/");
    EXPECT_EQ(r.info->summary, "Tides and boats");
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].title, "High tide");
    EXPECT_EQ(r.items[0].summary, "<p>Water <b>rises</b></p>");
    ASSERT_TRUE(r.items[0].date);
    // The two-digit year 03 is read as 2003, giving 1055238061 seconds.
    EXPECT_EQ(r.items[0].date->secondsSince1970, 1055238061); // 2003-06-10 09:41:01 GMT
    // An empty title stays unset; content stands in for the missing summary.
    EXPECT_FALSE(r.items[1].title);
    EXPECT_EQ(r.items[1].summary, "Only the full text");
    // The content that stood in for the summary is not also kept as content.
    EXPECT_FALSE(r.items[1].content);
    ASSERT_TRUE(r.items[1].date);
    // A time without seconds reads as :00, one second before the first item's 09:41:01.
    EXPECT_EQ(r.items[1].date->secondsSince1970, 1055238060);
}

// An Atom link is the entry's when its relation is "alternate" or it names none.
TEST(FeedParser, AtomLinksAreTheAlternateOnesOrThoseWithoutARelation)
{
    Recorder r;
    r.parse(kAtom);
    EXPECT_EQ(r.events, (std::vector<std::string> { "start", "info", "item", "item", "finish" }));
    EXPECT_EQ(r.info->title, "Atom Log");
    EXPECT_EQ(r.info->link, "http://log.example/");
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].link, "http://log.example/1");
    // 2003-12-13T18:30:02Z in seconds; the second entry's .25 fraction survives, which is why it
    // is compared as a double.
    EXPECT_EQ(r.items[0].date->secondsSince1970, 1071340202);
    EXPECT_EQ(r.items[1].link, "http://log.example/no-rel");
    EXPECT_EQ(r.items[1].summary, "Body two");
    ASSERT_TRUE(r.items[1].date);
    EXPECT_DOUBLE_EQ(r.items[1].date->secondsSince1970, 1071340202.25);
}

TEST(FeedParser, ParseTypesChooseInformationItemsOrBoth)
{
    Recorder itemsOnly;
    // ItemsOnly skips the info callback but still sends start and finish around the items.
    itemsOnly.parse(kRSS2, FeedParseType::ItemsOnly);
    EXPECT_EQ(itemsOnly.events, (std::vector<std::string> { "start", "item", "item", "finish" }));

    // The information-only parse ends at the first entry with one finish.
    Recorder infoOnly;
    infoOnly.parse(kAtom, FeedParseType::InfoOnly);
    EXPECT_EQ(infoOnly.events, (std::vector<std::string> { "start", "info", "finish" }));
    EXPECT_TRUE(infoOnly.items.empty());
}

TEST(FeedParser, OtherRootsBrokenAndHostileDocuments)
{
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> events;
    };
    // 200000 characters in one title: a long text must be delivered whole, not fail.
    std::string bigText(200000, 'x');
    // Code 3 is a document that cannot be read; an empty one fails before start is even sent, and
    // RSS 1.0's rdf root gives a finish with nothing in it. In the expansion case each entity
    // holds ten of the one before, so f would be a million characters and the title eight million;
    // the parser fails instead, after the channel's info.
    const Case cases[] = {
        { "RSS 1.0 is not read",
            R"(<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">)"
            R"(<channel><title>T</title></channel><item><title>I</title></item></rdf:RDF>)",
            { "start", "finish" } },
        { "unclosed element", "<rss><channel><title>T</title><item><title>x</item></channel></rss>", { "start", "info", "fail 3" } },
        { "not XML", "hello, world", { "start", "fail 3" } },
        { "empty", "", { "fail 3" } },
        { "entity expansion",
            R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
            R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">)"
            R"(<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>)"
            R"(<rss><channel><item><title>&f;&f;&f;&f;&f;&f;&f;&f;</title></item></channel></rss>)",
            { "start", "info", "fail 3" } },
        { "external entity",
            R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
            R"(<rss><channel><item><title>&x;</title></item></channel></rss>)",
            { "start", "info", "fail 3" } },
        { "external DTD is not fetched",
            R"(<?xml version="1.0"?><!DOCTYPE rss SYSTEM "http://127.0.0.1:9/rss.dtd">)"
            R"(<rss><channel><item><title>t</title></item></channel></rss>)",
            { "start", "info", "item", "finish" } },
        { "long text", "<rss><channel><item><title>" + bigText + "</title></item></channel></rss>", { "start", "info", "item", "finish" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.parse(c.xml);
        EXPECT_EQ(r.events, c.events);
        for (auto& item : r.items)
            EXPECT_EQ(item.title->find("root:"), std::string::npos);
        if (r.error) {
            // Each failure carries the parser's own error domain, whatever its code.
            EXPECT_EQ(r.error->domain(), kFPFeedParserErrorDomain);
        }
    }
}

namespace {

// One field of what the delegate received: "info.title", "item0.link", "item1.summary".
std::optional<std::string> receivedField(const Recorder& r, const std::string& key)
{
    // key is info.<field> or item<digit>.<field>; key[4] reads that one digit, so only items 0 to
    // 9 can be named. An unknown field, a missing info or an index past the items all give
    // nullopt, the same as an unset field.
    auto pick = [&](const auto& record) -> std::optional<std::string> {
        std::string name = key.substr(key.find('.') + 1);
        if (name == "title")
            return record.title;
        if (name == "link")
            return record.link;
        if (name == "summary")
            return record.summary;
        return std::nullopt;
    };
    if (key.starts_with("info."))
        return r.info ? pick(*r.info) : std::nullopt;
    std::size_t index = static_cast<std::size_t>(key[4] - '0');
    return index < r.items.size() ? pick(r.items[index]) : std::nullopt;
}

// Each UTF-16 unit is written low byte first, so a leading U+FEFF becomes a little-endian
// byte-order mark followed by the text.
std::string littleEndianUTF16(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}

TEST(FeedParser, FeedsAsTheyAreFoundOnTheWeb)
{
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::pair<std::string, std::optional<std::string>>> fields;
        // Cases that name no events expect one info and one item between start and finish; a field
        // expected as nullopt must be unset.
        std::vector<std::string> events { "start", "info", "item", "finish" };
    };
    // The Atom root also binds x to XHTML, so inline x:i elements inside XHTML titles parse; the
    // xhtml string opens the XHTML div that wraps such text.
    const std::string atom = R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:x="http://www.w3.org/1999/xhtml">)";
    const std::string xhtml = R"(<div xmlns="http://www.w3.org/1999/xhtml">)";
    const Case cases[] = {
        // Text inside inline markup belongs to the element around it.
        { "inline markup in titles",
            atom + "<title>Example <b>Atom</b></title><entry><title>Hello <b>bold</b> world</title></entry></feed>",
            { { "info.title", "Example Atom" }, { "item0.title", "Hello bold world" } } },
        { "xhtml content keeps every paragraph, each on a line",
            atom + "<entry><title type='xhtml'>" + xhtml + "A <x:i>b</x:i> c</div></title><content type='xhtml'>" + xhtml
                + "<p>One <em>1</em></p> <p>Two</p></div></content></entry></feed>",
            { { "item0.title", "A b c" }, { "item0.summary", "One 1\nTwo" } } },
        { "xhtml paragraphs, list items and line breaks",
            atom + "<entry><summary type='xhtml'>" + xhtml
                + "\n  <p>A <a href='x'>link</a>.</p><p>Para two.</p>\n  <ul><li>i</li><li>ii</li></ul>"
                + "l1<br/>l2</div></summary></entry></feed>",
            { { "item0.summary", "A link.\nPara two.\ni\nii\nl1\nl2" } } },
        { "the next field starts afresh",
            "<rss><channel><item><description>x <b>y</b></description><title>T</title></item></channel></rss>",
            { { "item0.summary", "x y" }, { "item0.title", "T" } } },
        // Links are resolved against xml:base, else the feed's own address.
        { "xml:base on the entry",
            atom + R"(<entry xml:base="http://example.test/blog/2024/"><link rel="alternate" href="post1.html"/></entry></feed>)",
            { { "item0.link", "http://example.test/blog/2024/post1.html" } } },
        { "xml:base relative to the one around it",
            R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://example.test/a/"><link rel="alternate" href="/"/>)"
            R"(<entry xml:base="blog/"><link rel="alternate" xml:base="../b/" href="p?q=1"/></entry></feed>)",
            { { "info.link", "http://example.test/" }, { "item0.link", "http://example.test/a/b/p?q=1" } } },
        { "RSS links against the feed's address", "<rss><channel><link>/</link><item><link>\n /relative/uri </link></item></channel></rss>",
            { { "info.link", "http://127.0.0.1/" }, { "item0.link", "http://127.0.0.1/relative/uri" } } },
        { "links as the web writes them are escaped as browsers escape them",
            "<rss><channel><link>http://m\u00fcnchen.example/Caf\u00e9</link><item><link>/my file.html?tag[]=a|b&amp;off=50%</link>"
            "</item></channel></rss>",
            { { "info.link", "http://xn--mnchen-3ya.example/Caf%C3%A9" },
                { "item0.link", "http://127.0.0.1/my%20file.html?tag%5B%5D=a%7Cb&off=50%25" } } },
        { "a same-scheme link without slashes is relative to the feed's address",
            "<rss><channel><link>http:/example.com/</link><item><link>http:other.test/p</link></item></channel></rss>",
            { { "info.link", "http://127.0.0.1/example.com/" }, { "item0.link", "http://127.0.0.1/other.test/p" } } },
        { "absolute links stay as written", "<rss><channel><item><link>https://other.test/x%20y</link></item></channel></rss>",
            { { "item0.link", "https://other.test/x%20y" } } },
        // HTML's character entities are read; a declared or unknown entity still fails the feed.
        { "HTML entities",
            "<rss><channel><title>Caf&eacute;&nbsp;&amp;&#160;more</title><item><title>&hellip;&eacute;</title></item></channel></rss>",
            { { "info.title", "Caf\u00e9\u00a0&\u00a0more" }, { "item0.title", "\u2026\u00e9" } } },
        { "a declared entity is not read as HTML",
            R"(<!DOCTYPE rss [<!ENTITY eacute "E">]><rss><channel><item/><item><title>&eacute;</title></item></channel></rss>)", {},
            { "start", "info", "item", "fail 3" } },
        // An entity set the document type pulls in is never fetched; HTML's entities read.
        { "external entity set in the document type",
            R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY % HTMLlat1 PUBLIC "-//W3C//ENTITIES Latin 1 for XHTML//EN" )"
            R"("http://127.0.0.1:1/xhtml-lat1.ent"> %HTMLlat1; ]><rss><channel><title>Caf&eacute;</title>)"
            R"(<item><title>&copy; &amp; &hellip;</title></item></channel></rss>)",
            { { "info.title", "Caf\u00e9" }, { "item0.title", "\u00a9 & \u2026" } } },
        { "an unknown entity fails after the entries before it", "<rss><channel><item/><item><title>&bogus;</title></item></channel></rss>",
            {}, { "start", "info", "item", "fail 3" } },
        { "references in a link's address",
            atom + R"(<entry><link rel="alternate" href="http://x.test/?a=1&amp;b=2&#38;c=caf&eacute;"/></entry></feed>)",
            { { "item0.link", "http://x.test/?a=1&b=2&c=caf%C3%A9" } } },
        // A byte-order mark decides the encoding.
        { "UTF-8 mark over a Latin-1 declaration",
            "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>Caf\u00e9 "
            "fran\u00e7ais</title></item></channel></rss>",
            { { "item0.title", "Caf\u00e9 fran\u00e7ais" } } },
        { "UTF-16 mark over a Latin-1 declaration",
            littleEndianUTF16(
                u"\uFEFF<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>Caf\u00e9</title></item></channel></rss>"),
            { { "item0.title", "Caf\u00e9" } } },
        { "UTF-8 mark over Latin-1 bytes: the declaration decides",
            "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>Caf\xE9</title></item></channel></rss>",
            { { "item0.title", "Caf\u00e9" } } },
        { "UTF-8 mark over Latin-1 bytes without a declaration: Latin-1",
            "\xEF\xBB\xBF<rss><channel><item><title>Caf\xE9 \xA9</title></item></channel></rss>",
            { { "item0.title", "Caf\u00e9 \u00a9" } } },
        { "UTF-8 mark over Latin-1 bytes declared UTF-8: Latin-1",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><item><title>Caf\xE9</title></item></channel></rss>",
            { { "item0.title", "Caf\u00e9" } } },
        { "a Latin-1 declaration without a mark",
            "<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>Caf\xE9</title></item></channel></rss>",
            { { "item0.title", "Caf\u00e9" } } },
        // Atom's base64 mode.
        { "base64 text",
            atom
                + "<title mode='base64'>\n  SGVs\n  bG8=\n</title><entry><content mode='base64' type='text/html'> PGI+Q2Fmw6k8L2I+ "
                  "</content></entry></feed>",
            { { "info.title", "Hello" }, { "item0.summary", "<b>Caf\u00e9</b>" } } },
        { "Atom 1.0 base64 by media type",
            atom + "<title type='application/octet-stream'>SGVs\nbG8=</title><entry><title type='image/x-title'>Q2Fmw6k=</title>"
                + "<content type='text/plain'>U0dWcw==</content></entry></feed>",
            { { "info.title", "Hello" }, { "item0.title", "Caf\u00e9" }, { "item0.summary", "U0dWcw==" } } },
        { "text that is not base64 is kept", atom + "<entry><title mode='base64'>not base64!</title></entry></feed>",
            { { "item0.title", "not base64!" } } },
    };
    // By the encoding cases: valid UTF-8 after a UTF-8 mark wins over a Latin-1 declaration, but
    // bytes after the mark that are not valid UTF-8 are read as Latin-1, whether the declaration
    // names Latin-1, UTF-8 or nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.parse(c.xml);
        EXPECT_EQ(r.events, c.events);
        for (const auto& [key, expected] : c.fields)
            EXPECT_EQ(receivedField(r, key), expected) << key;
    }
}

TEST(FeedParser, PublicationDatesOfBothReadings)
{
    struct Case {
        const char* text;
        bool rfc822;
        std::optional<double> seconds;
    };
    // rfc822 picks the reader; a day without a time, or empty text, gives no date, and an offset
    // moves 11:41:01 +0200 or +02:00 back to the same 09:41:01 GMT moment, 1055238061.
    const Case cases[] = {
        { "Tue, 10 Jun 03 09:41:01 GMT", true, 1055238061 },
        { "Tue, 10 Jun 2003 09:41:01 GMT", true, 1055238061 },
        { "Tue, 10 Jun 2003 09:41 GMT", true, 1055238060 },
        { "Tue, 10 Jun 2003 11:41:01 +0200", true, 1055238061 },
        { "10 Jun 2003", true, std::nullopt },
        { "", true, std::nullopt },
        { "2003-06-10T09:41:01Z", false, 1055238061 },
        { "2003-06-10T09:41:01.5Z", false, 1055238061.5 },
        { "2003-06-10T11:41:01+02:00", false, 1055238061 },
        { "2003-06-10", false, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto date = c.rfc822 ? FPFeedParser::dateFromRFC822String(c.text) : FPFeedParser::dateFromRFC3339String(c.text);
        ASSERT_EQ(date.has_value(), c.seconds.has_value());
        if (date) {
            EXPECT_DOUBLE_EQ(date->secondsSince1970, *c.seconds);
        }
    }
}

// The usual form is read without the formatters; whatever it takes or leaves, the moment
// must be the one the formatters read (or none where they read none).
TEST(FeedParser, RFC822DatesReadAsTheFormattersReadThem)
{
    // Six patterns: two- or four-digit years, a zone name or a numeric offset, and with or without
    // seconds for four-digit years; en_US_POSIX and GMT fix the month names and the default zone,
    // so the result does not depend on the machine.
    std::vector<DateFormatter> formatters;
    for (const char* pattern : { "EEE, d MMM yy HH:mm:ss zzz", "EEE, d MMM yy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm:ss zzz",
             "EEE, d MMM yyyy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm zzz", "EEE, d MMM yyyy HH:mm Z" }) {
        DateFormatter& formatter = formatters.emplace_back();
        formatter.setLocale("en_US_POSIX");
        formatter.setTimeZone("GMT");
        formatter.setDateFormat(pattern);
    }
    // The first pattern that reads the text decides its moment; if none reads it, there is no
    // date.
    auto formattersRead = [&](const std::string& text) -> std::optional<Date> {
        for (const DateFormatter& formatter : formatters) {
            if (auto date = formatter.dateFromString(text))
                return date;
        }
        return std::nullopt;
    };
    static const char* const weekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Times and zones include out-of-range ones, 24:00:00, 10:60:00 and +2400, plus named zones,
    // so both readers must also agree on what they reject.
    static const char* const times[] = { "00:00:00", "09:41:01", "23:59:59", "12:30", "24:00:00", "10:60:00" };
    static const char* const zones[] = { "GMT", "+0000", "-0000", "+0200", "-0530", "+1400", "EST", "+2400", "UT" };
    // Hand-picked texts: a double space, lower case, no zone, trailing junk, a three-digit day, a
    // valid and an invalid 29 February, the years around 1900 and 2100, and 31 April.
    std::vector<std::string> texts { "Tue, 10 Jun 2003 09:41:01 +0200", "Tue, 10 Jun 03 09:41:01 GMT", "Tue,  10 Jun 2003 09:41:01 GMT",
        "tue, 10 jun 2003 09:41:01 GMT", "Tue, 10 Jun 2003 09:41:01", "Tue, 10 Jun 2003 09:41:01 GMT junk", "Tue, 010 Jun 2003 09:41 GMT",
        "Thu, 29 Feb 2024 08:00:00 GMT", "Fri, 29 Feb 2023 08:00:00 GMT", "Thu, 1 Mar 1900 08:00:00 GMT", "Mon, 31 Dec 1899 08:00:00 GMT",
        "Mon, 31 Apr 2023 08:00:00 GMT", "Sat, 1 Jan 2000 00:00:00 GMT", "Fri, 31 Dec 2100 23:59:59 -1200" };
    // Days across two centuries, each with its own weekday and the one after it, at the
    // times and in the zones above in turn.
    unsigned step = 0;
    // Years 1901, 1908 and on to 2097, months January, June and November, days 1 to 31 in steps of
    // six: 29 × 3 × 6 × 2 shifts = 1044 texts, June's and November's 31st among them. step cycles
    // the six times and the nine zones independently.
    for (int year = 1901; year <= 2099; year += 7) {
        for (int month = 0; month < 12; month += 5) {
            for (int day = 1; day <= 31; day += 6) {
                std::tm when {};
                when.tm_year = year - 1900;
                when.tm_mon = month;
                when.tm_mday = day;
                when.tm_hour = 12;
                // timegm at noon UTC gives the weekday of that day; with shift 1 the text names
                // the following weekday, a mismatch both readers must judge alike.
                const time_t moment = timegm(&when);
                std::tm back {};
                gmtime_r(&moment, &back);
                for (int shift : { 0, 1 }) {
                    ++step;
                    texts.push_back(std::string(weekdays[(back.tm_wday + shift) % 7]) + ", " + std::to_string(day) + " " + months[month]
                        + " " + std::to_string(year) + " " + times[step % 6] + " " + zones[step % 9]);
                }
            }
        }
    }
    int read = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto expected = formattersRead(text);
        const auto date = FPFeedParser::dateFromRFC822String(text);
        ASSERT_EQ(date.has_value(), expected.has_value());
        if (date) {
            EXPECT_EQ(date->secondsSince1970, expected->secondsSince1970);
            ++read;
        }
    }
    // Most of them are dates the formatters read: the comparison is not one of failures.
    EXPECT_GT(read, int(texts.size() / 4));
}

TEST(FeedParser, LoadsFromTheServerWithItsOwnHeaderAndFeedSchemeAsHTTP)
{
    testsupport::VirtualTime time;
    peers::OriginServer server;
    server.route("/news.rss", peers::Answer::text(kRSS2, "application/rss+xml"));
    std::string address = server.url("/news.rss");
    address.replace(0, 4, "feed");

    Recorder r;
    auto parser = FPFeedParser::initWithFeedURL(address);
    EXPECT_EQ(parser->url(), server.url("/news.rss"));
    parser->setDelegate(r.delegate);
    // An asynchronous load needs the main loop served, at most 400 turns of 0.05 seconds, until
    // the parse ends.
    parser->setConnectionType(FeedConnectionType::Asynchronous);
    parser->parse();
    for (int turn = 0; turn < 400 && !r.ended(); ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    EXPECT_EQ(r.events, (std::vector<std::string> { "start", "info", "item", "item", "finish" }));
    ASSERT_EQ(server.requestCount(), 1u);
    // The request carries the app's own User_Agent value, named with an underscore as the server
    // records it.
    EXPECT_EQ(server.requests()[0].header("User_Agent"), "Lumorande iPad");
}

TEST(FeedParser, FailuresReachTheDelegateOnce)
{
    testsupport::VirtualTime time;
    peers::OriginServer server;
    // A body 4096 bytes over kMaxFeedBytes: the download is cut and fails with code 2 alone,
    // before any start, since nothing is parsed.
    server.route("/huge", peers::Answer::text(std::string(FPFeedParser::kMaxFeedBytes + 4096, ' ')));

    auto run = [](const std::shared_ptr<FPFeedParser>& parser, Recorder& r) {
        parser->setDelegate(r.delegate);
        parser->setConnectionType(FeedConnectionType::Asynchronous);
        parser->parse();
        for (int turn = 0; turn < 400 && !r.ended(); ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    };
    Recorder huge;
    run(FPFeedParser::initWithFeedURL(server.url("/huge")), huge);
    EXPECT_EQ(huge.events, (std::vector<std::string> { "fail 2" }));

    Recorder badScheme;
    run(FPFeedParser::initWithFeedURL("ftp://127.0.0.1/feed"), badScheme);
    EXPECT_EQ(badScheme.events, (std::vector<std::string> { "fail 2" }));
    // The ftp address fails the connection with code 2 and a description naming the address.
    EXPECT_EQ(badScheme.error->localizedDescription(), "Asynchronous connection failed to URL: ftp://127.0.0.1/feed");

    Recorder noDelegate;
    auto lonely = FPFeedParser::initWithFeedURL(server.url("/huge"));
    lonely->parse();
    // Checked right after parse() with no delegate set: the count is still the single request of
    // the huge case.
    EXPECT_EQ(server.requestCount(), 1u);

    // A stopped parser hears nothing more and says it finished once.
    Recorder stopped;
    auto parser = FPFeedParser::initWithFeedURL(server.url("/huge"));
    parser->setDelegate(stopped.delegate);
    parser->setConnectionType(FeedConnectionType::Asynchronous);
    parser->parse();
    parser->stopParsing();
    EXPECT_TRUE(parser->isStopped());
    // Ten short turns of the loop: the stopped parser sends no start, item or failure, only the
    // finish stopParsing gave.
    for (int turn = 0; turn < 10; ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.02, true);
    EXPECT_EQ(stopped.events, (std::vector<std::string> { "finish" }));
}

// A feed address that answers with a gzip bomb (a megabyte inflating to a gigabyte), as a
// page's frame could name: the download ends at the feed limit, and the process's peak
// memory grows by a few times that limit, not by the gigabyte.
TEST(FeedParser, AnInflatingFeedEndsAtTheLimitWithinItsMemory)
{
    peers::OriginServer server;
    // 1ull << 30 bytes, one gibibyte, once inflated.
    server.route("/bomb.rss", peers::Answer::gzipBomb(1ull << 30));
    server.route("/small.rss", peers::Answer::text("<rss version=\"2.0\"><channel><title>Small</title></channel></rss>"));
    // A small feed first: what every load opens once (the network library) is not the bomb's.
    Recorder small;
    auto first = FPFeedParser::initWithFeedURL(server.url("/small.rss"));
    first->setDelegate(small.delegate);
    first->setConnectionType(FeedConnectionType::Asynchronous);
    first->parse();
    for (int turn = 0; turn < 1200 && !small.ended(); ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    // The small feed must end before the measure starts, or its setup would count toward the
    // bomb's growth.
    ASSERT_TRUE(small.ended());

    Recorder r;
    auto parser = FPFeedParser::initWithFeedURL(server.url("/bomb.rss"));
    parser->setDelegate(r.delegate);
    parser->setConnectionType(FeedConnectionType::Asynchronous);

    // The peak is reset just before parse() and start is the current VmRSS, so only growth during
    // this download counts.
    ASSERT_TRUE(testsupport::resetPeakMemory());
    const auto start = testsupport::residentBytes("VmRSS");
    parser->parse();
    for (int turn = 0; turn < 1200 && !r.ended(); ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    const auto peak = testsupport::residentBytes();

    EXPECT_EQ(r.events, (std::vector<std::string> { "fail 2" }));
    ASSERT_TRUE(start && peak);
    // The message reports the growth in MiB by shifting out twenty bits.
    EXPECT_LT(testsupport::growthOver(*start, *peak), testsupport::boundedPeak(FPFeedParser::kMaxFeedBytes))
        << "grew by " << ((testsupport::growthOver(*start, *peak)) >> 20) << " MiB";
}

TEST(FeedParser, CallbacksMayStartTheParserAgainAnyNumberOfTimes)
{
    // A retry from the failure callback, on an address that fails at once: every retry
    // fails again from inside the run of the broken document.
    Recorder retries;
    int retriesLeft = 3;
    // The recorder's own callback is kept and called first, so events still records each failure.
    auto failed = retries.delegate->feedParser_didFailWithError;
    retries.delegate->feedParser_didFailWithError = [&](FPFeedParser& parser, const Error& error) {
        failed(parser, error);
        // retriesLeft reads 3, 2 and 1 at the first three failures and 0 at the fourth: parseData
        // gives start, info and fail 3, then each parse() on "no address" fails at once with code
        // 2, three retries in all, and the last failure starts no further parse.
        if (retriesLeft-- > 0)
            parser.parse();
    };
    auto parser = FPFeedParser::initWithFeedURL("no address");
    parser->setDelegate(retries.delegate);
    std::string broken = "<rss><channel><item><title>cut</item>";
    parser->parseData(Data(broken.begin(), broken.end()));
    EXPECT_EQ(retries.events, (std::vector<std::string> { "start", "info", "fail 3", "fail 2", "fail 2", "fail 2" }));

    // A restart with another document from every entry: each run ends at its first entry,
    // and the last document asked for is read in full after the run that asked.
    Recorder restarts;
    int restartsLeft = 3;
    auto item = restarts.delegate->feedParser_didParseFeedItem;
    restarts.delegate->feedParser_didParseFeedItem = [&](FPFeedParser& p, const FPFeedItem& entry) {
        item(p, entry);
        // Three restarts, at High tide and at the First of the first two Atom runs; the third Atom
        // run finds restartsLeft at 0 and reads on to Second, five titles in all, ending with
        // finish.
        if (restartsLeft-- > 0)
            p.parseData(Data(kAtom, kAtom + std::strlen(kAtom)));
    };
    restarts.parse(kRSS2);
    std::vector<std::string> titles;
    titles.reserve(restarts.items.size());
    for (const auto& entry : restarts.items)
        titles.push_back(entry.title.value_or("-"));
    EXPECT_EQ(titles, (std::vector<std::string> { "High tide", "First", "First", "First", "Second" }));
    EXPECT_EQ(restarts.events.back(), "finish");

    // Stopping from the finish callback that a stop sends ends there.
    Recorder stops;
    auto finished = stops.delegate->feedParserDidFinish;
    stops.delegate->feedParserDidFinish = [&](FPFeedParser& p) {
        finished(p);
        p.stopParsing();
    };
    auto stopped = FPFeedParser::initWithFeedURL("no address");
    stopped->setDelegate(stops.delegate);
    // The parser never started: the first stop sends finish, whose callback stops again, and
    // neither that nested call nor the second stop here sends anything more.
    stopped->stopParsing();
    stopped->stopParsing();
    EXPECT_EQ(stops.events, (std::vector<std::string> { "finish" }));
}
