/*
 * Tests the functions that build share page addresses and HTML mail bodies: which query keys each
 * address carries, where text is cut, how it is escaped, and which links are kept. The address
 * tests reset the settings first, so the builders see the defaults. queryValue reads a parameter
 * back still escaped, so the expectations show the exact encoding.
 */
#include "platform/foundation/Settings.h"
#include "sharing/SharePages.h"

#include <gtest/gtest.h>

#include <string>

using namespace sharepages;

namespace {

// The value of a query key in an address, still escaped.
std::string queryValue(const std::string& address, const std::string& key)
{
    // Looks at the '?' and at each '&' after it and checks whether "key=" follows. For
    // "a?t=xx&u=y" and key t the value runs from after "t=" to the next '&', giving "xx"; the last
    // parameter runs to the end because npos minus start is past the end.
    for (std::size_t at = address.find('?'); at != std::string::npos; at = address.find('&', at + 1)) {
        if (address.compare(at + 1, key.size() + 1, key + "=") == 0) {
            auto start = at + 1 + key.size() + 1;
            return address.substr(start, address.find('&', start) - start);
        }
    }
    // A marker that cannot be mistaken for an empty value, which the non-web link checks below
    // rely on.
    return "<absent>";
}

}

TEST(SharePages, SocialNetworkTextIsCutAtItsLimitAndEverythingIsEscaped)
{
    platform::Settings::reset();
    struct Case {
        std::size_t length;
        std::size_t kept;
    } cases[] = { { 420, 420 }, { 421, 419 }, { 10, 10 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.length);
        auto address = socialShareAddress("http://example.com/a", std::string(c.length, 'x'));
        EXPECT_EQ(queryValue(address, "t"), std::string(c.kept, 'x'));
    }
    // Query separators, a colon, a percent sign and quotes in both the address and the text must
    // all come out escaped.
    auto address = socialShareAddress("http://example.com/a?b=1&c=2", "Tom & Jerry: 100% \"fun\"");
    EXPECT_EQ(address.rfind("https://www.facebook.com/sharer.php?", 0), 0u);
    EXPECT_EQ(queryValue(address, "u"), "http%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2");
    EXPECT_EQ(queryValue(address, "t"), "Tom%20%26%20Jerry%3A%20100%25%20%22fun%22");
}

TEST(SharePages, MicroblogTitlesAreCutUnescapedOnceAndOnlyWebLinksGo)
{
    platform::Settings::reset();
    EXPECT_EQ(queryValue(microblogShareAddress("http://x.test/", std::string(124, 'a')), "text"), std::string(124, 'a'));
    // Microblog text is cut to 124 characters: 124 are kept whole and 200 become 124.
    EXPECT_EQ(queryValue(microblogShareAddress("http://x.test/", std::string(200, 'a')), "text"), std::string(124, 'a'));
    EXPECT_EQ(microblogShareAddress("http://x.test/", ""), "") << "an empty title gives no page";

    // Text that already holds an escape is unescaped once before encoding, so "%20" stays "%20"
    // and does not become "%2520".
    auto address = microblogShareAddress("https://x.test/p?q=1", "Already%20escaped & more");
    EXPECT_EQ(address.rfind("https://twitter.com/share?", 0), 0u);
    EXPECT_EQ(queryValue(address, "text"), "Already%20escaped%20%26%20more");
    EXPECT_EQ(queryValue(address, "url"), "https%3A%2F%2Fx.test%2Fp%3Fq%3D1");
    EXPECT_EQ(queryValue(address, "via"), "lumorande");

    // Non-web schemes and an empty link still give a url key, but with an empty value.
    for (const char* notWeb : { "file:///home/me/copy.html", "javascript:alert(1)", "lumorande://topSites", "" })
        EXPECT_EQ(queryValue(microblogShareAddress(notWeb, "t"), "url"), "") << notWeb;
}

TEST(SharePages, MailBodiesKeepOutsideTextAsText)
{
    // The title is escaped as HTML, and the link is escaped for the attribute and the link text:
    // '&' becomes "&amp;" and a single quote "&#39;".
    auto link = linkMailBody("<b>Title</b>", "http://x.test/?a=1&b='2'");
    EXPECT_EQ(link,
        "<br/><br/>&lt;b&gt;Title&lt;/b&gt;  <br/><br/><a href='http://x.test/?a=1&amp;b=&#39;2&#39;'>"
        "http://x.test/?a=1&amp;b=&#39;2&#39;</a> <br/><br/> Sent from Lumorande App");
    // A link that is not a web address leaves an empty href and no link text.
    EXPECT_EQ(linkMailBody("t", "javascript:alert(1)"), "<br/><br/>t  <br/><br/><a href=''></a> <br/><br/> Sent from Lumorande App");

    // The selection is passed on as markup while the title is escaped; the file link is dropped.
    // The first argument chooses where the line breaks fall, as the two results show.
    EXPECT_EQ(webSelectionMailBody(1, "T & U", "<i>kept markup</i>", "file:///local.html"),
        "<br/><br/>T &amp; U <br/><br/> <i>kept markup</i> <br/><br/><a href=''></a> <br/> <br/><br/>Sent from Lumorande App");
    EXPECT_EQ(webSelectionMailBody(2, "T", "s", "http://x.test/"),
        "<br/><br/>T <br/><br/> s <br/><br/><a href='http://x.test/'>http://x.test/</a> <br/><br/><br/> Sent from Lumorande App");
    // Document selections are escaped as text, "<" becoming "&lt;".
    EXPECT_EQ(documentSelectionMailBody("Notes", "a < b"), "<br/><br/>Notes <br/>a &lt; b<br/><br/><br/>Sent from Tellora App");
}
